// LZ77 + canonical Huffman encoder writing the packed data of unpack version 29,
// the format LzDecoder reads (the format's constants: unpack/lz_tables.h).
//
// Use:
//   LzEncoder enc(level);            // 1 greedy, 2-3 lazy, 4-5 cheapest path
//   enc.beginEntry(solid, &sink);    // solid: continue the previous entry's state
//   enc.write(data, size);           // any number of times
//   enc.endEntry();                  // the rest goes to the sink
// With filters the calls go through FilterStage (pack/filter_stage.h); PPM blocks
// sit between endLzForPpm and resumeAfterPpm.
//
// Detached entries let several encoders pack one solid run: the group before a
// cut ends with endEntry(true) (an entry cut in two: endPiece()), the group after
// it starts with beginDetachedEntry(history, ...), history being the run's last
// 4 MiB as coded (pack/window_history.h); the packed bytes are concatenated.
//
// Invariants: a detached entry's bytes depend only on its history, its data, the
// level and the sizes of the write() calls; it sends absolute tables first, uses
// no distance or repeat it did not set itself, and decodes after any solid entry
// that ended with endEntry(true) and left no filter region open. LZ only: a PPM
// model continues across entries.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/bit_writer.h"
#include "unpack/lz_tables.h"

class LzSink {
public:
    virtual ~LzSink() {}
    virtual void write(const uint8_t* data, size_t size) = 0;
};

class LzEncoder {
public:
    static const uint32_t kWindowSize = kLzWindowSize;
    static const int kMinLevel = 1;
    static const int kMaxLevel = 5;
    // The unpack version entries written by this encoder carry.
    static const uint32_t kUnpackVersion = 29;

    explicit LzEncoder(int level);
    ~LzEncoder();
    LzEncoder(const LzEncoder&) = delete;
    LzEncoder& operator=(const LzEncoder&) = delete;

    // Starts an entry. `solid` must equal the entry header's solid flag: true
    // continues the previous entry's state, false starts from nothing.
    void beginEntry(bool solid, LzSink* sink);
    void write(const uint8_t* data, size_t size);
    // Codes the rest, the end-of-entry mark and pads to a byte boundary.
    // detachNext: the mark makes the decoder read a table header at the next
    // solid entry, which a detached entry needs (an ordinary one works too).
    void endEntry(bool detachNext = false);
    // Ends a piece of a cut entry: codes the rest and closes the block with 256
    // and 1 (new tables, same entry) at a byte boundary.
    void endPiece();
    // Starts a solid entry, or the piece after a cut, that depends only on the
    // history bytes given (see above), not on what this encoder coded before.
    void beginDetachedEntry(const uint8_t* history, size_t historySize, LzSink* sink);

    // Packed bytes handed to the sink for the current (or last) entry.
    uint64_t packedSize() const { return packedSize_; }

    // Switches to PPM blocks inside an entry (pack/ppm_encoder.h). endLzForPpm
    // codes everything written so far; when the decoder is in LZ mode it closes the
    // block with 256 and 1 and pads to a byte. The caller then writes PPM blocks
    // into bits(), the last one ending with code 0 (a block header follows), and
    // hands the bytes they coded to resumeAfterPpm: they become history, and the
    // next LZ block opens with a table header. An entry always ends in LZ
    // (endEntry), so a solid successor never starts inside a PPM block.
    void endLzForPpm();
    // Sends a filter record (the bytes after main symbol 257, pack/filter_stage.h)
    // before the next byte written. What was written before is coded first, so no
    // match reaches across the record and its region starts right after it.
    void writeFilterRecord(const uint8_t* record, size_t size);
    void resumeAfterPpm(const uint8_t* data, size_t size);
    BitWriter& bits() { return out_; }

    struct Token {
        uint16_t symbol;    // main symbol
        uint16_t length;    // match length
        uint32_t distance;  // match distance; bits 24..25: low-distance mode
    };

private:
    struct Prices;
    struct Candidate {
        uint32_t length;
        uint32_t distance;
        int32_t gain;   // bits saved against literals
        uint16_t kind;  // 1 literal, or the main symbol class: kRepeatLastSymbol, a recent
                        // distance symbol, kShortDistanceSymbol or kMatchSymbol
    };

