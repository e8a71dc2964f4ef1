// Sample data shared by the filter tests: little-endian writers, English-like prose,
// two slowly changing interleaved byte channels, and machine code with calls.
#pragma once
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline Bytes Prose(size_t size) {
    static const char* words[] = {"the", "Quick", "brown", "fox", "Jumps", "over", "lazy", "dog", "and",
                                  "Runs", "away", "from", "The", "Farmer", "who", "keeps", "sheep"};
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < size) {
        s += words[rng() % 17];
        s += rng() % 9 == 0 ? ". " : " ";
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// Two interleaved 8-bit channels that change slowly with noise.
inline Bytes Channels(size_t size) {
    std::mt19937 rng(9);
    Bytes b(size);
    uint8_t a = 0, c = 128;
    for (size_t i = 0; i < size; i += 2) {
        a = (uint8_t)(a + 3 + rng() % 5);
        c = (uint8_t)(c - 1 - rng() % 7);
        b[i] = a;
        if (i + 1 < size) b[i + 1] = c;
    }
    return b;
}

inline Bytes MachineCode(size_t size, uint32_t seed) {
    // Instruction-like filler with calls and jumps into the same file; the targets
    // repeat, as calls to a few functions do, so converted operands repeat too.
    std::mt19937 rng(seed);
    std::vector<uint32_t> functions;
    for (int i = 0; i < 64; i++)
        functions.push_back(rng() % (uint32_t)size);
    Bytes b;
    static const uint8_t ops[][3] = {{0x8B, 0x45, 0x08}, {0x89, 0x45, 0xFC}, {0x83, 0xC4, 0x04}, {0x50, 0x51, 0x52}};
    while (b.size() + 8 < size) {
        const uint8_t* o = ops[rng() % 4];
        b.insert(b.end(), o, o + 3);
        if (rng() % 3 == 0) {
            b.push_back(rng() % 5 == 0 ? 0xE9 : 0xE8);
            int32_t rel = (int32_t)functions[rng() % functions.size()] - (int32_t)(b.size() + 4);
            Put32(b, (uint32_t)rel);
        }
    }
    b.resize(size, 0x90);
    return b;
}
