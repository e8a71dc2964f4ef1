// Detached solid entries: a solid run cut into groups, each packed by an encoder
// of its own from the bytes before the cut, decodes as one run with the real
// decoder, and a detached entry's bytes do not depend on what its encoder did
// before.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/window_history.h"
#include "support/test_ui.h"
#include "unit/lz/lz_test_support.h"

#include "filter_samples.h"

namespace {

using lztest::MemoryDecoder;
using lztest::TextBytes;
using lztest::VectorSink;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// Entries A, B, C; B and C repeat parts of the entries before them, so their
// matches reach into the history.
std::vector<Bytes> TextRun() {
    Bytes a = TextBytes(120000, 1);
    Bytes b = Join({Slice(a, 70000, 30000), TextBytes(70000, 2)});
    Bytes c = Join({Slice(b, 40000, 20000), Slice(a, 10000, 15000), TextBytes(60000, 3)});
    return {a, b, c};
}

// Filtered data: A takes the delta filter, B none (so that when B and C share a
// group, the reset of the filter numbering waits for C's first record), C the x86
// one, which a reader that kept A's definitions would look for under another
// number.
std::vector<Bytes> FilteredRun() {
    Bytes a = Join({Channels(150000), TextBytes(60000, 3)});
    Bytes b = Join({TextBytes(50000, 4), Slice(a, 100000, 40000)});
    Bytes c = Join({MachineCode(100000, 5), Slice(a, 150000, 30000)});
    return {a, b, c};
}

// Packs data with filters as one entry and then a solid one, so that the encoder
// holds tables, distances, filter definitions and history of its own.
void Dirty(LzEncoder& encoder, FilterStage& stage) {
    Bytes junk = Join({MachineCode(120000, 9), TextBytes(60000, 8)});
    VectorSink sink;
    stage.beginEntry(false, &sink);
    stage.write(junk.data(), junk.size());
    stage.endEntry();
    stage.beginEntry(true, &sink);
    stage.write(junk.data() + 1000, 50000);
    stage.endEntry();
}

void WriteEntry(FilterStage& stage, const Bytes& e) {
    for (size_t at = 0; at < e.size(); at += 65536)
        stage.write(e.data() + at, std::min<size_t>(65536, e.size() - at));
}

struct Group {
    std::unique_ptr<LzEncoder> encoder;
    std::unique_ptr<FilterStage> stage;
};

// One solid run. Bit i of detached: entry i starts a group on an encoder of its
// own that packed other data first. Bit i of marked: entry i ends with "tables
// follow" even when its successor continues the group.
std::vector<Bytes> PackRun(int level, const std::vector<Bytes>& entries, unsigned detached, unsigned marked = 0) {
    std::vector<Bytes> packed;
    WindowHistory history;
    Group g;
    for (size_t i = 0; i < entries.size(); i++) {
        bool starts = i == 0 || (detached & (1u << i)) != 0;
        if (starts) {
            g.encoder.reset(new LzEncoder(level));
            g.stage.reset(new FilterStage(g.encoder.get()));
            if (i > 0)
                Dirty(*g.encoder, *g.stage);
        }
        VectorSink sink;
        if (i == 0)
            g.stage->beginEntry(false, &sink);
        else if (starts)
            g.stage->beginDetachedEntry(history.data(), history.size(), &sink);
        else
            g.stage->beginEntry(true, &sink);
        WriteEntry(*g.stage, entries[i]);
        bool nextStarts = i + 1 < entries.size() && (detached & (1u << (i + 1))) != 0;
        g.stage->endEntry(nextStarts || (marked & (1u << i)) != 0);
        history.addEntry(entries[i].data(), 0, entries[i].size());
        packed.push_back(sink.data);
    }
    return packed;
}

class DetachedEntry : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
};

TEST_F(DetachedEntry, GroupsDecodeAsOneSolidRun) {
    struct Pattern {
        const char* name;
        unsigned detached, marked;
    };
    const Pattern patterns[] = {
        {"B detached", 2, 0},
        {"C detached", 4, 0},
        {"B and C detached", 6, 0},
        {"A ends with the mark, B continues", 0, 1},
    };
    const struct {
        const char* name;
        std::vector<Bytes> entries;
    } runs[] = {{"text", TextRun()}, {"filtered", FilteredRun()}};
    for (int level = LzEncoder::kMinLevel; level <= LzEncoder::kMaxLevel; level++) {
        for (const auto& run : runs) {
            for (const Pattern& p : patterns) {
                SCOPED_TRACE(::testing::Message() << "level " << level << ", " << run.name << ", " << p.name);
                std::vector<Bytes> packed = PackRun(level, run.entries, p.detached, p.marked);
                MemoryDecoder d;
                for (size_t i = 0; i < run.entries.size(); i++) {
                    SCOPED_TRACE(i);
                    Bytes back = d.decode(packed[i], run.entries[i].size(), i > 0);
                    ASSERT_EQ(back.size(), run.entries[i].size());
                    EXPECT_TRUE(back == run.entries[i]);
                }
            }
        }
    }
}

