// Clearing of memory that held secrets, in a form the optimiser does not drop.
#pragma once
#include <stddef.h>

void SecureWipe(void* data, size_t size);
