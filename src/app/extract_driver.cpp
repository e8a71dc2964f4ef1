#include "app/extract_driver.h"

#include <string.h>

#include <new>

#include "app/output_file.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive/sub_block_restore.h"
#include "archive/volume_switch.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "crypt/secure_wipe.h"
#include "platform/code_page_text.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/process.h"
#include "platform/wild_match.h"
#include "script/uninstall_record.h"

namespace {

void CopyName(char* out, const char* in) {
    strncpy(out, in, 1023);
    out[1023] = 0;
}

bool JoinName(char* out, const char* folder, const char* name) {
    size_t a = strlen(folder), b = strlen(name);
    if (a + b > 1023) return false;
    memcpy(out, folder, a);
    memcpy(out + a, name, b + 1);
    return true;
}

bool JoinWide(WideChar* out, const WideChar* folder, const WideChar* name) {
    size_t a = WideLength(folder), b = WideLength(name);
    if (a + b > 1023) return false;
    memcpy(out, folder, a * sizeof(WideChar));
    memcpy(out + a, name, (b + 1) * sizeof(WideChar));
    return true;
}

// The folder entry: create it, or make way for it when a file stands there.
void ExtractFolder(ExtractContext& context, const EntryHead& entry) {
    char* name = context.lastOutputName;
    WideChar* wide = context.lastOutputNameW;
    const WideChar* widePtr = wide[0] ? wide : nullptr;
    // A linked folder is not followed, neither on the path nor as the folder itself.
    bool linked = LinkOnPath(name, context.outputRootLength, true);
    bool created = !linked && CreateOneDirectory(name, widePtr, entry.attributes);
    if (!created && !linked) {
        uint32_t existing = GetAttributes(name, widePtr);
        if (existing != kInvalidAttributes && !IsDirectoryAttribute(existing)) {
            bool skipped = false;
            CreateOutputFile(nullptr, name, wide, entry.dosTime, entry.fullUnpSize, &skipped, context.outputRootLength);
            widePtr = wide[0] ? wide : nullptr;
        }
        size_t made = CreateDirectoriesAlong(name, widePtr, true);
        created = CreateOneDirectory(name, widePtr, entry.attributes);
        if (!created) RemoveDirectoriesAlong(name, widePtr, made);
    }
    if (created) {
        context.lastFileDone = true;
    } else if (!linked && IsDirectoryAttribute(GetAttributes(name, widePtr))) {
        SetAttributesByName(name, widePtr, entry.attributes);
        context.lastFileDone = true;
    } else {
        ReportErrorId(kMsgCannotCreateFolder, name);
        RecordExitCode(kExitCreateError);
    }
    if (context.lastFileDone) {
        context.extractedCount++;
        if (!context.folderTimes.keep(name, widePtr, entry.modified))
            SetTimesByName(name, &entry.modified, nullptr, nullptr, widePtr);
    }
}

// Output file of a file entry; false when none could be made (reported here
// unless the user chose to skip).
bool OpenOutput(ExtractContext& context, const EntryHead& entry, DiskFile& output) {
    char* name = context.lastOutputName;
    WideChar* wide = context.lastOutputNameW;
    bool skipped = false;
    if (CreateOutputFile(&output, name, wide, entry.dosTime, entry.fullUnpSize, &skipped, context.outputRootLength))
        return true;
    if (skipped) return false;
    ReportErrorId(kMsgCannotCreate, name);
    RecordExitCode(kExitCreateError);
    if (IsPlainFileName(name)) return false;
    ReportErrorId(kMsgBadOutputName, name);
    SanitizeFileName(name);
    const WideChar* widePtr = wide[0] ? wide : nullptr;
    size_t made = CreateDirectoriesAlong(name, widePtr, true);
    if (CreateOutputFile(&output, name, wide, entry.dosTime, entry.fullUnpSize, &skipped, context.outputRootLength))
        return true;
    RemoveDirectoriesAlong(name, widePtr, made);
    if (!skipped) ReportErrorId(kMsgCannotCreate, name);
    return false;
}

// The run goes on in the next volume; a missing one ends it with a warning.
bool MoveToNextVolume(ExtractContext& context, ArchiveReader& reader) {
    if (!SwitchVolume(reader, nullptr)) {
        RecordExitCode(kExitWarning);
        return false;
    }
    context.stopAtNextFile = false;
    return true;
}

}  // namespace

