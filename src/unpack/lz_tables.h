// Constants and code tables of the LZ format: symbols, table sizes, lengths,
// length and distance slots with their extra bits. The decoder reads by them and
// the encoder writes by them.
#pragma once
#include <stdint.h>

inline constexpr uint32_t kLzWindowSize = 0x400000;

// Main symbols, in the order of the main table.
inline constexpr uint32_t kLiteralSymbols = 256;       // 0..255: the byte itself
inline constexpr uint32_t kBlockEndSymbol = 256;       // new tables follow, or the entry ends
inline constexpr uint32_t kFilterSymbol = 257;         // a filter record follows
inline constexpr uint32_t kRepeatLastSymbol = 258;     // the last match again, same length and distance
inline constexpr uint32_t kRecentDistanceSymbol = 259; // 259..262: a recent distance, length by its own table
inline constexpr uint32_t kShortDistanceSymbol = 263;  // 263..270: a short distance slot, length 2
inline constexpr uint32_t kMatchSymbol = 271;          // 271..298: a length slot, distance by its tables

inline constexpr uint32_t kRecentDistances = 4;
inline constexpr uint32_t kShortDistanceSlots = 8;
inline constexpr uint32_t kLengthSlots = 28;

// The tables of a block and their code lengths, sent as one set in this order.
inline constexpr uint32_t kMainSymbols = kMatchSymbol + kLengthSlots;  // 299
inline constexpr uint32_t kDistanceSymbols = 60;                       // distance slots
inline constexpr uint32_t kLowDistanceSymbols = 17;                    // low 4 bits, and kLowRepeatSymbol
inline constexpr uint32_t kRepeatLengthSymbols = kLengthSlots;         // lengths of recent distances
inline constexpr uint32_t kDistanceTableStart = kMainSymbols;
inline constexpr uint32_t kLowDistanceTableStart = kDistanceTableStart + kDistanceSymbols;
inline constexpr uint32_t kRepeatLengthTableStart = kLowDistanceTableStart + kLowDistanceSymbols;
inline constexpr uint32_t kTableSetSymbols = kRepeatLengthTableStart + kRepeatLengthSymbols;  // 404
// The code that sends the set's lengths: 0..15 a length (or its change), then
// repeats of the previous length and runs of zeros, each in a short and a long form.
inline constexpr uint32_t kPreSymbols = 20;
inline constexpr uint32_t kPreRepeatSymbol = 16;  // 16: 3..10 times, 17: 11..138 times
inline constexpr uint32_t kPreZerosSymbol = 18;   // 18: 3..10 zeros, 19: 11..138 zeros
inline constexpr uint32_t kMaxCodeLength = 15;

// Lengths. A full match (kMatchSymbol) gets a byte more from the first and another
// from the second bonus distance on, so the longest is kMaxMatchLength + 2.
inline constexpr uint32_t kShortMatchLength = 2;
inline constexpr uint32_t kMaxShortDistance = 256;
inline constexpr uint32_t kMinRecentLength = 2;
inline constexpr uint32_t kMaxRecentLength = 257;
inline constexpr uint32_t kMinMatchLength = 3;
inline constexpr uint32_t kMaxMatchLength = 258;  // from the length code alone
inline constexpr uint32_t kLengthBonusDistance = 0x2000;
inline constexpr uint32_t kLengthBonusFarDistance = 0x40000;
inline constexpr uint32_t kMaxLengthBonus = 2;
// The most bytes one symbol adds to the window.
inline constexpr uint32_t kLongestMatch = kMaxMatchLength + kMaxLengthBonus;  // 260

inline uint32_t LengthBonus(uint32_t distance) {
    return (distance >= kLengthBonusDistance) + (distance >= kLengthBonusFarDistance);
}

// Distance slots from this one on have at least 4 extra bits; the low 4 are coded
// by the low-distance table, whose kLowRepeatSymbol makes this and the next
// kLowRepeatCount long distances reuse the last low value.
inline constexpr uint32_t kFirstLowDistanceSlot = 10;
inline constexpr uint32_t kLowDistanceBits = 4;
inline constexpr uint32_t kLowRepeatSymbol = 16;
inline constexpr uint32_t kLowRepeatCount = 15;

inline constexpr uint8_t kLengthBase[kLengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[kLengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kShortDistanceBase[kShortDistanceSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortDistanceBits[kShortDistanceSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: the number of slots with 0, 1, ... 18 extra bits.
inline constexpr uint8_t kDistanceSlotCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

static_assert(kLengthBase[kLengthSlots - 1] + (1u << kLengthBits[kLengthSlots - 1]) - 1 + kMinMatchLength ==
                  kMaxMatchLength,
              "the length slots end at the longest match");
static_assert(kMaxRecentLength == kMaxMatchLength - kMinMatchLength + kMinRecentLength, "recent lengths");
static_assert(kShortDistanceBase[kShortDistanceSlots - 1] + (1u << kShortDistanceBits[kShortDistanceSlots - 1]) ==
                  kMaxShortDistance,
              "the short distance slots end at kMaxShortDistance");

// Base distance (minus 1) and extra bits of each distance slot.
struct DistanceSlots {
    uint32_t base[kDistanceSymbols];
    uint8_t bits[kDistanceSymbols];
    DistanceSlots();
};
extern const DistanceSlots kDistanceSlots;
