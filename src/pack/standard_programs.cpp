#include "pack/standard_programs.h"

#include <string.h>

#include "crypt/crc32.h"

namespace {

void FixCheckByte(std::vector<uint8_t>& code) {
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); i++)
        x ^= code[i];
    code[0] = x;
}

void SetFree(std::vector<uint8_t>& code, uint32_t freeAt, uint32_t value) {
    for (int i = 0; i < 4; i++)
        code[freeAt + i] = (uint8_t)(value >> (8 * i));
    FixCheckByte(code);
}

}  // namespace

bool SolveProgramBytes(std::vector<uint8_t>& code, uint32_t freeAt, uint32_t crc) {
    if (code.size() < 6 || freeAt < 1 || freeAt + 4 > code.size())
        return false;
    // With the check byte following the free bytes, the CRC is an affine function
    // of the 32 free bits: crc(f) = base ^ sum of column[j] over the set bits j.
    SetFree(code, freeAt, 0);
    const uint32_t base = Crc32Of(code.data(), code.size());
    uint32_t column[32];
    for (uint32_t j = 0; j < 32; j++) {
        SetFree(code, freeAt, 1u << j);
        column[j] = Crc32Of(code.data(), code.size()) ^ base;
    }
    // Gaussian elimination: rows are CRC bits, each row a 32-bit mask of free bits
    // plus the right-hand side.
    uint32_t rows[32], rhs[32];
    const uint32_t want = crc ^ base;
    for (uint32_t r = 0; r < 32; r++) {
        rows[r] = 0;
        for (uint32_t j = 0; j < 32; j++)
            rows[r] |= ((column[j] >> r) & 1u) << j;
        rhs[r] = (want >> r) & 1u;
    }
    uint32_t pivotRow[32];
    uint32_t rank = 0;
    for (uint32_t j = 0; j < 32; j++) {
        uint32_t p = rank;
        while (p < 32 && ((rows[p] >> j) & 1u) == 0)
            p++;
        if (p == 32)
            return false;
        uint32_t t = rows[p]; rows[p] = rows[rank]; rows[rank] = t;
        t = rhs[p]; rhs[p] = rhs[rank]; rhs[rank] = t;
        for (uint32_t r = 0; r < 32; r++) {
            if (r != rank && ((rows[r] >> j) & 1u)) {
                rows[r] ^= rows[rank];
                rhs[r] ^= rhs[rank];
            }
        }
        pivotRow[j] = rank++;
    }
    uint32_t f = 0;
    for (uint32_t j = 0; j < 32; j++)
        f |= rhs[pivotRow[j]] << j;
    SetFree(code, freeAt, f);
    return Crc32Of(code.data(), code.size()) == crc;
}

namespace {

// Our own bytes: a name tag after the check byte, zeros, four solved bytes.
std::vector<uint8_t> BuildProgram(StandardFilter kind) {
    static const char kTag[] = "kez standard filter";
    std::vector<uint8_t> code;
    for (const StandardProgramId& id : kStandardPrograms) {
        if (id.kind != kind)
            continue;
        for (uint32_t freeAt = id.length - 4; freeAt >= 1; freeAt--) {
            code.assign(id.length, 0);
            size_t tagLength = sizeof(kTag) - 1;
            if (tagLength > id.length - 6)
                tagLength = id.length - 6;
            memcpy(code.data() + 1, kTag, tagLength);
            if (SolveProgramBytes(code, freeAt, id.crc) &&
                RecognizeStandardProgram(code.data(), id.length) == kind)
                return code;
        }
        code.clear();
    }
    return code;
}

struct ProgramTable {
    std::vector<uint8_t> programs[kFilterCaseEscape + 1];
    ProgramTable() {
        for (int kind = kFilterNone + 1; kind <= (int)kFilterCaseEscape; kind++)
            programs[kind] = BuildProgram((StandardFilter)kind);
    }
};

}  // namespace

const std::vector<uint8_t>& StandardProgramBytes(StandardFilter kind) {
    // Built whole on first use: coders on several threads ask for them.
    static const ProgramTable table;
    static const std::vector<uint8_t> none;
    if (kind == kFilterNone || kind > kFilterCaseEscape)
        return none;
    return table.programs[kind];
}