ExtractContext::ExtractContext()
    : decoder(io),
      extractedCount(0),
      lastFileDone(false),
      stopAtNextFile(false),
      outputRootLength(0) {
    memset(password, 0, sizeof(password));
    lastOutputName[0] = 0;
    lastOutputNameW[0] = 0;
}

ExtractContext::~ExtractContext() { SecureWipe(password, sizeof(password)); }

bool ProcessBlock(ExtractContext& context, ExtractOptions& options, ArchiveReader& reader, int size) {
    UnpackIo& io = context.io;
    if (size == 0) {
        // The volume ended inside a split entry: its continuation is read in the
        // next volume (and skipped, since it does not start there).
        if (!io.continueInNextVolume || !MoveToNextVolume(context, reader)) return false;
    }
    switch (reader.currentType) {
    case kBlockStop76:
    case kBlockStop79:
        context.stopAtNextFile = true;
        reader.SkipToNextBlock();
        return true;
    case kBlockSub:
        if (strcmp(reader.subBlock.name, "AV") == 0) context.stopAtNextFile = true;
        if (context.lastFileDone)
            ApplySubBlock(options, reader, context.lastOutputName,
                          context.lastOutputNameW[0] != 0 ? context.lastOutputNameW : nullptr);
        reader.SkipToNextBlock();
        return true;
    case kBlockEnd:
        if ((reader.endHead.flags & kEndNextVolume) == 0 || !MoveToNextVolume(context, reader)) return false;
        // The block the switch read is read again as the next one.
        reader.SeekOrFail(reader.blockStart, kSeekBegin);
        return true;
    case kBlockFile:
        break;
    default:
        reader.SkipToNextBlock();
        return true;
    }

    EntryHead& entry = reader.entry;
    context.lastFileDone = false;
    if (context.stopAtNextFile) return false;

    // Names: OEM to ANSI, the Unicode form when it converts to a usable narrow
    // name, then reduced to a path that stays inside the destination.
    OemToAnsi(entry.name, entry.name);
    char localName[1024];
    CopyName(localName, entry.name);
    WideChar localWide[1024];
    localWide[0] = 0;
    bool hasWide = (entry.flags & kEntryUnicodeName) != 0 && entry.wideName[0] != 0;
    if (hasWide) {
        SafeRelativePathW(entry.wideName, localWide);
        char converted[1024];
        if (WideToAnsi(localWide, converted, sizeof(converted)) && IsPlainFileName(converted))
            CopyName(localName, converted);
    }
    SafeRelativePath(localName, localName);

    if (IsVolumeLabel(entry)) {
        reader.SkipToNextBlock();
        return true;
    }
    // A name with nothing left after making it safe ("..", "x\\..\\") would name the
    // destination itself: such an entry is never extracted.
    bool selected = localName[0] != 0 && options.Selects(localName) &&
                    (entry.flags & kEntryOldVersion) == 0;

    ConvertHostAttributes(reader);
    io.continueInNextVolume = (entry.flags & kEntryToNext) != 0;
    io.volumeFailed = false;
    reader.Seek(reader.nextBlock - (int64_t)entry.fullPackSize, kSeekBegin);

    bool skipSolid = false;
    bool testOnly = options.command == 'T';
    bool dataProcessed = false;
    DiskFile output;
    if (selected || reader.solid) {
        if (!selected) skipSolid = true;
        if (!ShowEntryNotice(localName, skipSolid)) return false;
        bool encrypted = (entry.flags & kEntryEncrypted) != 0;
        if (encrypted && context.password[0] == 0 && !AskPassword(context.password, localName)) {
            PaneError(nullptr);
            PaneError(LoadLocalText(kMsgWrongPassword), localName);
            // A cancelled prompt is a user break, before "nothing extracted" (1) can
            // take the place of its code.
            if (g_session.runState != kRunning) RecordExitCode(kExitUserBreak);
            return false;
        }

        // A name too long for the destination is not cut short: cutting could name
        // another file, or one outside the destination.
        bool nameFits = JoinName(context.lastOutputName, options.destination, localName);
        if (!nameFits) CopyName(context.lastOutputName, localName);
        context.outputRootLength = nameFits ? strlen(options.destination) : 0;
        context.lastOutputNameW[0] = 0;
        if (hasWide && localWide[0] != 0) {
            WideChar destinationW[1024];
            if (options.destinationW[0] != 0)
                WideCopy(destinationW, options.destinationW);
            else if (!AnsiToWide(options.destination, destinationW, 1024))
                destinationW[0] = 0;
            if (!JoinWide(context.lastOutputNameW, destinationW, localWide)) context.lastOutputNameW[0] = 0;
        }

        bool write = !skipSolid && (entry.flags & kEntryFromPrevious) == 0;
        if (write && !nameFits) {
            SetLastSystemError(kErrorNameTooLong);
            ReportErrorId(kMsgCannotCreate, localName);
            RecordExitCode(kExitCreateError);
            write = false;
        }
        bool knownFormat = entry.unpackVersion == 29 || entry.unpackVersion == 36;
        if (!knownFormat && entry.method != '0') {
            ReportErrorId(kMsgUnknownMethod, localName);
            RecordExitCode(kExitWarning);
            write = false;
        }

        if (write && !testOnly && g_installNote != nullptr)
            g_installNote(localName, hasWide ? localWide : nullptr, IsDirectory(entry), false, 0);
        if (IsDirectory(entry)) {
            if (write) {
                if (testOnly)
                    context.extractedCount++;
                else
                    ExtractFolder(context, entry);
            }
            // A folder's data, if it has any, is stepped over as every other reader
            // of the archive does: it is never read as the next header.
            reader.SkipToNextBlock();
            return true;
        }

        if (write && !testOnly && !OpenOutput(context, entry, output)) write = false;
        if (!write && reader.solid && knownFormat) {
            skipSolid = true;
            write = true;
        }

        if (write) {
            if (!skipSolid) {
                if (!testOnly && output.IsCharDeviceOrPipe()) {
                    ReportErrorId(kMsgOutputIsDevice, context.lastOutputName);
                    ReportWriteFailure(context.lastOutputName);
                }
            }
            io.packedRead = 0;
            io.unpackedWritten = 0;
            io.unpackedCrc = 0xFFFFFFFFu;
            io.packedCrc = 0xFFFFFFFFu;
            io.packedCrcOn = io.continueInNextVolume;
            io.entryHeaderPosition = reader.blockStart;
            uint32_t version = encrypted ? entry.unpackVersion : 0;
            if (version != 0 && context.password[0] != 0 && version >= 29) {
                const uint8_t* salt = (entry.flags & kEntrySalt) ? entry.salt : nullptr;
                PrepareDecryptor(&context.decryptor, context.password, salt, version >= 36, false);
                io.setDecryption(AesDecryptInPlace, &context.decryptor);
            } else {
                io.setDecryption(nullptr, nullptr);
            }
            io.packedLeft = entry.fullPackSize;
            io.attach(&reader, testOnly ? nullptr : &output);
            io.setVolumeSwitch(SwitchVolumeForStream, &reader);
            io.testOnly = skipSolid || testOnly;
            io.skipUnpackedCrc = skipSolid;

            // The file only ever grows by the bytes written to it (no length set
            // beforehand), so an interrupted run never leaves one that looks whole.
            if ((entry.flags & kEntryFromPrevious) == 0) {
                if (entry.method == '0') {
                    io.copyStored(entry.fullUnpSize);
                } else {
                    context.decoder.expectedSize = entry.fullUnpSize;
                    context.decoder.decodeFile(entry.unpackVersion, (entry.flags & kEntrySolid) != 0);
                }
            }
            io.setDecryption(nullptr, nullptr);
            if (reader.IsOpen()) reader.SkipToNextBlock();
            dataProcessed = true;

            if (!skipSolid && io.volumeFailed) {
                // A missing volume is not damage: kMsgVolumeAbsent has been
                // reported, the unfinished file is deleted.
                RecordExitCode(kExitWarning);
            } else if (!skipSolid) {
                // Fewer bytes than the header states is damage even when the CRC
                // matches them: the file is not left at a size it never had.
                bool sizeKnown = (entry.flags & kEntryLargeSizes) != 0 || entry.unpSizeHigh != 0x7FFFFFFF;
                if (~io.unpackedCrc != entry.fileCrc) {
                    ReportErrorId(encrypted ? kMsgCrcFailedEncrypted : kMsgCrcFailed, localName);
                    RecordExitCode(kExitDamaged);
                } else if (sizeKnown && io.unpackedWritten != entry.fullUnpSize) {
                    ReportErrorId(kMsgHeaderCorrupt, localName);
                    RecordExitCode(kExitDamaged);
                } else {
                    // Counted once done: the closing line tells what was written.
                    context.extractedCount++;
                    context.lastFileDone = true;
                    if (!testOnly) {
                        output.SetTimes(&entry.modified, nullptr, nullptr);
                        output.Close();
                        output.SetAttributes(entry.attributes);
                        // By the name written, which a rename in the replace question may have changed.
                        if (g_installNote != nullptr)
                            g_installNote(context.lastOutputName + context.outputRootLength,
                                          context.outputRootLength == 0 ? context.lastOutputNameW : nullptr, false,
                                          true, entry.fullUnpSize);
                    }
                }
            }
        }
    }
    // A failed entry's output file, still open, is deleted when `output` ends.
    if (io.volumeFailed || !reader.IsOpen()) return false;
    if (!dataProcessed) reader.SkipToNextBlock();
    return true;
}

