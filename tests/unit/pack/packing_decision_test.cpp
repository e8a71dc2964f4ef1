// Which coder packs a file of a non-solid archive: a wrong turn here costs size or
// speed without any test of the coders noticing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/packing_decision.h"

namespace {

// The trial scan runs only for LZ with a PPM trial coder and at least 64 bytes, so 63 bytes do not
// scan. Neither -m1, which has no trial coder, nor -mc, which uses PPM anyway, scans.
TEST(PackingDecision, ScansOnlyWhenTextMayTryPpm) {
    struct Case {
        const char* name;
        bool lz, ppmAlways, ppmTrial;
        uint64_t size;
        bool scans;
    } cases[] = {
        {"LZ with a PPM trial", true, false, true, 64, true},
        {"too small to judge", true, false, true, 63, false},
        {"-m1: no trial coder", true, false, false, 1 << 20, false},
        {"-mc: PPM anyway", false, true, false, 1 << 20, false},
    };
    for (const Case& c : cases) EXPECT_EQ(WantsTrialScan(c.lz, c.ppmAlways, c.ppmTrial, c.size), c.scans) << c.name;
}

TEST(PackingDecision, PlansTheCodersAFileStartsWith) {
    // The scan flags are text, sampleFair and fewRepeats in that order, and a plan is lz, ppm and
    // sample. Without a scan, or for binary, the plan is LZ alone. A fair sample on text means
    // both coders plus the sample, even with few repeats. Few repeats with an unfair sample means
    // PPM alone, and long repeats mean both coders without the sample.
    const TrialScan binary = {false, false, false}, fair = {true, true, false}, fairFew = {true, true, true},
                    few = {true, false, true}, repetitive = {true, false, false};
    struct Case {
        const char* name;
        bool lz, ppmAlways;
        const TrialScan* scan;
        CoderPlan plan;
    } cases[] = {
        {"not scanned", true, false, nullptr, {true, false, false}},
        {"-mc", false, true, nullptr, {false, true, false}},
        {"binary", true, false, &binary, {true, false, false}},
        {"text, the sample decides", true, false, &fair, {true, true, true}},
        {"text, the sample decides over few repeats", true, false, &fairFew, {true, true, true}},
        {"text with few repeats: PPM alone", true, false, &few, {false, true, false}},
        {"text with long repeats: both", true, false, &repetitive, {true, true, false}},
    };
    for (const Case& c : cases) {
        CoderPlan plan = PlanCoders(c.lz, c.ppmAlways, c.scan);
        EXPECT_EQ(plan.lz, c.plan.lz) << c.name;
        EXPECT_EQ(plan.ppm, c.plan.ppm) << c.name;
        EXPECT_EQ(plan.sample, c.plan.sample) << c.name;
    }
}

// One side wins outright only at 969 or less against 1000; at 970 both coders are kept. Two empty
// samples also keep both.
TEST(PackingDecision, SampleWinnerNeedsAClearMargin) {
    struct Case {
        uint64_t lz, ppm;
        TrialOutcome outcome;
    } cases[] = {
        {1000, 1000, kTrialBoth}, {1000, 970, kTrialBoth},   {1000, 969, kTrialPpmOnly},
        {970, 1000, kTrialBoth},  {969, 1000, kTrialLzOnly}, {0, 0, kTrialBoth},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgeSample(c.lz, c.ppm), c.outcome) << c.lz << " vs " << c.ppm;
}

// A tie goes to LZ. A coder that did not fit is ignored whatever its size, so "LZ only tried"
// keeps LZ despite PPM's 100. When neither fits, the file stays stored.
TEST(PackingDecision, KeepsTheSmallerCodingThatFits) {
    struct Case {
        const char* name;
        bool lzFits;
        uint64_t lz;
        bool ppmFits;
        uint64_t ppm;
        PackedForm form;
    } cases[] = {
        {"neither fits: stored", false, 0, false, 0, kKeepStored}, {"a tie goes to LZ", true, 500, true, 500, kKeepLz},
        {"PPM smaller", true, 500, true, 499, kKeepPpm},           {"LZ smaller", true, 400, true, 499, kKeepLz},
        {"only PPM fits", false, 0, true, 900, kKeepPpm},          {"only LZ fits", true, 900, false, 0, kKeepLz},
        {"LZ only tried", true, 900, false, 100, kKeepLz},
    };
    for (const Case& c : cases) EXPECT_EQ(SmallerForm(c.lzFits, c.lz, c.ppmFits, c.ppm), c.form) << c.name;
}

// Printable text without long repeats: letters from a small generator.
std::vector<uint8_t> PlainText(size_t size, uint32_t seed) {
    // A linear congruential generator. Bits 16 and up pick one of 32 values: 26 letters, 4 spaces
    // or 2 newlines. Every byte is printable, with no long repeats expected.
    std::vector<uint8_t> text(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        uint32_t r = (x >> 16) % 32;
        text[i] = r < 26 ? (uint8_t)('a' + r) : r < 30 ? ' ' : '\n';
    }
    return text;
}

// Feeds 64 KiB chunks, the last one shorter, and stops early once Add returns false. Finish then
// gets the whole size, not just what was scanned.
TrialScan Scan(const std::vector<uint8_t>& data) {
    TrialScanner scanner;
    for (size_t at = 0; at < data.size(); at += 1 << 16) {
        size_t n = data.size() - at < (1u << 16) ? data.size() - at : (1u << 16);
        if (!scanner.Add(data.data() + at, n)) break;
    }
    return scanner.Finish(data.size());
}

TEST(PackingDecision, ScanTellsTextAndWhereItRepeats) {
    std::vector<uint8_t> plain = PlainText(600 << 10, 1);
    // The same text, but past the sample one 4 KiB stretch again and again: LZ gains
    // there, which the sample cannot show.
    std::vector<uint8_t> repeatsLater = plain;
    // From kTrialSample on, the first 4 KiB of the text is copied over and over.
    for (size_t i = kTrialSample; i < repeatsLater.size(); i++) repeatsLater[i] = plain[i % 4096];
    std::vector<uint8_t> binary = plain;
    // Only the first 64 KiB chunk is changed, and that alone must make the scan call it binary.
    for (size_t i = 0; i < (1u << 16); i += 8) binary[i] = 0;  // one byte in eight
    std::vector<uint8_t> nearlyText = PlainText(1000, 2);
    // 51 control bytes in 1000 is just over 5 %. The 50 below are exactly 5 %, which still counts
    // as text.
    for (size_t i = 0; i < 51; i++) nearlyText[i * 19] = 1;
    std::vector<uint8_t> justText = PlainText(1000, 3);
    for (size_t i = 0; i < 50; i++) justText[i * 19] = 1;

    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        TrialScan scan;
    } cases[] = {
        {"plain text: the sample decides", &plain, {true, true, true}},
        {"repeats after the sample", &repeatsLater, {true, false, false}},
        {"binary in the first chunk", &binary, {false, false, false}},
        {"over 5 % control bytes", &nearlyText, {false, false, false}},
        {"5 % control bytes", &justText, {true, false, true}},
    };
    for (const Case& c : cases) {
        TrialScan scan = Scan(*c.data);
        EXPECT_EQ(scan.text, c.scan.text) << c.name;
        EXPECT_EQ(scan.sampleFair, c.scan.sampleFair) << c.name;
        EXPECT_EQ(scan.fewRepeats, c.scan.fewRepeats) << c.name;
    }
    // Too short to judge, however printable.
    EXPECT_FALSE(LooksLikeText(plain.data(), 63));
    EXPECT_TRUE(LooksLikeText(plain.data(), 64));
}

}  // namespace
