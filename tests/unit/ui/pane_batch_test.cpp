// The pane's lines and the message pump cost little per extracted file: lines reach
// the control in few insertions (none per file), in order and complete, and the
// message queue is looked at a few times a second however often the run asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/pane_batch.h"
#include "ui/pump_gate.h"

namespace {

struct Pane {
    std::string text;
    int insertions = 0;
};

void Insert(void* context, const char* text) {
    Pane* pane = static_cast<Pane*>(context);
    pane->text += text;
    pane->insertions++;
}

std::string Line(int i) { return "Extracting doc/package-" + std::to_string(i) + "/changelog.html"; }

TEST(PaneBatch, ManyLinesTakeFewInsertionsAndAllArrive) {
    struct Case {
        const char* what;
        bool shown;
        uint32_t msPerLine;  // time between two lines
        int maxInsertions;   // for 3,000 lines of some 40 characters (126,000 bytes)
    } cases[] = {
        {"hidden, all at once", false, 0, 8},
        {"hidden, slowly", false, 100, 8},
        {"shown, all at once", true, 0, 8},
        {"shown, 1 ms apart", true, 1, 3000 / 50 + 8},  // every 50 ms
        {"shown, 100 ms apart", true, 100, 3000},        // each line shows at once
    };
    for (const Case& c : cases) {
        Pane pane;
        PaneBatch batch(Insert, &pane);
        std::string expected;
        uint32_t now = 0xFFFFF000u;  // the tick count wraps during the run
        for (int i = 0; i < 3000; i++) {
            batch.addLine(Line(i).c_str(), now, c.shown);
            expected += Line(i) + "\r\n";
            now += c.msPerLine;
        }
        batch.flush();
        EXPECT_EQ(pane.text, expected) << c.what;
        EXPECT_LE(pane.insertions, c.maxInsertions) << c.what;
        EXPECT_TRUE(batch.empty()) << c.what;
    }
}

TEST(PaneBatch, ShownLinesWaitAtMostTheDelay) {
    Pane pane;
    PaneBatch batch(Insert, &pane);
    batch.addLine("Extracting a", 1000, true);
    batch.flushIfDue(1000 + PaneBatch::kShownDelayMs - 1, true);
    EXPECT_EQ(pane.insertions, 0);
    batch.flushIfDue(1000 + PaneBatch::kShownDelayMs, false);  // hidden: keeps waiting
    EXPECT_EQ(pane.insertions, 0);
    batch.flushIfDue(1000 + PaneBatch::kShownDelayMs, true);
    EXPECT_EQ(pane.text, "Extracting a\r\n");
    batch.flushIfDue(5000, true);  // nothing waits: nothing inserted
    EXPECT_EQ(pane.insertions, 1);
}

TEST(PaneBatch, LinesLongerThanTheBatchKeepTheirPlace) {
    Pane pane;
    PaneBatch batch(Insert, &pane);
    std::string longLine(PaneBatch::kCapacity + 10, 'x');
    batch.addLine("first", 0, false);
    batch.addLine(longLine.c_str(), 0, false);
    batch.addLine("last", 0, false);
    batch.flush();
    EXPECT_EQ(pane.text, "first\r\n" + longLine + "\r\nlast\r\n");
}

TEST(PumpGate, LooksAtTheQueueAFewTimesASecond) {
    struct Case {
        const char* what;
        uint32_t start, step, calls;
        uint32_t expectedOpens;
    } cases[] = {
        {"100,000 calls within one tick", 5000, 0, 100000, 1},
        {"a call every ms for a second", 0, 1, 1000, 1000 / PumpGate::kIntervalMs + 1},
        {"across the tick count's wrap", 0xFFFFFF00u, 1, 1000, 1000 / PumpGate::kIntervalMs + 1},
        {"calls further apart than the interval", 0, 100, 50, 50},
    };
    for (const Case& c : cases) {
        PumpGate gate;
        uint32_t opens = 0;
        for (uint32_t i = 0; i < c.calls; i++) opens += gate.open(c.start + i * c.step) ? 1 : 0;
        EXPECT_EQ(opens, c.expectedOpens) << c.what;
    }
}

}  // namespace
