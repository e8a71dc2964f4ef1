/*
 * Checks RepeatEstimate against data whose repeated share is known in advance: fresh noise, noise
 * repeated whole or from an offset off the 8-byte grid, stretches too short to count, and a run of
 * one byte. Each case is fed at three piece sizes, one of them smaller than a stretch, and the
 * share must fall inside the case's bounds for every one of them.
 */
#include "pack/repeat_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lz_test_support.h"

namespace {

using lztest::Bytes;
using lztest::RandomBytes;

// Feeds one estimate in pieces of the given size, the last one shorter, checks that seen() counted
// every byte, and returns repeated bytes over all bytes.
double RepeatedShare(const Bytes& data, size_t piece) {
    RepeatEstimate estimate;
    for (size_t at = 0; at < data.size(); at += piece)
        estimate.add(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(data.size(), estimate.seen());
    return (double)estimate.repeated() / (double)data.size();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(RepeatEstimate, FindsRepeatsAtAnyOffsetAndNothingInNoise) {
    Bytes noise = RandomBytes(300000, 1);
    // 100000 bytes from offset 12345, so in "a shifted part again" 100000 of 400000 bytes repeat,
    // a share of 25 %; "noise twice" gives 300000 of 600000, 50 %.
    Bytes shifted(noise.begin() + 12345, noise.begin() + 112345);  // not on the 8-byte grid
    struct Case {
        const char* name;
        Bytes data;
        double low, high;
    } cases[] = {
        {"noise", noise, 0.0, 0.001},
        {"noise twice", Concat({noise, noise}), 0.49, 0.51},
        {"a shifted part again", Concat({noise, shifted}), 0.24, 0.26},
        {"stretches shorter than 32 bytes", Concat({RandomBytes(20, 2), RandomBytes(100, 3), RandomBytes(20, 2)}), 0.0, 0.0},
        {"one byte repeated", Bytes(10000, 'x'), 0.99, 1.0},
    };
    for (const Case& c : cases) {
        // Pieces of any size, also smaller than a stretch, give the same result.
        for (size_t piece : {(size_t)1 << 20, (size_t)7, (size_t)65536}) {
            double share = RepeatedShare(c.data, piece);
            EXPECT_GE(share, c.low) << c.name << ", pieces of " << piece;
            EXPECT_LE(share, c.high) << c.name << ", pieces of " << piece;
        }
    }
}

}  // namespace