void ExtractFromArchive(ExtractContext& context, ExtractOptions& options, const char* archiveName,
                        const WideChar* archiveNameW) {
    ArchiveReader reader(&options);
    if (!reader.OpenOrReport(archiveName, archiveNameW)) {
        RecordExitCode(kExitOpenError);
        return;
    }
    if (!reader.CheckArchive(true)) {
        if (ExtensionEquals(archiveName, "kez")) RecordExitCode(kExitWarning);
        return;
    }
    if (!reader.IsOpen()) return;
    context.io.progressTotal = (uint64_t)reader.FileSize();
    if (options.password[0] != 0) {
        // Both buffers hold 128 bytes; a name copy (1023) would run past this one.
        memcpy(context.password, options.password, sizeof(context.password));
        context.password[sizeof(context.password) - 1] = 0;
    }
    context.io.continueInNextVolume = false;
    context.lastFileDone = false;
    context.stopAtNextFile = false;
    for (;;) {
        int size = ReadNextHeader(reader);
        if (!ProcessBlock(context, options, reader, size)) break;
    }
    context.folderTimes.apply();
}

void RunExtraction(const char* modulePath, const WideChar* modulePathW) {
    BuildCrcTable();
    ResetExitCode();
    ExtractOptions options;
    CopyName(options.archiveName, modulePath);
    ExtractContext* context = new (std::nothrow) ExtractContext();
    if (context == nullptr) ReportOutOfMemory();
    context->io.commandLetter = 'X';
    ExtractFromArchive(*context, options, modulePath, modulePathW);
    if (context->extractedCount == 0) {
        ReportErrorId(kMsgNothingExtracted);
        RecordExitCode(kExitWarning);
    }
    delete context;
}
