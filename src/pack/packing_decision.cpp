/*
 * Decides which coders pack one file. TrialScanner makes one pass over the file: the first chunk
 * decides whether it is text, and it keeps counting long repeats. PlanCoders turns that scan into
 * a starting plan. TrialOnSample and JudgeSample may then drop one coder after both code the
 * sample, and SmallerForm picks what to keep after coding. ScanForTrial reads the whole file and
 * seeks back, so it must run before any coder reads.
 */
#include "pack/packing_decision.h"

#include "pack/filter_stage.h"
#include "pack/held_sink.h"
#include "pack/ppm_entry_encoder.h"
#include "platform/disk_file.h"

bool LooksLikeText(const uint8_t* data, size_t size) {
    // Under 64 bytes never counts as text, matching the size floor in WantsTrialScan.
    if (size < 64) return false;
    size_t printable = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t c = data[i];
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') printable++;
    }
    // At least 95 percent printable, tested without division: 100 bytes with 95 printable pass
    // (9500 >= 9500), while 94 printable fail.
    return printable * 100 >= size * 95;
}

bool TrialScanner::Add(const uint8_t* data, size_t size) {
    // Only the first chunk decides text; later chunks are never checked again.
    if (first_) {
        first_ = false;
        text_ = LooksLikeText(data, size);
    }
    if (!text_) return false;
    estimate_.add(data, size);
    // The repeat count is snapshotted once, at the first chunk whose end reaches kTrialSample
    // bytes, so it may include bytes up to that chunk's end.
    if (!sampleDone_ && estimate_.seen() >= kTrialSample) {
        sampleDone_ = true;
        sampleRepeated_ = estimate_.repeated();
    }
    return true;
}

TrialScan TrialScanner::Finish(uint64_t size) const {
    TrialScan scan = {text_, false, false};
    if (!text_) return scan;
    // sampleFair stays false unless the file exceeds twice kTrialSample.
    if (size > 2 * kTrialSample) {
        uint64_t rest = size - kTrialSample, restRepeated = estimate_.repeated() - sampleRepeated_;
        // Compares repeat rates without division: restRepeated/rest <= sampleRepeated/kTrialSample
        // + 3%. With no repeats in the sample and a 1 MiB rest, the rest may hold up to 3% of 1
        // MiB in repeats.
        scan.sampleFair = restRepeated * 100 * kTrialSample <=
                          (sampleRepeated_ * 100 + kTrialRepeatSlackPercent * kTrialSample) * rest;
    }
    // Repeats must cover under 30 percent of the whole file; for size 1000, repeated must be below
    // 300.
    scan.fewRepeats = estimate_.repeated() * 100 < kPpmAloneRepeatPercent * size;
    return scan;
}

bool WantsTrialScan(bool lz, bool ppmAlways, bool ppmTrial, uint64_t size) {
    return !ppmAlways && lz && ppmTrial && size >= 64;
}

bool ScanForTrial(DiskFile& input, uint64_t size, TrialScan* scan) {
    std::vector<uint8_t> buffer(1 << 16);
    TrialScanner scanner;
    *scan = TrialScan{false, false, false};
    for (uint64_t left = size; left > 0;) {
        int want = left < buffer.size() ? (int)left : (int)buffer.size();
        int got = input.Read(buffer.data(), want);
        // A short read counts as failure, and *scan stays all false.
        if (got <= 0) return false;
        // A non-text first chunk stops reading early, but Finish still gets the full size.
        if (!scanner.Add(buffer.data(), (size_t)got)) break;
        left -= (uint64_t)got;
    }
    *scan = scanner.Finish(size);
    // Rewinds so that coding starts at the first byte. A failed seek returns false even though
    // *scan is filled.
    return input.Seek(0, kSeekBegin);
}

CoderPlan PlanCoders(bool lz, bool ppmAlways, const TrialScan* scan) {
    // Without a text scan, the caller's lz and ppmAlways pass through unchanged.
    CoderPlan plan = {lz, ppmAlways, false};
    if (scan != nullptr && scan->text) {
        plan.ppm = true;
        plan.sample = scan->sampleFair;
        // LZ is dropped only when no sample trial will decide and repeats are few.
        if (!plan.sample && scan->fewRepeats) plan.lz = false;
    }
    return plan;
}

TrialOutcome JudgeSample(uint64_t lzBytes, uint64_t ppmBytes) {
    // A winner must come under 97 percent of the other's size. With lz 1000 and ppm 960, 96000 <
    // 97000 gives PPM only; with ppm 975, both stay.
    if (ppmBytes * 100 < lzBytes * (100 - kTrialMarginPercent)) return kTrialPpmOnly;
    if (lzBytes * 100 < ppmBytes * (100 - kTrialMarginPercent)) return kTrialLzOnly;
    return kTrialBoth;
}

TrialOutcome TrialOnSample(FilterStage& lz, PpmEntryEncoder& ppm, const std::vector<uint8_t>& sample) {
    HeldSink lzOut, ppmOut;
    // The cap is twice the sample plus 4096; overrunning it sets over, which is checked below.
    lzOut.limit = ppmOut.limit = (uint64_t)sample.size() * 2 + 4096;
    lz.beginEntry(false, &lzOut);
    lz.write(sample.data(), sample.size());
    lz.endEntry();
    ppm.beginEntry(false, &ppmOut);
    ppm.write(sample.data(), sample.size());
    ppm.endEntry();
    if (lzOut.over || ppmOut.over || ppm.failed()) return kTrialBoth;
    return JudgeSample(lzOut.data.size(), ppmOut.data.size());
}

PackedForm SmallerForm(bool lzFits, uint64_t lzBytes, bool ppmFits, uint64_t ppmBytes) {
    // PPM must fit and be strictly smaller, so equal sizes go to LZ.
    if (ppmFits && (!lzFits || ppmBytes < lzBytes)) return kKeepPpm;
    return lzFits ? kKeepLz : kKeepStored;
}
