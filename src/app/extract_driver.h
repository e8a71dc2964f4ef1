// The extraction run: walks the archive block by block, creates folders and output
// files, streams each entry through decryption and decoding, checks its CRC and
// restores its time and attributes. Outcome: the exit code, the pane, errorCount.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "app/folder_times.h"
#include "archive/extract_options.h"
#include "crypt/aes_decryptor.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

class ArchiveReader;

struct ExtractContext {
    ExtractContext();
    ~ExtractContext();
    ExtractContext(const ExtractContext&) = delete;
    ExtractContext& operator=(const ExtractContext&) = delete;

    UnpackIo io;
    LzDecoder decoder;
    AesDecryptor decryptor;
    char password[128];

    int32_t extractedCount;
    bool lastFileDone;
    bool stopAtNextFile;
    char lastOutputName[1024];
    WideChar lastOutputNameW[1024];
    size_t outputRootLength;  // the destination folder at the start of lastOutputName
    FolderTimes folderTimes;  // set at the end of the run
};

// Extracts the archive in the module into the current directory.
void RunExtraction(const char* modulePath, const WideChar* modulePathW);

// The same walk with caller-made options and context; the kez tool uses it for
// x and t (options.command 'T' tests without writing).
void ExtractFromArchive(ExtractContext& context, ExtractOptions& options, const char* archiveName,
                        const WideChar* archiveNameW = nullptr);

// One block already read by ReadNextHeader (size is its result); false ends the archive.
bool ProcessBlock(ExtractContext& context, ExtractOptions& options, ArchiveReader& reader, int size);
