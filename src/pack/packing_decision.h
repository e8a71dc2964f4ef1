// Which coder packs a file of a non-solid archive: LZ, PPM, or both with the smaller
// result kept (storing when neither is smaller than the file).
//
// Text is where PPM beats LZ. It is coded with both only where a cheap look cannot
// tell which wins. Files larger than twice kTrialSample: both coders try the first
// bytes and a clear winner (sizes more than kTrialMarginPercent apart) goes on
// alone, as long as the rest repeats itself (what LZ gains on) at most
// kTrialRepeatSlackPercent more than the sample. Otherwise, text with less than
// kPpmAloneRepeatPercent of its bytes in long repeats goes to PPM alone (it wins
// nearly always there, and loses by little when not).
//
//   if (WantsTrialScan(...)) ScanForTrial(file, size, &scan);   // the file once, before coding
//   CoderPlan plan = PlanCoders(lz, ppmAlways, scanned ? &scan : nullptr);
//   plan.sample: TrialOnSample on the first kTrialSample bytes drops one coder
//   after coding: SmallerForm(...)
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/repeat_estimate.h"

class DiskFile;
class FilterStage;
class PpmEntryEncoder;

const size_t kTrialSample = 256 << 10;
const size_t kTrialMarginPercent = 3;
const uint64_t kTrialRepeatSlackPercent = 3;
const uint64_t kPpmAloneRepeatPercent = 30;

// Judged on the first bytes, nearly all printable.
bool LooksLikeText(const uint8_t* data, size_t size);

struct TrialScan {
    bool text;
    bool sampleFair;  // the first kTrialSample bytes may decide
    bool fewRepeats;  // PPM alone
};

// One pass over a file's bytes, given in order and in the chunks they are read in
// (the first chunk decides whether it is text).
class TrialScanner {
public:
    // False when the rest does not matter (the file is not text).
    bool Add(const uint8_t* data, size_t size);
    // size: the whole file's.
    TrialScan Finish(uint64_t size) const;

private:
    RepeatEstimate estimate_;
    uint64_t sampleRepeated_ = 0;
    bool sampleDone_ = false;
    bool first_ = true;
    bool text_ = false;
};

// Whether a file is scanned before it is coded: the level codes with LZ and lets
// text try PPM (ppmTrial), without -mc (ppmAlways).
bool WantsTrialScan(bool lz, bool ppmAlways, bool ppmTrial, uint64_t size);

// Reads the file through the scanner in 64 KiB chunks and leaves it at its start.
// False after a read failure.
bool ScanForTrial(DiskFile& input, uint64_t size, TrialScan* scan);

// The coders a file starts with.
struct CoderPlan {
    bool lz;
    bool ppm;
    bool sample;  // both code the first kTrialSample bytes before the rest
};
// scan: null when the file was not scanned.
CoderPlan PlanCoders(bool lz, bool ppmAlways, const TrialScan* scan);

enum TrialOutcome { kTrialBoth, kTrialLzOnly, kTrialPpmOnly };
// The sample packed both ways: a clear winner goes on alone.
TrialOutcome JudgeSample(uint64_t lzBytes, uint64_t ppmBytes);
// Packs the sample with both coders (each as an entry of its own) and judges it;
// both go on when either fails or outgrows twice the sample.
TrialOutcome TrialOnSample(FilterStage& lz, PpmEntryEncoder& ppm, const std::vector<uint8_t>& sample);

enum PackedForm { kKeepStored, kKeepLz, kKeepPpm };
// The smaller coding that fits (is smaller than the file); ties go to LZ, which
// unpacks faster; none: stored.
PackedForm SmallerForm(bool lzFits, uint64_t lzBytes, bool ppmFits, uint64_t ppmBytes);
