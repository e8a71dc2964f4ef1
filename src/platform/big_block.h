// Large working areas (the PPM model's, up to 256 MiB). Where the system offers
// it, the area is backed by large pages: the model jumps all over it, and with
// small pages most of its time would go to address translation.
#pragma once
#include <stddef.h>

// Null when the memory cannot be had; the caller decides what that means.
void* AllocateBigBlock(size_t size);
void FreeBigBlock(void* block);