TEST_F(DetachedEntry, RandomRunsDecode) {
    // Runs of tiny to middling entries of mixed data, copies of earlier entries
    // among them, cut at random boundaries, at every level.
    for (uint32_t seed = 1; seed <= 30; seed++) {
        std::mt19937 rng(seed);
        int level = LzEncoder::kMinLevel + (int)(seed % LzEncoder::kMaxLevel);
        std::vector<Bytes> entries(3 + rng() % 4);
        for (Bytes& e : entries) {
            static const size_t kTiny[] = {1, 2, 3, 4, 259};
            size_t size = rng() % 4 == 0 ? kTiny[rng() % 5] : 1 + rng() % 40000;
            while (e.size() < size) {
                size_t n = std::min<size_t>(size - e.size(), 1 + rng() % 20000);
                uint32_t kind = rng() % 4;
                Bytes part = kind == 0 ? TextBytes(n, rng()) : kind == 1 ? MachineCode(n, rng()) : lztest::RandomBytes(n, rng());
                if (kind == 3 && &e != &entries[0]) {
                    const Bytes& earlier = entries[rng() % (&e - &entries[0])];
                    part.assign(earlier.begin(), earlier.begin() + std::min(n, earlier.size()));
                }
                e.insert(e.end(), part.begin(), part.end());
            }
        }
        unsigned detached = rng() & ((1u << entries.size()) - 2);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", level " << level << ", detached " << detached);
        std::vector<Bytes> packed = PackRun(level, entries, detached);
        MemoryDecoder d;
        for (size_t i = 0; i < entries.size(); i++)
            ASSERT_TRUE(d.decode(packed[i], entries[i].size(), i > 0) == entries[i]) << "entry " << i;
    }
}

TEST_F(DetachedEntry, BytesDependOnHistoryAndDataOnly) {
    // C detached straight after A.
    std::vector<Bytes> e = FilteredRun();
    const Bytes& a = e[0];
    const Bytes& c = e[2];
    Bytes window;
    FilterStage::AppendWindowBytes(a.data(), a.size(), false, window);
    for (int level = LzEncoder::kMinLevel; level <= LzEncoder::kMaxLevel; level++) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        // C packed by a fresh encoder, by one that packed other data, and by the
        // one that packed A just before.
        std::vector<Bytes> versions;
        for (int before = 0; before < 3; before++) {
            LzEncoder encoder(level);
            FilterStage stage(&encoder);
            VectorSink sinkA, sinkC;
            if (before == 1)
                Dirty(encoder, stage);
            if (before == 2) {
                stage.beginEntry(false, &sinkA);
                WriteEntry(stage, a);
                stage.endEntry(true);
            }
            stage.beginDetachedEntry(window.data(), window.size(), &sinkC);
            WriteEntry(stage, c);
            stage.endEntry();
            versions.push_back(sinkC.data);
        }
        EXPECT_TRUE(versions[0] == versions[1]);
        EXPECT_TRUE(versions[0] == versions[2]);

        // The decoder takes it after A whatever came before A: here an entry with
        // filters and tables of its own that A continues in one run.
        LzEncoder encoder(level);
        FilterStage stage(&encoder);
        Bytes junk = Join({MachineCode(90000, 11), TextBytes(40000, 12)});
        VectorSink sinkJunk, sinkA;
        stage.beginEntry(false, &sinkJunk);
        WriteEntry(stage, junk);
        stage.endEntry();
        stage.beginEntry(true, &sinkA);
        WriteEntry(stage, a);
        stage.endEntry(true);
        MemoryDecoder d;
        EXPECT_TRUE(d.decode(sinkJunk.data, junk.size(), false) == junk);
        EXPECT_TRUE(d.decode(sinkA.data, a.size(), true) == a);
        EXPECT_TRUE(d.decode(versions[0], c.size(), true) == c);
    }
}

