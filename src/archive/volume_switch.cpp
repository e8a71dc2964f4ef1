/*
 * Moves a reader from one volume of a split archive to the next. The next name is tried first in
 * the scheme that the main header's flag selects, then in the older scheme, and then by asking the
 * user. Once the new volume is open and checked, the switch reads either its first block or the
 * split entry's continuation, and resets the stream's counters for the new piece. The previous
 * name and offset are kept so that a failed switch can reopen the old volume where it was.
 */
#include "archive/volume_switch.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "archive/volume_names.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/ui_seam.h"
#include "platform/path_names.h"
#include "unpack/unpack_io.h"

namespace {

// Copies at most 1023 bytes and terminates the copy, so a longer name is cut short rather than
// running past the 1024-byte buffers.
void CopyName(char* out, const char* in) {
    size_t n = strlen(in);
    if (n > 1023) n = 1023;
    memcpy(out, in, n);
    out[n] = 0;
}

}  // namespace

bool SwitchVolume(ArchiveReader& reader, UnpackIo* stream) {
    uint32_t type = reader.currentType;
    const EntryHead& interrupted = type == kBlockSub ? reader.subBlock : reader.entry;
    // Only a file or sub-block carrying kEntryToNext is split; at an end block the next volume's
    // first header is read instead.
    bool split = (type == kBlockFile || type == kBlockSub) && (interrupted.flags & kEntryToNext) != 0;
    // packedCrc holds the running CRC complemented, so ~ gives the final value to compare; entries
    // before version 20 and a stored 0xFFFFFFFF are not compared.
    if (stream != nullptr && split && interrupted.unpackVersion >= 20 && interrupted.fileCrc != 0xFFFFFFFFu &&
        interrupted.fileCrc != ~stream->packedCrc)
        ReportErrorId(kMsgPackedCrcFailed, interrupted.name);

    // Taken before Close because both are needed to reopen the previous volume when no next one
    // can be opened.
    int64_t position = reader.Tell();
    char previous[1024];
    CopyName(previous, reader.Name());
    bool olderScheme = (reader.mainHead.flags & kMainNumberedVolumes) == 0;
    reader.Close();

    char next[1024];
    CopyName(next, previous);
    // Without a number in the file name the part-number scheme has no candidate:
    // the older names are the only ones left.
    if (!olderScheme && !StepVolumeName(next, false)) {
        CopyName(next, previous);
        olderScheme = true;
    }
    if (olderScheme) StepVolumeName(next, true);
    bool opened = reader.Open(next, nullptr, false, false);
    // Records whether the older scheme's name was already tried, so the fallback below runs at
    // most once before the user is asked.
    bool olderTried = olderScheme;
    while (!opened) {
        if (!olderTried) {
            olderTried = true;
            char older[1024];
            CopyName(older, previous);
            if (StepVolumeName(older, true) && reader.Open(older, nullptr, false, false)) {
                CopyName(next, older);
                opened = true;
                break;
            }
        }
        // Cancel (0) leaves opened false; an empty name is not opened, and the loop asks again.
        if (AskNextVolume(next) == 0) break;
        // Terminated in case the prompt filled the whole buffer.
        next[1023] = 0;
        opened = next[0] != 0 && reader.Open(next, nullptr, false, false);
    }
    if (!opened) {
        ReportErrorId(kMsgVolumeAbsent);
        // The old volume is put back at its old offset, so the caller's reader is where it was
        // before the attempt.
        if (reader.Open(previous, nullptr, false, false)) reader.SeekOrFail(position, kSeekBegin);
        return false;
    }

    reader.CheckVolume(true);
    // Encrypted headers that fail to decrypt (wrong password, damage) close the
    // volume; the header reader has reported it and nothing can be read on.
    if (!reader.IsOpen()) return false;
    PaneInfo(LoadLocalText(kMsgExtractingFrom), NamePart(reader.Name()));

    // For a split entry FindBlock looks for the next block of the same type, the continuation; a
    // size of 0 means nothing usable was found.
    int size = split ? reader.FindBlock(type) : ReadNextHeader(reader);
    if (!reader.IsOpen()) return false;
    bool found = size != 0 && (!split || reader.currentType == type);
    if (found && reader.currentType == kBlockFile) {
        ConvertHostAttributes(reader);
        // The continuation's packed data ends at nextBlock: with nextBlock 5000 and fullPackSize
        // 1200 the seek goes to 3800.
        reader.SeekOrFail(reader.nextBlock - (int64_t)reader.entry.fullPackSize, kSeekBegin);
    }

    if (stream != nullptr) {
        const EntryHead& continuation = type == kBlockSub ? reader.subBlock : reader.entry;
        if (type == kBlockEnd || !found) {
            // No continuation in this volume: the entry ends short and its CRC
            // test reports it.
            stream->continueInNextVolume = false;
            stream->packedLeft = 0;
        } else {
            stream->continueInNextVolume = (continuation.flags & kEntryToNext) != 0;
            stream->packedLeft = continuation.fullPackSize;
        }
        // The packed CRC is kept only while the entry runs on into yet another volume; it restarts
        // at 0xFFFFFFFF for this piece.
        stream->packedCrcOn = stream->continueInNextVolume;
        stream->progressTotal = (uint64_t)reader.FileSize();
        stream->entryHeaderPosition = reader.blockStart;
        stream->packedRead = 0;
        stream->packedCrc = 0xFFFFFFFFu;
    }
    return true;
}

bool SwitchVolumeForStream(UnpackIo& stream, void* reader) {
    return SwitchVolume(*(ArchiveReader*)reader, &stream);
}
