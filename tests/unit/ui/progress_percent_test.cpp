#include <gtest/gtest.h>

#include "ui/progress_percent.h"

namespace {

struct PercentCase {
    uint32_t done, total, expected;
};

TEST(ProgressPercent, Table) {
    const PercentCase cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {5, 3, 100},
        {500, 1000, 50},
        {1000, 1000, 100},
        {1, 3, 33},
        {1000000, 1000000, 100},           // the largest count that is not scaled
        {1000000, 4000000000u, 0},         // not scaled: 1000000 * 100 / 4e9
        {2000000, 4000000, 49},            // both scaled down by 256: 7812 of 15625
        {4000000000u, 4000000000u, 100},   // would overflow without the scaling
        {3000000000u, 4000000000u, 75},
        {1000001, 255, 0},                 // the total scales down to 0
    };
    for (const PercentCase& c : cases)
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.expected) << c.done << " of " << c.total;
}

}  // namespace