TEST_F(DetachedEntry, HistoryLongerThanTheWindowKeepsItsTail) {
    // Only the last 4 MiB can be in the decoder's window: the encoder takes that
    // much of a longer history, and matches reach back to its far end.
    Bytes far = lztest::RandomBytes(300000, 21);
    Bytes run = Join({TextBytes(LzEncoder::kWindowSize, 22), far, TextBytes(LzEncoder::kWindowSize - 350000, 23)});
    Bytes b = Join({Slice(far, 0, 100000), TextBytes(50000, 24)});
    LzEncoder first(2), second(2);
    FilterStage s1(&first), s2(&second);
    VectorSink sinkA, sinkB;
    s1.beginEntry(false, &sinkA);
    WriteEntry(s1, run);
    s1.endEntry(true);
    Bytes window;
    FilterStage::AppendWindowBytes(run.data(), run.size(), false, window);
    s2.beginDetachedEntry(window.data(), window.size(), &sinkB);
    WriteEntry(s2, b);
    s2.endEntry();
    MemoryDecoder d;
    EXPECT_TRUE(d.decode(sinkA.data, run.size(), false) == run);
    EXPECT_TRUE(d.decode(sinkB.data, b.size(), true) == b);
    // The repeated 100 KB cost far less than coding them afresh.
    EXPECT_LT(sinkB.data.size(), 60000u);
}

TEST_F(DetachedEntry, HistoryNeedsOnlyTheTailOfEachEntry) {
    // Entries larger than the window given from the segment that holds their last
    // 4 MiB leave the same history as whole entries. The filters' offsets count
    // from the entry start, so a wrong offset shows in the coded machine code.
    const size_t kSeg = FilterStage::kSegment;
    Bytes big = Join({Channels(kSeg), MachineCode(kSeg + (3 << 20), 41)});
    Bytes bigger = Join({TextBytes(kSeg, 42), MachineCode(kSeg + (5 << 20), 43)});
    const std::vector<const Bytes*> run = {&big, &bigger, &big};
    WindowHistory partial;
    Bytes whole;
    for (const Bytes* e : run) {
        uint64_t from = WindowHistory::NeededFrom(e->size());
        EXPECT_GT(from, 0u);
        partial.addEntry(e->data() + from, from, e->size());
        FilterStage::AppendWindowBytes(e->data(), e->size(), false, whole);
        ASSERT_EQ(partial.size(), (size_t)LzEncoder::kWindowSize);
        EXPECT_TRUE(Bytes(partial.data(), partial.data() + partial.size()) ==
                    Bytes(whole.end() - LzEncoder::kWindowSize, whole.end()));
    }
    // A short entry keeps most of the history before it.
    Bytes small = MachineCode(100000, 44);
    partial.addEntry(small.data(), 0, small.size());
    FilterStage::AppendWindowBytes(small.data(), small.size(), false, whole);
    EXPECT_TRUE(Bytes(partial.data(), partial.data() + partial.size()) ==
                Bytes(whole.end() - LzEncoder::kWindowSize, whole.end()));
}

TEST_F(DetachedEntry, OrdinaryRunsPackAsBefore) {
    // The packed bytes of ordinary runs, as they were before detached entries
    // existed. Levels 4 and 5 are left out: their parser is still being tuned.
    std::vector<Bytes> e = {Prose(200000), MachineCode(300000, 7), Prose(150000),
                            Join({MachineCode(100000, 8), Prose(100000)})};
    const struct {
        int level;
        bool filters, solid;
        uint32_t crc;
    } cases[] = {
        {1, false, false, 0xe2e9e34d}, {1, false, true, 0x8d910842}, {1, true, false, 0xbd32527e},
        {1, true, true, 0x9a132cc3},   {2, false, false, 0xe744371c}, {2, false, true, 0xfc9b3326},
        {2, true, false, 0x44cc7e3d},  {2, true, true, 0x702e255a},   {3, false, false, 0xfec49ab1},
        {3, false, true, 0x70868c03},  {3, true, false, 0xab7a49ad},  {3, true, true, 0x45f45a9e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " filters " << c.filters << " solid " << c.solid);
        LzEncoder encoder(c.level);
        FilterStage stage(&encoder);
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < e.size(); i++) {
            VectorSink sink;
            bool solid = c.solid && i > 0;
            if (c.filters) {
                stage.beginEntry(solid, &sink);
                stage.write(e[i].data(), e[i].size());
                stage.endEntry();
            } else {
                encoder.beginEntry(solid, &sink);
                encoder.write(e[i].data(), e[i].size());
                encoder.endEntry();
            }
            crc = Crc32Update(crc, sink.data.data(), sink.data.size());
        }
        EXPECT_EQ(crc, c.crc);
    }
}

