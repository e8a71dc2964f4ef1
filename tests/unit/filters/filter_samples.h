// Sample data shared by the filter tests: little-endian writers, English-like prose
// and two slowly changing interleaved byte channels.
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
