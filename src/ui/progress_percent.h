#pragma once
#include <stdint.h>

// Percentage for the progress bar, in 32-bit arithmetic: large counts are scaled
// down by 256 first so that done * 100 cannot overflow.
uint32_t ProgressPercent(uint32_t done, uint32_t total);
