#include "platform/big_block.h"

#include <stdlib.h>

// Large pages need a privilege that installers do not have: plain heap memory.
void* AllocateBigBlock(size_t size) { return malloc(size); }

void FreeBigBlock(void* block) { free(block); }
