// kez a: writes a new archive (or installer) from files and folders. The archive is
// written to a temporary name next to it and takes its place only when complete,
// so an interrupted or failed run leaves nothing half-written behind.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "base/archive_signature.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "command_failure.h"
#include "console_ui.h"
#include "crypt/crc32.h"
#include "file_collector.h"
#include "file_extras.h"
#include "installer_stub.h"
#include "kez_commands.h"
#include "kez_host.h"
#include "kez_volumes.h"
#include "pack/archive_writer.h"
#include "pack/encryption_setup.h"
#include "pack/entry_encryptor.h"
#include "pack/filter_stage.h"
#include "pack/held_sink.h"
#include "pack/installer_resources.h"
#include "pack/lz_encoder.h"
#include "pack/ordered_pool.h"
#include "pack/packing_decision.h"
#include "pack/ppm_entry_encoder.h"
#include "pack/solid_packer.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "script_check.h"
#include "script_comment.h"
#include "unpack/unpack_io.h"
#include "windows_names.h"

namespace {

bool IsPlainAsciiName(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

void FillTimes(EntrySpec& spec, const KeptFile& found) {
    const TimeFields& m = found.modificationTime;
    spec.dosTime = TimeToDos(&m);
    if ((m.second & 1) != 0 || m.subsecond != 0) spec.times[kTimeModified] = {true, 0, (m.second & 1) != 0, (uint32_t)m.subsecond};
    // No creation time: a copy of the tree gets new ones, and the same tree must
    // give the same archive wherever it lies.
}

// Read-only, hidden and system as found, and the archive bit that every new file
// has on Windows: the disk's archive bit and "normal" say nothing about the file,
// and would make the same tree give other bytes on another system.
uint32_t StoredAttributes(const KeptFile& found) {
    uint32_t kept = found.attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem);
    return kept | (found.isDirectory ? kAttrDirectory : kAttrArchive);
}

// Compressed entry data goes straight on into the archive, through the entry's
// encryption when there is one.
struct WriterSink : LzSink {
    ArchiveWriter* writer;
    EntryEncryptor* encryptor = nullptr;
    void write(const uint8_t* data, size_t size) override {
        if (encryptor != nullptr)
            encryptor->Write(data, size);
        else
            writer->WriteData(data, size);
    }
};

// Files up to this size are packed in memory first, so that the smaller coding
// (or storing) can be chosen; larger ones stream straight into the archive. Two
// held codings of such a file stay well inside a 32-bit process.
const uint64_t kMaxHeldFile = 64u << 20;

// How files are packed: stored (no coder) or through the coders of one thread.
struct PackState {
    LzEncoder* encoder;
    int method;
    bool solid;
    bool solidStarted;  // a compressed file was written: the next ones continue it
    const char* password;    // null: the data is not encrypted
    uint8_t encryptVersion;  // 29 or 36
    FilterStage* filters;    // in front of the encoder: chooses and sends filters
    PpmEntryEncoder* ppm;    // -mc: every file coded with PPM (encoder null then)
    PpmEntryEncoder* ppmTrial;  // without -mc and -s: text also tried with PPM
};

// The coders of one thread; each packing thread has its own.
struct Coders {
    std::unique_ptr<LzEncoder> lz;
    std::unique_ptr<FilterStage> filterStage;
    std::unique_ptr<PpmEntryEncoder> ppmCoder;
    bool made = false;
};

// Makes the coders for the options; base with them filled in.
PackState MakeCoders(const KezOptions& options, const PackState& base, Coders& coders) {
    PackState pack = base;
    coders.made = true;
    if (options.ppm) {
        coders.ppmCoder.reset(new PpmEntryEncoder(PpmSettings{options.ppmOrder, options.ppmMegabytes}));
        pack.ppm = coders.ppmCoder.get();
    } else if (options.method != 0) {
        coders.lz.reset(new LzEncoder(options.method));
        pack.encoder = coders.lz.get();
        coders.filterStage.reset(new FilterStage(coders.lz.get()));
        pack.filters = coders.filterStage.get();
        // A modest model, so that installers stay light on memory. The fastest
        // level leaves it out: PPM codes several times slower than it.
        if (!pack.solid && options.method >= 2) {
            coders.ppmCoder.reset(
                new PpmEntryEncoder(PpmSettings{PpmSettings::kDefaultOrder, PpmSettings::kDefaultMegabytes}));
            pack.ppmTrial = coders.ppmCoder.get();
        }
    }
    return pack;
}

// Bytes of the files to add and of those read so far, for the progress line (a
// file read twice counts twice, the line stops at 100 %). Packing threads count.
uint64_t g_addTotal = 0;
std::atomic<uint64_t> g_addDone{0};
// The threads packing ahead, stopped before a break ends the run.
OrderedPool* g_packPool = nullptr;

void ShowAddProgress() {
    uint64_t done = g_addDone.load(std::memory_order_relaxed);
    ShowProgress(g_addTotal, done < g_addTotal ? done : g_addTotal);
}

// A break (Ctrl+C) ends the run here, on the run's own thread. The packing threads
// are not waited for (a coder may be inside a segment for seconds): they only read,
// and the process ends with them.
void CheckBreak() {
    if (g_session.runState == kRunning) return;
    if (g_packPool != nullptr) g_packPool->Cancel();
    HandleUserBreak();
}

// Reads the whole file in chunks, giving each to take(); false when the file ended
// early. On the run's thread (cancel null) it draws progress and takes breaks; on
// a packing thread it gives up when cancel turns true.
template <typename Take>
bool ReadChunks(DiskFile& input, uint64_t size, uint32_t* crcOut, const std::atomic<bool>* cancel, Take take) {
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t left = size;
    while (left > 0) {
        int want = left < buffer.size() ? (int)left : (int)buffer.size();
        int got = input.Read(buffer.data(), want);
        if (got <= 0) return false;
        crc = Crc32Update(crc, buffer.data(), (size_t)got);
        take(buffer.data(), (size_t)got);
        left -= (uint64_t)got;
        g_addDone.fetch_add((uint64_t)got, std::memory_order_relaxed);
        if (cancel == nullptr) {
            ShowAddProgress();
            CheckBreak();
        } else if (cancel->load(std::memory_order_relaxed)) {
            return false;
        }
    }
    *crcOut = crc ^ 0xFFFFFFFFu;
    return true;
}

bool ReportChanged(const InputItem& item) {
    Fail(kExitFatal, "%s changed while it was being stored", item.found.name.c_str());
    return false;
}

// A file that cannot be opened is left out with a warning; the run goes on.
bool ReportNotAdded(const InputItem& item, uint32_t systemError, bool* added) {
    ReportError("Cannot open %s: %s; not added", item.found.name.c_str(), SystemReason(systemError).c_str());
    RecordExitCode(kExitWarning);
    *added = false;
    return true;
}

// The file's name in UTF-16, or null when it has none.
const WideChar* WideNameOf(const InputItem& item) {
    return item.found.wideName.empty() ? nullptr : item.found.wideName.data();
}

// Opens the item's file for reading.
bool OpenForReading(DiskFile& input, const InputItem& item) {
    return input.Open(item.found.name.c_str(), WideNameOf(item), false, false);
}

// Salt and key for an encrypted entry; false after a reported failure.
bool StartEncryption(EntryEncryptor& encryptor, const PackState& pack, EntrySpec& spec, WriterSink& sink,
                     const InputItem& item) {
    if (pack.password == nullptr) return true;
    if (!encryptor.Start(pack.password, pack.encryptVersion, spec)) {
        Fail(kExitFatal, "No random bytes from the system for the salt of %s: nothing is encrypted",
             item.found.name.c_str());
        return false;
    }
    sink.encryptor = &encryptor;
    return true;
}

// What a packing thread made of a file of a non-solid archive; the run's thread
// reports and writes it, in order.
struct HeldEntry {
    enum Outcome { kPacked, kStore, kCannotOpen, kChanged, kCancelled };
    Outcome outcome = kCancelled;
    uint32_t systemError = 0;  // kCannotOpen: why
    uint32_t crc = 0;
    uint8_t unpackVersion = 0;
    std::vector<uint8_t> data;  // kPacked: the packed bytes
};

// A file of a non-solid archive, packed in memory with LZ (or PPM with -mc), text
// with PPM too; the smallest form wins, storing when none is smaller. Runs on a
// packing thread: nothing is reported here.
void PackHeld(const InputItem& item, PackState& pack, HeldEntry& held, const std::atomic<bool>* cancel) {
    DiskFile input;
    input.UseOffThread();
    if (!OpenForReading(input, item)) {
        held.outcome = HeldEntry::kCannotOpen;
        held.systemError = GetLastSystemError();
        return;
    }
    uint64_t size = item.found.size;
    HeldSink lzOut, ppmOut;
    lzOut.limit = ppmOut.limit = size - 1;  // packed must be smaller than the file
    bool useLz = pack.encoder != nullptr, usePpm = pack.ppm != nullptr;
    PpmEntryEncoder* ppm = pack.ppm != nullptr ? pack.ppm : pack.ppmTrial;
    bool started = false, sampling = false, scanned = false;
    TrialScan scan = {false, false, false};
    held.outcome = HeldEntry::kChanged;
    if (WantsTrialScan(useLz, usePpm, pack.ppmTrial != nullptr, size)) {
        if (!ScanForTrial(input, size, &scan)) return;
        scanned = true;
    }
    std::vector<uint8_t> sample;
    auto begin = [&]() {
        if (useLz) pack.filters->beginEntry(false, &lzOut);
        if (usePpm) ppm->beginEntry(false, &ppmOut);
    };
    auto feed = [&](const uint8_t* data, size_t n) {
        if (useLz && !lzOut.over) pack.filters->write(data, n);
        if (usePpm && !ppmOut.over) ppm->write(data, n);
    };
    bool read = ReadChunks(input, size, &held.crc, cancel, [&](const uint8_t* data, size_t n) {
        if (!started) {
            started = true;
            CoderPlan plan = PlanCoders(useLz, usePpm, scanned ? &scan : nullptr);
            useLz = plan.lz;
            usePpm = plan.ppm;
            sampling = plan.sample;
            if (!sampling) begin();
        }
        if (sampling) {
            sample.insert(sample.end(), data, data + n);
            if (sample.size() < kTrialSample) return;
            sampling = false;
            TrialOutcome outcome = TrialOnSample(*pack.filters, *ppm, sample);
            if (outcome == kTrialLzOnly) usePpm = false;
            if (outcome == kTrialPpmOnly) useLz = false;
            begin();
            feed(sample.data(), sample.size());
            std::vector<uint8_t>().swap(sample);
            return;
        }
        feed(data, n);
    });
    if (!read) {
        if (cancel != nullptr && cancel->load()) held.outcome = HeldEntry::kCancelled;
        return;
    }
    // A coding that outgrew the file is ended too (its sink drops the bytes): a
    // coder left inside an entry would carry its last bits into the next one.
    if (useLz) pack.filters->endEntry();
    if (usePpm) ppm->endEntry();
    bool lzFits = useLz && !lzOut.over;
    bool ppmFits = usePpm && !ppmOut.over && !ppm->failed();
    PackedForm form = SmallerForm(lzFits, lzOut.data.size(), ppmFits, ppmOut.data.size());
    held.outcome = HeldEntry::kStore;
    if (form == kKeepPpm) {
        held.outcome = HeldEntry::kPacked;
        held.unpackVersion = (uint8_t)PpmEntryEncoder::kUnpackVersion;
        held.data.swap(ppmOut.data);
    } else if (form == kKeepLz) {
        held.outcome = HeldEntry::kPacked;
        held.unpackVersion = (uint8_t)LzEncoder::kUnpackVersion;
        held.data.swap(lzOut.data);
    }
}

// Writes what PackHeld made of the file; false after a reported failure that ends
// the run. A file that could not be opened is left out with a warning (added false).
bool WriteHeld(ArchiveWriter& writer, const InputItem& item, PackState& pack, const HeldEntry& held, EntrySpec& spec,
               bool* added) {
    switch (held.outcome) {
        case HeldEntry::kCannotOpen:
            return ReportNotAdded(item, held.systemError, added);
        case HeldEntry::kChanged:
        case HeldEntry::kCancelled:
            return ReportChanged(item);
        case HeldEntry::kPacked:
        case HeldEntry::kStore:
            break;
    }
    uint64_t size = spec.unpackedSize;
    spec.crc = held.crc;
    WriterSink sink;
    sink.writer = &writer;
    EntryEncryptor encryptor(writer);
    if (held.outcome == HeldEntry::kPacked) {
        spec.method = (uint8_t)('0' + (pack.method == 0 ? 3 : pack.method));
        spec.unpackVersion = held.unpackVersion;
        spec.packedSize = held.data.size();
        if (!StartEncryption(encryptor, pack, spec, sink, item)) return false;
        if (pack.password != nullptr) spec.packedSize = EntryEncryptor::PaddedSize(spec.packedSize);
        if (!writer.BeginEntry(spec)) return false;
        sink.write(held.data.data(), held.data.size());
    } else {
        // Stored: the file is read again; it must be the one that was judged.
        spec.method = '0';
        spec.packedSize = size;
        if (!StartEncryption(encryptor, pack, spec, sink, item)) return false;
        if (pack.password != nullptr) spec.packedSize = EntryEncryptor::PaddedSize(size);
        DiskFile input;
        if (!OpenForReading(input, item)) return ReportChanged(item);
        if (!writer.BeginEntry(spec)) return false;
        uint32_t again = 0;
        if (!ReadChunks(input, size, &again, nullptr, [&](const uint8_t* data, size_t n) { sink.write(data, n); }) ||
            again != held.crc)
            return ReportChanged(item);
    }
    if (pack.password != nullptr) spec.packedSize = encryptor.Finish();
    return writer.FinishEntry(spec);
}

// Files that go through a coder (empty files and folders are stored).
bool Packable(const InputItem& item) {
    return !item.found.isDirectory && item.found.size > 0 && item.archiveName.size() <= 1023;
}

// Those of a non-solid archive that a packing thread packs in memory ahead of the
// writing.
bool PackedAhead(const InputItem& item) { return Packable(item) && item.found.size <= kMaxHeldFile; }

void IdleWhilePacking() {
    ShowAddProgress();
    CheckBreak();
}

// A file of a solid LZ run, from the pieces the solid packer made of it.
bool WriteSolid(ArchiveWriter& writer, const InputItem& item, PackState& pack, SolidPacker& solid, size_t index,
                EntrySpec& spec, bool* added) {
    SolidPiece piece;
    solid.NextPiece(index, piece, IdleWhilePacking);
    if (piece.outcome == SolidPiece::kCannotOpen) return ReportNotAdded(item, piece.systemError, added);
    if (piece.outcome != SolidPiece::kPacked) return ReportChanged(item);
    spec.method = (uint8_t)('0' + pack.method);
    spec.unpackVersion = (uint8_t)LzEncoder::kUnpackVersion;
    if (piece.solidHeader) spec.flags |= kEntrySolid;
    // The header keeps its length when the packed size is filled in.
    spec.largeSizes = spec.unpackedSize > 0xF0000000u;
    WriterSink sink;
    sink.writer = &writer;
    EntryEncryptor encryptor(writer);
    if (!StartEncryption(encryptor, pack, spec, sink, item)) return false;
    if (!writer.BeginEntry(spec)) return false;
    uint64_t packed = 0;
    for (;;) {
        sink.write(piece.bytes.data(), piece.bytes.size());
        packed += piece.bytes.size();
        if (piece.last) break;
        solid.NextPiece(index, piece, IdleWhilePacking);
        if (piece.outcome != SolidPiece::kPacked) return ReportChanged(item);
    }
    spec.crc = piece.crc;
    spec.packedSize = packed;
    if (pack.password != nullptr) spec.packedSize = encryptor.Finish();
    return writer.FinishEntry(spec);
}

// Stores one file or folder: from what a packing thread made of it (held), from the
// solid packer (solid, which knows it as file index), or read and coded here (both
// null). False after a reported failure that ends the run; a file that cannot be
// opened is left out with a warning (added false).
bool StoreItem(ArchiveWriter& writer, const InputItem& item, PackState& pack, const HeldEntry* held,
               SolidPacker* solid, size_t index, bool* added) {
    *added = true;
    EntrySpec spec;
    InitEntrySpec(spec);
    spec.hostSystem = kHostWin32;
    spec.attributes = StoredAttributes(item.found);
    spec.name = item.archiveName.c_str();
    spec.nameLength = item.archiveName.size();
    spec.nameForm = IsPlainAsciiName(item.archiveName) ? kNameNarrow : kNameUtf8;
    FillTimes(spec, item.found);
    if (item.archiveName.size() > 1023) {
        ReportError("%s: the name is too long to be stored", item.found.name.c_str());
        RecordExitCode(kExitWarning);
        return true;
    }
    if (item.found.isDirectory) {
        spec.directory = true;
        return writer.AddEntry(spec, nullptr);
    }
    uint64_t size = item.found.size;
    spec.packedSize = spec.unpackedSize = size;
    if (held != nullptr) return WriteHeld(writer, item, pack, *held, spec, added);
    if (solid != nullptr) return WriteSolid(writer, item, pack, *solid, index, spec, added);

    DiskFile input;
    if (!OpenForReading(input, item)) return ReportNotAdded(item, GetLastSystemError(), added);
    // Empty files are always stored: there is nothing to code, and a stored entry
    // leaves a solid run's coder as it was.
    bool compress = (pack.encoder != nullptr || pack.ppm != nullptr) && size > 0;
    WriterSink sink;
    sink.writer = &writer;
    if (compress) {
        spec.method = (uint8_t)('0' + (pack.method == 0 ? 3 : pack.method));
        spec.unpackVersion =
            (uint8_t)(pack.ppm != nullptr ? PpmEntryEncoder::kUnpackVersion : LzEncoder::kUnpackVersion);
        if (pack.solid && pack.solidStarted) spec.flags |= kEntrySolid;
        // The header keeps its length when the packed size is filled in: sizes that
        // might not fit 32 bits (incompressible data grows a little) are 64-bit.
        spec.largeSizes = size > 0xF0000000u;
    }
    // Encryption applies to the packed bytes, padded to whole blocks; each entry
    // gets a salt and so a key of its own.
    EntryEncryptor encryptor(writer);
    if (!StartEncryption(encryptor, pack, spec, sink, item)) return false;
    if (pack.password != nullptr) {
        if (!compress) spec.packedSize = EntryEncryptor::PaddedSize(size);
        spec.largeSizes = spec.largeSizes || size > 0xF0000000u;
    }
    if (!writer.BeginEntry(spec)) return false;
    bool solidEntry = (spec.flags & kEntrySolid) != 0;
    if (compress && pack.ppm != nullptr)
        pack.ppm->beginEntry(solidEntry, &sink);
    else if (compress)
        pack.filters->beginEntry(solidEntry, &sink);
    uint32_t crc = 0;
    bool read = ReadChunks(input, size, &crc, nullptr, [&](const uint8_t* data, size_t n) {
        if (!compress)
            sink.write(data, n);
        else if (pack.ppm != nullptr)
            pack.ppm->write(data, n);
        else
            pack.filters->write(data, n);
    });
    if (!read) return ReportChanged(item);
    spec.crc = crc;
    if (compress) {
        if (pack.ppm != nullptr) {
            pack.ppm->endEntry();
            if (pack.ppm->failed()) {
                Fail(kExitFatal, "The PPM model failed on %s: the archive is not written", item.found.name.c_str());
                return false;
            }
            spec.packedSize = pack.ppm->packedSize();
        } else {
            pack.filters->endEntry();
            spec.packedSize = pack.encoder->packedSize();
        }
        pack.solidStarted = true;
    }
    if (pack.password != nullptr) spec.packedSize = encryptor.Finish();
    return writer.FinishEntry(spec);
}

// What goes in front of the archive and into its comment.
struct ArchiveFront {
    std::vector<uint8_t> stub;      // the installer stub with its resources; empty for a plain archive
    std::vector<uint8_t> messages;  // the installer's translated texts (-lang)
    std::vector<uint8_t> comment;   // the script as the comment stores it
    bool commentUtf16 = false;
    std::vector<uint8_t> scriptBytes;  // the script as read
    uint32_t checksumOffset = 0;       // of the stub's PE checksum; 0 for none
};

// Reads the stub, the translation and the script; false after a reported failure.
bool ReadArchiveFront(const KezOptions& options, ArchiveFront& front) {
    if (options.sfx) {
        std::string stubPath = options.stubPath.empty() ? FolderOf(ExecutablePath()) + "kezsfx.exe" : options.stubPath;
        if (!ReadWholeFile(stubPath, front.stub) || front.stub.empty()) {
            Fail(kExitOpenError, "Cannot open the installer stub %s", stubPath.c_str());
            return false;
        }
    }
    int codePage = 0;
    if (!options.translationFile.empty() && !LoadTranslationBlock(options.translationFile, front.messages, &codePage))
        return false;
    if (!options.commentFile.empty()) {
        std::vector<uint8_t> script;
        if (!CheckArchiveArgument(options.commentFile)) return false;
        if (!ReadWholeFile(options.commentFile, script)) {
            FailId(kExitOpenError, kMsgCannotOpen, options.commentFile.c_str());
            return false;
        }
        if (!CheckScript(options.commentFile, script)) return false;
        if (!CommentBytes(options.commentFile, script, codePage, front.comment, &front.commentUtf16)) return false;
        front.scriptBytes.swap(script);
    }
    // The stub's copy gets the packager's resources; the archive must still start
    // where the installer searches for it.
    if (options.sfx) {
        if (!PrepareInstallerStub(options, front.scriptBytes, front.stub)) return false;
        front.checksumOffset = InstallerChecksumOffset(front.stub);
        size_t frontSize = front.stub.size() + front.messages.size();
        if (frontSize > (size_t)kSignatureSearchWindow - 16) {
            Fail(kExitUsage,
                 "The installer stub with its resources is %llu bytes: the archive must start within %d bytes "
                 "(use a smaller picture or icon)",
                 (unsigned long long)frontSize, kSignatureSearchWindow - 16);
            return false;
        }
    }
    return true;
}

// The main header and the comment, which comes first, where the reader looks for
// it. With encrypted headers its text is encrypted too (the stub then knows the
// password). False when writing fails.
bool WriteArchiveHead(ArchiveWriter& writer, const KezOptions& options, const ArchiveFront& front,
                      const PackState& pack) {
    MainSpec main = {};
    if (pack.password != nullptr) {
        main.flags |= kMainEncryptVersion;
        main.encryptVersion = pack.encryptVersion;
        if (options.encryptHeaders) main.flags |= kMainEncryptedHeaders;
    }
    if (pack.solid) main.flags |= kMainSolid;
    bool ok = writer.WriteMainHeader(main);
    if (options.encryptHeaders) writer.EncryptHeaders(pack.password);
    if (!ok || front.comment.empty()) return ok;
    if (!options.encryptHeaders)
        return writer.WriteComment(front.comment.data(), front.comment.size(), front.commentUtf16);
    EntrySpec spec;
    InitEntrySpec(spec);
    spec.type = kBlockSub;
    spec.name = "CMT";
    spec.unpackedSize = front.comment.size();
    spec.crc = Crc32Of(front.comment.data(), front.comment.size());
    spec.attributes = front.commentUtf16 ? kCommentUtf16 : 0;
    return AddEncryptedEntry(writer, spec, front.comment.data(), front.comment.size(), pack.password,
                             pack.encryptVersion);
}

struct AddCounts {
    uint64_t files = 0, folders = 0, bytes = 0;
};

// Stores every item in order, packed ahead on the threads where it can be; false
// after a failure that ends the run (reported, or a write error for the caller to
// name).
bool StoreItems(ArchiveWriter& writer, const KezOptions& options, const std::vector<InputItem>& items, PackState pack,
                AddCounts& counts) {
    // The run's own coders (for solid runs and files too large to hold) are made
    // when first needed; each packing thread makes its own.
    Coders ownCoders;
    const PackState base = pack;
    bool compress = options.method != 0 || options.ppm;
    ExtrasSettings extras = {options.storeSecurity, options.storeStreams,
                             options.encryptHeaders ? pack.password : nullptr, pack.encryptVersion};
    g_addTotal = 0;
    g_addDone = 0;
    for (const InputItem& item : items)
        if (!item.found.isDirectory) g_addTotal += item.found.size;

    // Files of a non-solid archive are packed by the threads, each with coders of its
    // own and from the same starting state, so the bytes do not depend on which
    // thread packed what. Files are taken ahead of the writing within a memory budget;
    // the count bound is wide, so that threads go on with small files while a
    // large one is still being packed at the front.
    bool pooled = compress && !pack.solid;
    int threads = options.threads > 0 ? options.threads : DefaultThreadCount();
    std::vector<Coders> threadCoders(pooled ? threads : 0);
    std::vector<PackState> threadPacks(threadCoders.size(), base);
    std::vector<HeldEntry> held(items.size());
    OrderedPool pool(threads, 4096, (uint64_t)(threads + 1) * (32u << 20));
    if (pooled) {
        BuildCrcTable();
        g_packPool = &pool;
        const std::atomic<bool>* cancel = &pool.CancelFlag();
        pool.Start(
            items.size(), [&](size_t i) { return PackedAhead(items[i]); },
            [&](size_t i) { return items[i].found.size; },
            [&, cancel](size_t i, int worker) {
                Coders& coders = threadCoders[(size_t)worker];
                if (!coders.made) threadPacks[(size_t)worker] = MakeCoders(options, base, coders);
                PackHeld(items[i], threadPacks[(size_t)worker], held[i], cancel);
            });
    }
    // A solid LZ run is cut into units packed on the threads as well; a solid PPM
    // run (-mc) goes on with one model, packed here in order.
    std::unique_ptr<SolidPacker> solidPacker;
    if (compress && pack.solid && !options.ppm) {
        std::vector<SolidFile> solidFiles;
        for (const InputItem& item : items)
            solidFiles.push_back(SolidFile{item.found.name.c_str(), WideNameOf(item), Packable(item) ? item.found.size : 0});
        solidPacker.reset(new SolidPacker(options.method, threads, solidFiles, &g_addDone));
        g_packPool = &solidPacker->Pool();
        solidPacker->Start();
    }
    bool ok = true;
    for (size_t i = 0; i < items.size() && ok; i++) {
        const InputItem& item = items[i];
        CheckBreak();
        PaneInfo("Adding %s", item.archiveName.c_str());  // shown with the system's separators
        uint64_t before = writer.Position();
        bool added = true;
        if (pooled && PackedAhead(item)) {
            pool.Wait(i, 250, IdleWhilePacking);
            ok = StoreItem(writer, item, pack, &held[i], nullptr, 0, &added);
            std::vector<uint8_t>().swap(held[i].data);
        } else if (solidPacker && Packable(item)) {
            ok = StoreItem(writer, item, pack, nullptr, solidPacker.get(), i, &added);
        } else {
            // Folders and empty files need none.
            if (compress && Packable(item) && !ownCoders.made) pack = MakeCoders(options, pack, ownCoders);
            ok = StoreItem(writer, item, pack, nullptr, nullptr, 0, &added);
        }
        pool.Release(i);
        // Only after an entry that was written: they belong to the one before them.
        if (ok && writer.Position() != before)
            ok = WriteFileExtras(writer, item.found.name.c_str(), WideNameOf(item), extras);
        if (!added) continue;
        if (item.found.isDirectory)
            counts.folders++;
        else {
            counts.files++;
            counts.bytes += item.found.size;
        }
    }
    pool.Stop();
    if (solidPacker) solidPacker->Pool().Stop();
    g_packPool = nullptr;
    return ok;
}

}  // namespace

