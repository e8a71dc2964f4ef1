#include "pack/solid_packer.h"

#include <condition_variable>
#include <mutex>

#include "crypt/crc32.h"
#include "pack/ordered_pool.h"
#include "pack/filter_record_writer.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "pack/window_history.h"
#include "platform/disk_file.h"
#include "platform/process.h"

namespace {

const size_t kWindow = LzEncoder::kWindowSize;
const size_t kWriteStep = 1u << 20;  // cancel is looked at between steps

// One file, or one piece of a file, inside a unit.
struct Fragment {
    size_t file;
    uint64_t offset;  // in the file
    uint64_t size;
    bool last;        // the file ends here
};

struct Unit {
    std::vector<Fragment> fragments;
    uint64_t bytes = 0;
    // Filled by the reader, in run order.
    std::vector<uint8_t> data;        // the fragments' bytes one after another
    std::vector<uint8_t> history;     // the window bytes before the unit
    FilterRecordWriter numbering;     // a piece after a cut: the filter numbering there
    std::vector<SolidPiece> pieces;   // a result per fragment
    size_t taken = 0;                 // pieces handed to the caller
};

struct Coders {
    std::unique_ptr<LzEncoder> lz;
    std::unique_ptr<FilterStage> filters;
};

struct CollectSink : LzSink {
    std::vector<uint8_t>* out;
    void write(const uint8_t* data, size_t size) override { out->insert(out->end(), data, data + size); }
};

}  // namespace

struct SolidPacker::Impl {
    int level;
    std::vector<SolidFile> files;
    std::vector<Unit> units;
    std::vector<std::vector<std::pair<size_t, size_t>>> where;  // per file: (unit, fragment)
    std::vector<size_t> cursor;                                 // per file: pieces taken
    std::vector<Coders> coders;
    std::atomic<uint64_t>* progress;  // bytes read
    OrderedPool pool;

    // The reading chain: units are read one after another.
    std::mutex readMutex;
    std::condition_variable readDone;
    size_t readNext = 0;
    WindowHistory window;        // the window bytes of the run so far
    bool runStarted = false;     // a packed entry came before
    uint32_t fileCrc = 0;        // the file read in pieces
    bool skipFile = false;       // its first piece could not be opened
    FilterRecordWriter pieceNumbering;

    Impl(int level_, int threads, const std::vector<SolidFile>& files_, std::atomic<uint64_t>* progress_)
        : level(level_), files(files_), where(files_.size()), cursor(files_.size(), 0), coders((size_t)threads),
          progress(progress_), pool(threads, 2 * (size_t)threads + 2, (uint64_t)(threads + 1) * (32u << 20)) {
        Plan();
    }

    void Plan() {
        Unit current;
        auto close = [&] {
            if (current.fragments.empty()) return;
            units.push_back(std::move(current));
            current = Unit();
        };
        for (size_t f = 0; f < files.size(); f++) {
            uint64_t size = files[f].size;
            if (size == 0) continue;
            if (size > kUnitBytes) {
                // Pieces at multiples of the unit, itself a multiple of the filter segment.
                close();
                for (uint64_t at = 0; at < size; at += kUnitBytes) {
                    uint64_t n = size - at < kUnitBytes ? size - at : kUnitBytes;
                    current.fragments.push_back(Fragment{f, at, n, at + n == size});
                    current.bytes = n;
                    close();
                }
                continue;
            }
            if (current.bytes + size > kUnitBytes) close();
            current.fragments.push_back(Fragment{f, 0, size, true});
            current.bytes += size;
        }
        close();
        for (size_t u = 0; u < units.size(); u++) {
            units[u].pieces.resize(units[u].fragments.size());
            for (size_t j = 0; j < units[u].fragments.size(); j++)
                where[units[u].fragments[j].file].push_back({u, j});
        }
    }

    // Reads unit u after every unit before it; takes the window bytes and CRCs on.
    void Read(size_t u) {
        std::unique_lock<std::mutex> lock(readMutex);
        // The unit before is read, or its reader gave up on a cancel and woke us.
        readDone.wait(lock, [&] { return readNext == u || pool.Cancelled(); });
        if (pool.Cancelled()) {
            readDone.notify_all();
            return;
        }
        Unit& unit = units[u];
        unit.history.assign(window.data(), window.data() + window.size());
        if (unit.fragments[0].offset > 0) unit.numbering = pieceNumbering;
        unit.data.reserve((size_t)unit.bytes);
        uint64_t after = unit.bytes;
        for (size_t j = 0; j < unit.fragments.size(); j++) {
            const Fragment& f = unit.fragments[j];
            SolidPiece& piece = unit.pieces[j];
            piece = SolidPiece{SolidPiece::kPacked, 0, runStarted, f.last, 0, {}};
            after -= f.size;
            bool inPieces = f.offset > 0 || !f.last;
            if (f.offset > 0 && skipFile) {
                piece.outcome = SolidPiece::kCannotOpen;
                continue;
            }
            DiskFile input;
            input.UseOffThread();
            if (!input.Open(files[f.file].name, files[f.file].wideName, false, false)) {
                piece.outcome = f.offset == 0 ? SolidPiece::kCannotOpen : SolidPiece::kChanged;
                piece.systemError = GetLastSystemError();
                skipFile = f.offset == 0;
                continue;
            }
            if (f.offset == 0) {
                fileCrc = 0xFFFFFFFFu;
                skipFile = false;
                if (inPieces) pieceNumbering = FilterStage::NumberingAtStart(runStarted);
                runStarted = true;
            }
            size_t start = unit.data.size();
            unit.data.resize(start + (size_t)f.size);
            uint8_t* at = unit.data.data() + start;
            if (!input.Seek((int64_t)f.offset, kSeekBegin) || !ReadAll(input, at, f.size)) {
                piece.outcome = SolidPiece::kChanged;
                unit.data.resize(start);
                continue;
            }
            fileCrc = Crc32Update(fileCrc, at, (size_t)f.size);
            if (f.last) piece.crc = fileCrc ^ 0xFFFFFFFFu;
            if (inPieces) {
                // Every segment moves the numbering on.
                window.addSegments(at, f.offset, f.size, pieceNumbering);
            } else if (after < kWindow) {
                // Files whose bytes lie wholly more than a window before the cut are
                // passed over.
                uint64_t from = WindowHistory::NeededFrom(f.size);
                window.addEntry(at + from, from, f.size);
            }
        }
        readNext = u + 1;
        readDone.notify_all();
    }

