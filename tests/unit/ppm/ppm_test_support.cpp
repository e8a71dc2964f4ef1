/*
 * Builds repeatable sample data for the PPM tests and turns a stream of decoded PPM symbols back
 * into bytes. One small xorshift generator, seeded from the caller's seed, drives both generators,
 * so a given seed always yields the same bytes. MakeVariedData mixes MakeText output with integer
 * tables, byte runs, noise and copies of its own earlier output. DecodePpmBlocks pulls symbols
 * from the decoder and treats the current escape byte as the prefix of a control code. It appends
 * everything to one vector, which is also the window that match and run codes copy from.
 */
#include "ppm_test_support.h"

namespace ppmtest {

namespace {

// Xorshift with shifts 13, 17 and 5; a state of zero would stay zero on every step.
struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

const char* const kWords[] = {
    "the",     "archive", "window",  "decoder", "entry",  "volume", "file",   "of",
    "and",     "to",      "install", "folder",  "program", "a",     "is",     "data",
    "context", "symbol",  "order",   "memory",  "block",  "header", "check",  "with",
    "Setup",   "Path",    "Silent",  "License", "<html>", "</p>",   "\r\n",   "{",
    "}",       "0x1A",    "return",  "int",     "while",  "for",    "struct", "uint32_t"};

}  // namespace

Bytes MakeText(size_t size, uint32_t seed) {
    // The seed is multiplied by an odd constant and then 1 is added, both one-to-one modulo 2^32,
    // so distinct seeds start from distinct states.
    Rng r{seed * 2654435761u + 1};
    std::string s;
    while (s.size() < size) {
        s += kWords[r.next() % (sizeof(kWords) / sizeof(kWords[0]))];
        // k runs from 0 to 15, so about one word in sixteen ends a line and one in sixteen takes a
        // comma.
        uint32_t k = r.next() % 16;
        s += k == 0 ? ".\n" : k == 1 ? ", " : " ";
    }
    // The last word may be cut mid-way so that the result is exactly size bytes.
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

Bytes MakeVariedData(size_t size, uint32_t seed) {
    Rng r{seed * 747796405u + 7};
    Bytes out;
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (r.next() % 6) {
            case 0: {
                Bytes t = MakeText(512 + r.next() % 4096, r.next());
                out.insert(out.end(), t.begin(), t.end());
                break;
            }
            case 1: {  // table of integers
                // Each case yields 300 values stepping by 0 to 16, each stored as four
                // little-endian bytes: 1200 bytes in all.
                uint32_t v = r.next() % 1000, step = r.next() % 17;
                for (int i = 0; i < 300; ++i, v += step)
                    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
                break;
            }
            case 2:  // runs
                out.insert(out.end(), 50 + r.next() % 700, uint8_t(r.next() % 3 == 0 ? 0xFF : 0));
                break;
            case 3:  // noise
                for (uint32_t i = 0, n = 64 + r.next() % 2048; i < n; ++i) out.push_back(uint8_t(r.next()));
                break;
            default:  // repeat of an earlier stretch
                if (out.size() > 1000) {
                    // from is at most size-601 and len at most 599, so from+len-1 stays at or
                    // below size-3 and only bytes that already exist are copied.
                    size_t from = r.next() % (out.size() - 600);
                    size_t len = 40 + r.next() % 560;
                    for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
                }
                break;
        }
    }
    out.resize(size);
    return out;
}

bool DecodePpmBlocks(PpmdDecoder& decoder, MemoryInput& in, int32_t& escape, Bytes& out) {
    if (!decoder.readBlockHeader(in.input(), escape)) return false;
    for (;;) {
        int c = decoder.decodeChar();
        if (c < 0) return false;
        // Any byte other than the current escape byte is a literal.
        if (c != escape) {
            out.push_back(uint8_t(c));
            continue;
        }
        int n = decoder.decodeChar();
        if (n < 0) return false;
        switch (n) {
            case 0:
                // Code 0 starts a new block; the header may change the escape byte, which is
                // passed by reference.
                if (!decoder.readBlockHeader(in.input(), escape)) return false;
                break;
            case 2:
                return true;
            case 4: {
                int c1 = decoder.decodeChar(), c2 = decoder.decodeChar(), c3 = decoder.decodeChar(),
                    c4 = decoder.decodeChar();
                if (c1 < 0 || c2 < 0 || c3 < 0 || c4 < 0) return false;
                // The distance takes three bytes, big-endian, plus 2, and the length is c4 plus
                // 32. For example, 0,1,0,0 copies 32 bytes from 258 back. Copying one byte at a
                // time lets a distance shorter than the length repeat a pattern.
                size_t d = size_t(c1) * 65536 + size_t(c2) * 256 + size_t(c3) + 2;
                if (d > out.size()) return false;
                for (int i = 0; i < c4 + 32; ++i) out.push_back(out[out.size() - d]);
                break;
            }
            case 5: {
                int c1 = decoder.decodeChar();
                if (c1 < 0 || out.empty()) return false;
                // Code 5 repeats the last byte c1+4 times, from 4 up to 259.
                for (int i = 0; i < c1 + 4; ++i) out.push_back(out.back());
                break;
            }
            default:
                // Any other code, such as 1 or 3, writes the escape byte itself; the code's own
                // value is dropped.
                out.push_back(uint8_t(c));
                break;
        }
    }
}

}  // namespace ppmtest