int RunAdd(const KezOptions& options) {
    std::string target = options.archive;
    std::string temporary = target + ".kez-tmp";
    ShowNameAs(temporary, target);
    if (options.olderVolumeNames && options.volumeSize == 0)
        return Fail(kExitUsage, "-vo names volumes: it needs -v<SIZE>");
    if (!MayReplace(target)) return g_session.exitCode;
    ArchiveFront front;
    if (!ReadArchiveFront(options, front)) return g_session.exitCode;
    // The installer reads sub-blocks with the password of encrypted headers only:
    // with -p alone they would have to be stored in the clear.
    if ((options.storeSecurity || options.storeStreams) && options.encrypt && !options.encryptHeaders)
        return Fail(kExitUsage,
                    "-sec and -streams with a password need -hp: security descriptors and streams are encrypted "
                    "with the headers");
    FileCollector collector({target, temporary});
    for (const std::string& arg : options.files)
        if (!collector.AddArgument(arg, options.excludeBasePath)) return Fail(kExitOpenError);
    std::vector<std::string> names;
    for (const InputItem& item : collector.Items()) names.push_back(item.archiveName);
    WarnAboutWindowsNames(names);
    if (!front.scriptBytes.empty()) CheckShortcuts(options.commentFile, front.scriptBytes, names);

    // A missing output folder is made; the temporary name is never shown.
    std::string folder = FolderOf(target);
    if (!folder.empty()) CreateDirectoriesAlong(folder.c_str(), nullptr, false);
    DiskFile out;
    if (!out.Create(temporary.c_str(), nullptr))
        return Fail(kExitCreateError, "Cannot create %s: %s", target.c_str(),
                    SystemReason(GetLastSystemError()).c_str());
    ArchiveWriter writer(&out);
    if (!front.stub.empty()) writer.WriteRaw(front.stub.data(), front.stub.size());
    if (!front.messages.empty()) writer.WriteRaw(front.messages.data(), front.messages.size());
    writer.WriteSignature();
    bool compress = options.method != 0 || options.ppm;
    PackState pack = {nullptr, options.method, options.solid && compress, false, nullptr, 36, nullptr,
                      nullptr, nullptr};
    if (options.encrypt) {
        // Without a random source no salt can be made: refuse before writing anything.
        uint8_t probe[8];
        if (!MakeSalt(probe)) {
            out.CloseAndDelete();
            return Fail(kExitFatal, "No random bytes from the system: cannot encrypt %s", target.c_str());
        }
        pack.password = options.password.c_str();
        pack.encryptVersion = (uint8_t)options.encryptVersion;
    }
    AddCounts counts;
    bool ok = WriteArchiveHead(writer, options, front, pack) &&
              StoreItems(writer, options, collector.Items(), pack, counts) && writer.WriteEndBlock(0, 0, 0);
    if (!ok) {
        if (g_session.exitCode == 0) Fail(kExitFatal, "Cannot write the archive %s", target.c_str());
        out.CloseAndDelete();
        return g_session.exitCode;
    }
    out.Close();
    if (options.volumeSize != 0) return WriteVolumes(options, temporary, target, front.checksumOffset);
    if (!SealInstallerChecksum(temporary, front.checksumOffset)) {
        DeleteByName(temporary.c_str(), nullptr);
        return Fail(kExitWriteError, "Write error in the file %s", target.c_str());
    }
    if (!MoveReplacing(temporary, target)) {
        DeleteByName(temporary.c_str(), nullptr);
        return FailId(kExitCreateError, kMsgCannotCreate, target.c_str());
    }
    FoundFile written;
    uint64_t archiveSize = FindSingle(target.c_str(), &written) ? written.size : 0;
    PaneInfo("%s: %llu %s, %llu %s; %llu bytes%s (%llu bytes unpacked)", target.c_str(),
             (unsigned long long)counts.files, counts.files == 1 ? "file" : "files", (unsigned long long)counts.folders,
             counts.folders == 1 ? "folder" : "folders", (unsigned long long)archiveSize,
             options.sfx ? " as an installer" : "", (unsigned long long)counts.bytes);
    return g_session.exitCode;
}