    bool ReadAll(DiskFile& input, uint8_t* at, uint64_t size) {
        while (size > 0) {
            int want = size < (1u << 20) ? (int)size : (1 << 20);
            int got = input.Read(at, want);
            if (got <= 0 || pool.Cancelled()) return false;
            at += got;
            size -= (uint64_t)got;
            progress->fetch_add((uint64_t)got, std::memory_order_relaxed);
        }
        return true;
    }

    void Pack(size_t u, int worker) {
        Read(u);
        if (pool.Cancelled()) return;
        Unit& unit = units[u];
        Coders& c = coders[(size_t)worker];
        if (!c.lz) {
            c.lz.reset(new LzEncoder(level));
            c.filters.reset(new FilterStage(c.lz.get()));
        }
        size_t lastPresent = unit.fragments.size();
        for (size_t j = 0; j < unit.fragments.size(); j++)
            if (unit.pieces[j].outcome == SolidPiece::kPacked) lastPresent = j;
        const uint8_t* data = unit.data.data();
        bool first = true;
        for (size_t j = 0; j < unit.fragments.size(); j++) {
            const Fragment& f = unit.fragments[j];
            SolidPiece& piece = unit.pieces[j];
            if (piece.outcome != SolidPiece::kPacked) continue;
            CollectSink sink;
            sink.out = &piece.bytes;
            if (!first)
                c.filters->beginEntry(true, &sink);
            else if (f.offset > 0)
                c.filters->beginPiece(f.offset, unit.history.data(), unit.history.size(), unit.numbering, &sink);
            else if (!piece.solidHeader)
                c.filters->beginEntry(false, &sink);
            else
                c.filters->beginDetachedEntry(unit.history.data(), unit.history.size(), &sink);
            first = false;
            for (uint64_t done = 0; done < f.size; done += kWriteStep) {
                if (pool.Cancelled()) {
                    piece.outcome = SolidPiece::kCancelled;
                    break;
                }
                size_t n = (size_t)(f.size - done < kWriteStep ? f.size - done : kWriteStep);
                c.filters->write(data + done, n);
            }
            // Ended even when cancelled: the coder starts its next unit clean.
            if (!f.last)
                c.filters->endPiece();
            else
                c.filters->endEntry(j == lastPresent);
            data += f.size;
        }
        std::vector<uint8_t>().swap(unit.data);
        std::vector<uint8_t>().swap(unit.history);
    }
};

SolidPacker::SolidPacker(int level, int threads, const std::vector<SolidFile>& files, std::atomic<uint64_t>* progress)
    : impl_(new Impl(level, threads < 1 ? 1 : threads, files, progress)) {}

SolidPacker::~SolidPacker() { impl_->pool.Stop(); }

OrderedPool& SolidPacker::Pool() { return impl_->pool; }

void SolidPacker::Start() {
    BuildCrcTable();
    Impl* impl = impl_.get();
    impl->pool.Start(
        impl->units.size(), [](size_t) { return true; }, [impl](size_t u) { return impl->units[u].bytes; },
        [impl](size_t u, int worker) { impl->Pack(u, worker); });
}

void SolidPacker::NextPiece(size_t file, SolidPiece& piece, void (*idle)()) {
    Impl& m = *impl_;
    size_t k = m.cursor[file]++;
    std::pair<size_t, size_t> at = m.where[file][k];
    Unit& unit = m.units[at.first];
    m.pool.Wait(at.first, 250, [idle] { idle(); });
    piece = std::move(unit.pieces[at.second]);
    unit.pieces[at.second] = SolidPiece();
    if (++unit.taken == unit.fragments.size()) m.pool.Release(at.first);
    // A file not opened has no more pieces to give: the rest is passed over.
    if (piece.outcome == SolidPiece::kCannotOpen) {
        piece.last = true;
        while (m.cursor[file] < m.where[file].size()) {
            SolidPiece skipped;
            NextPiece(file, skipped, idle);
        }
    }
}
