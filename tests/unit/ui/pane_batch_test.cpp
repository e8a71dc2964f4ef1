// The pane's lines and the message pump cost little per extracted file: lines reach
// a shown control in few insertions (none per file), in order and complete, a
// hidden one only when they are handed over, and the message queue is looked at a
// few times a second however often the run asks.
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

// The pane holds the end of everything, from the start of a line.
void ExpectNewestLines(const std::string& pane, const std::string& all, const char* what) {
    ASSERT_LT(pane.size(), all.size()) << what;
    size_t dropped = all.size() - pane.size();
    EXPECT_EQ(all.substr(dropped), pane) << what;
    EXPECT_EQ(all.substr(dropped - 2, 2), "\r\n") << what;
}

TEST(PaneBatch, ShownLinesTakeFewInsertionsAndAllArrive) {
    struct Case {
        const char* what;
        uint32_t msPerLine;  // time between two lines
        int maxInsertions;   // for 3,000 lines of some 40 characters (126,000 bytes)
    } cases[] = {
        {"all at once", 0, 8},
        {"1 ms apart", 1, 3000 / 50 + 8},  // every 50 ms
        {"100 ms apart", 100, 3000},       // each line shows at once
    };
    for (const Case& c : cases) {
        Pane pane;
        PaneBatch batch(Insert, &pane);
        std::string expected;
        uint32_t now = 0xFFFFF000u;  // the tick count wraps during the run
        for (int i = 0; i < 3000; i++) {
            batch.addLine(Line(i).c_str(), now, true);
            expected += Line(i) + "\r\n";
            now += c.msPerLine;
        }
        batch.flush();
        EXPECT_EQ(pane.text, expected) << c.what;
        EXPECT_LE(pane.insertions, c.maxInsertions) << c.what;
        EXPECT_TRUE(batch.empty()) << c.what;
    }
}

// A hidden pane (a silent run) gets nothing until the lines are handed over, and
// then the newest of them in one insertion: whole lines, in order, up to the last,
// about as many as the pane itself would keep.
TEST(PaneBatch, HiddenPaneGetsOnlyTheNewestLinesAtTheHandOver) {
    struct Case {
        const char* what;
        int hiddenLines, shownLines;
        uint32_t msPerLine;
        bool allArrive;
    } cases[] = {
        {"fewer than the store holds", 1000, 0, 0, true},
        {"the store overflows once", 3500, 0, 0, false},
        {"the store overflows many times, slowly", 30000, 0, 100, false},
        {"shown after the store overflowed", 3500, 10, 1, false},
        {"shown before the store was full", 1000, 10, 1, true},
    };
    for (const Case& c : cases) {
        Pane pane;
        PaneBatch batch(Insert, &pane);
        std::string all;
        uint32_t now = 0;
        int i = 0;
        for (; i < c.hiddenLines; i++, now += c.msPerLine) {
            batch.addLine(Line(i).c_str(), now, false);
            batch.flushIfDue(now, false);
            all += Line(i) + "\r\n";
        }
        EXPECT_EQ(pane.insertions, 0) << c.what;
        if (c.shownLines == 0) batch.flush();  // the end of the run, or an error line
        for (; i < c.hiddenLines + c.shownLines; i++, now += c.msPerLine) {
            batch.addLine(Line(i).c_str(), now, true);
            all += Line(i) + "\r\n";
        }
        batch.flush();
        if (c.allArrive) {
            EXPECT_EQ(pane.text, all) << c.what;
            continue;
        }
        ExpectNewestLines(pane.text, all, c.what);
        const size_t capacity = PaneBatch::kCapacity;
        EXPECT_GE(pane.text.size(), capacity / 2) << c.what;
        EXPECT_LE(pane.text.size(), capacity) << c.what;
        // What was kept arrives at once when the pane shows.
        EXPECT_LE(pane.insertions, 2) << c.what;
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

// Long lines stay whole and in their place, shown or hidden, after a full batch;
// one longer than the whole batch goes on its own after what waits.
TEST(PaneBatch, LongLinesKeepTheirPlace) {
    const std::string overLong(PaneBatch::kCapacity + 10, 'x');
    const std::string almostAll(PaneBatch::kCapacity - 100, 'y');  // one drop does not make room
    for (const std::string* line : {&overLong, &almostAll}) {
        for (bool shown : {false, true}) {
            Pane pane;
            PaneBatch batch(Insert, &pane);
            std::string all;
            for (int i = 0; i < 4000; i++) {  // more than the store holds
                batch.addLine(Line(i).c_str(), 0, shown);
                all += Line(i) + "\r\n";
            }
            batch.addLine(line->c_str(), 0, shown);
            batch.addLine("last", 0, shown);
            all += *line + "\r\nlast\r\n";
            batch.flush();
            std::string what = std::to_string(line->size()) + (shown ? " shown" : " hidden");
            if (shown) {
                EXPECT_EQ(pane.text, all) << what;
                continue;
            }
            ExpectNewestLines(pane.text, all, what.c_str());
            EXPECT_GE(pane.text.size(), line->size() + 8) << what;
        }
    }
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