    struct MatchCandidate;
    struct OptimumNode;
    // How far back a match at q may reach: this entry's history, within the window.
    uint32_t reachAt(uint32_t q) const {
        uint32_t history = q - historyStart_;
        return history < kWindowSize - 1 ? history : kWindowSize - 1;
    }
    // The match search and lazy evaluation of a level.
    void useSearch(int level);
    void parse(bool finishing);
    void parseOptimal(uint32_t stop, bool finishing);
    uint32_t findMatches(uint32_t q, uint32_t avail, MatchCandidate* out);
    void slide();
    void insertUpTo(uint32_t position);
    // Takes back the insertions made since inserted_ was mark (logged ones only).
    void undoInsertions(uint32_t mark);
    // Level 1: greedy, candidates from a small bucketed table that stays in cache.
    void parseFast(uint32_t stop);
    void insertFastUpTo(uint32_t position);
    Candidate bestRecent(const uint8_t* cur, uint32_t avail, uint32_t history) const;
    Candidate findBestFast(uint32_t q, uint32_t avail);
    Candidate findBest(uint32_t q, uint32_t avail);
    // The lazy parser's choice at q: the literals to send first (0 to 2), then c
    // (one literal when c.gain <= 0).
    uint32_t chooseLazy(uint32_t q, Candidate& c);
    // The lazy path through the stretch [start, end) from the matches its search
    // found (lazyFound_), and its cost under the current prices; the distances
    // are left as they were.
    int64_t lazyPath(uint32_t start, uint32_t end, std::vector<Candidate>& steps);
    void followDistances(const Candidate& c);
    // Bits of the open block's tokens and the route from start, coded together
    // (symbol codes from their counts, plus extra bits).
    uint64_t routeBits(const std::vector<Candidate>& route, uint32_t start);
    void emitCandidate(uint32_t q, const Candidate& c);
    void pushToken(uint16_t symbol, uint32_t length, uint32_t distance);
    void emitBlock(bool last);
    // Codes the first count tokens as one block.
    void emitTokens(uint32_t count, bool last);
    void considerSplit();
    void writeTables(const uint8_t* lengths);
    // Passes the whole bytes written so far to the sink.
    void handOn();

    int level_;
    uint32_t chainDepth_;
    uint32_t niceLength_;
    uint32_t goodLength_;
    int lazySteps_;
    uint32_t lazyLimit_;

    uint8_t* buf_;
    uint32_t bufCap_;
    uint32_t bufEnd_;
    uint32_t pos_;
    uint32_t inserted_;
    uint32_t historyStart_;
    int32_t* head4_;  // the hash chains of levels 2 to 5 (null at level 1)
    int32_t* head3_;
    int32_t* chain_;
    int32_t* fastBuckets_;  // level 1: the latest positions by hash, kFastWays a bucket
    uint32_t fastInserted_;

    // Mirror of the decoder's state.
    uint32_t recent_[4];
    uint32_t repeatDistance_;
    uint32_t repeatLength_;
    uint8_t previousLengths_[kTableSetSymbols];
    uint8_t currentLengths_[kTableSetSymbols];
    bool tablesValid_;
    bool haveTables_;

    Token* tokens_;
    uint32_t tokenCount_;
    uint32_t tokenCapacity_;
    uint32_t chunkStart_;           // tokens before it are counted in blockFreq_
    uint32_t blockFreq_[kTableSetSymbols];
    uint64_t blockBits_;            // their coded bits; UINT64_MAX: not computed
    bool firstBlockOfEntry_;
    bool afterPpm_;  // the decoder expects a block header (PPM ended with code 0)
    bool solidEntry_;
    bool detachNext_;  // the entry ends with the mark "a table header follows"

    Prices* prices_;  // bit costs the parser weighs candidates with
    OptimumNode* optimum_;  // the cheapest-path search of the highest level
    std::vector<Candidate> lazyRoute_;  // the lazy path it is weighed against
    struct LazyFound {
        Candidate match;         // the full match that saves most
        uint32_t shortDistance;  // a two-byte match close by, or 0
    };
    std::vector<LazyFound> lazyFound_;  // by position in the stretch
    std::vector<Candidate> dpRoute_;
    bool pricesGuessed_;  // no block written since the prices were reset
    struct Insertion {
        int32_t chain, head3;  // what the insertion replaced
    };
    std::vector<Insertion> undo_;
    bool logInsertions_;

    LzSink* sink_;
    BitWriter out_;
    std::vector<uint8_t> records_;  // per block: u32 length, then the record bytes
    uint64_t packedSize_;
};
