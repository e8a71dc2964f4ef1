// Bytecode the writer sends for the standard filters. The reader runs a standard
// filter natively only when the whole program has the known length and CRC-32 and
// its first byte is the XOR of the others; these programs are built to satisfy
// all three by solving for four free bytes (CRC-32 is affine over GF(2)).
#pragma once
#include <stdint.h>

#include <vector>

#include "unpack/standard_filters.h"

// The program for kind (1..7); empty for kFilterNone.
const std::vector<uint8_t>& StandardProgramBytes(StandardFilter kind);

// Fills `code` (length bytes, code[1..] chosen by the caller except the four bytes
// at freeAt..freeAt+3) so that its CRC-32 is `crc` and code[0] is the XOR of
// code[1..]. False when that choice of free bytes cannot reach the target.
bool SolveProgramBytes(std::vector<uint8_t>& code, uint32_t freeAt, uint32_t crc);