// Packs one entry cut at the given offsets (multiples of the segment size), each
// piece by an encoder of its own (one that packed other data first when dirty).
// The numbering and history of each piece come from the data before
// the cut alone. entryHistory: null for an entry that is not solid, otherwise
// the window bytes before the (detached) entry.
std::vector<Bytes> PackPieces(int level, const Bytes& entry, const std::vector<size_t>& cuts,
                              const Bytes* entryHistory, bool dirty = true) {
    std::vector<Bytes> pieces;
    std::vector<size_t> bounds = cuts;
    bounds.insert(bounds.begin(), 0);
    bounds.push_back(entry.size());
    for (size_t k = 0; k + 1 < bounds.size(); k++) {
        LzEncoder encoder(level);
        FilterStage stage(&encoder);
        if (dirty)
            Dirty(encoder, stage);
        VectorSink sink;
        if (k == 0 && entryHistory == nullptr) {
            stage.beginEntry(false, &sink);
        } else if (k == 0) {
            stage.beginDetachedEntry(entryHistory->data(), entryHistory->size(), &sink);
        } else {
            FilterRecordWriter numbering = FilterStage::NumberingAtStart(entryHistory != nullptr);
            Bytes window;
            for (size_t at = 0; at < bounds[k]; at += FilterStage::kSegment) {
                window.clear();
                FilterStage::FollowSegment(entry.data() + at, FilterStage::kSegment, at, false, numbering, &window);
            }
            stage.beginPiece(bounds[k], window.data(), window.size(), numbering, &sink);
        }
        WriteEntry(stage, Slice(entry, bounds[k], bounds[k + 1] - bounds[k]));
        if (k + 2 < bounds.size())
            stage.endPiece();
        else
            stage.endEntry();
        pieces.push_back(sink.data);
    }
    return pieces;
}

TEST_F(DetachedEntry, LargeEntryCutIntoPiecesDecodesWhole) {
    const size_t kSeg = FilterStage::kSegment;
    // Filter uses queued by the reader but not yet run at a cut must survive it:
    // machine code runs up to the first cut; the x86 filter comes back after the
    // delta one, under the number it had.
    Bytes mixed = Join({MachineCode(kSeg, 31), Channels(kSeg), MachineCode(1 << 20, 32)});
    // A detached entry that sends its first filter record only after the cut.
    Bytes late = Join({TextBytes(kSeg, 33), MachineCode(1 << 20, 34)});
    Bytes a = TextBytes(300000, 35);
    Bytes aWindow;
    FilterStage::AppendWindowBytes(a.data(), a.size(), false, aWindow);
    const struct {
        const char* name;
        int level;
        const Bytes* entry;
        std::vector<size_t> cuts;
        bool detached;
    } cases[] = {
        {"mixed, level 1", 1, &mixed, {kSeg, 2 * kSeg}, false},
        {"mixed, level 3", 3, &mixed, {kSeg, 2 * kSeg}, false},
        {"filters after the cut, level 2", 2, &late, {kSeg}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> pieces = PackPieces(c.level, *c.entry, c.cuts, c.detached ? &aWindow : nullptr);
        Bytes joined;
        for (const Bytes& p : pieces)
            joined.insert(joined.end(), p.begin(), p.end());
        MemoryDecoder d;
        if (c.detached) {
            // Before the entry: one that defines the delta filter, which the reader keeps, then A.
            LzEncoder encoder(c.level);
            FilterStage stage(&encoder);
            VectorSink first, second;
            Bytes code = Channels(150000);
            stage.beginEntry(false, &first);
            WriteEntry(stage, code);
            stage.endEntry();
            stage.beginEntry(true, &second);
            WriteEntry(stage, a);
            stage.endEntry(true);
            ASSERT_TRUE(d.decode(first.data, code.size(), false) == code);
            ASSERT_TRUE(d.decode(second.data, a.size(), true) == a);
        }
        Bytes back = d.decode(joined, c.entry->size(), c.detached);
        ASSERT_EQ(back.size(), c.entry->size());
        EXPECT_TRUE(back == *c.entry);
        // A piece's bytes do not depend on what its encoder packed before.
        if (c.level == 1)
            EXPECT_TRUE(PackPieces(c.level, *c.entry, c.cuts, c.detached ? &aWindow : nullptr, false) == pieces);
    }
}

}  // namespace
