// The unit of every UTF-16 name and text the system handles.
#pragma once
#include <stdint.h>

typedef uint16_t WideChar;  // one UTF-16 unit
