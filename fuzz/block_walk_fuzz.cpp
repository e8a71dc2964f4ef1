// One archive walked twice: block by block as kez l lists it (read a header, step
// to the next block) and through the extraction driver as kez t and the installer
// run it. Both must visit the same blocks: extraction may stop earlier (an end mark,
// a cancelled prompt), never read a block the listing did not, nor read one where
// the listing saw none. Data hidden in a block of any type is stepped over alike.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/extract_driver.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "crypt/crc32.h"
#include "support/test_ui.h"
#include "unpack/unpack_io.h"

namespace {

const int kMaxBlocks = 4096;

// A fatal end of a test run is a finding: stop so that libFuzzer keeps the input.
void FatalIsFinding() {
    fprintf(stderr, "fatal end of the test run\n");
    abort();
}

// The listing's walk (kez l): every block's start, up to the end block.
std::vector<int64_t> ListingWalk(const std::string& path) {
    std::vector<int64_t> starts;
    ArchiveReader reader;
    if (!reader.Open(path.c_str(), nullptr, false, false)) return starts;
    if (!reader.CheckArchive(true) || !reader.IsOpen()) return starts;
    while ((int)starts.size() < kMaxBlocks && reader.IsOpen() && ReadNextHeader(reader) != 0) {
        starts.push_back(reader.blockStart);
        if (reader.currentType == kBlockEnd) break;
        reader.SkipToNextBlock();
    }
    return starts;
}

// The extraction's walk: the driver's own loop, testing without writing.
std::vector<int64_t> ExtractionWalk(const std::string& path, bool* stoppedEarly) {
    std::vector<int64_t> starts;
    ExtractOptions options;
    options.command = 'T';
    snprintf(options.archiveName, sizeof(options.archiveName), "%s", path.c_str());
    snprintf(options.password, sizeof(options.password), "pw");
    ExtractContext* context = new ExtractContext();
    context->io.commandLetter = 'T';
    snprintf(context->password, sizeof(context->password), "pw");
    {
        ArchiveReader reader(&options);
        if (reader.Open(path.c_str(), nullptr, false, false) && reader.CheckArchive(true) && reader.IsOpen()) {
            while ((int)starts.size() < kMaxBlocks) {
                int size = ReadNextHeader(reader);
                if (size != 0) starts.push_back(reader.blockStart);
                if (!ProcessBlock(*context, options, reader, size)) break;
            }
        }
        *stoppedEarly = context->stopAtNextFile || context->io.volumeFailed || g_testUi.passwordAsked > 0 ||
                        !reader.IsOpen();
    }
    delete context;
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = "/tmp/kez_block_walk_fuzz_" + std::to_string(getpid()) + ".kez";
    static bool tableBuilt = false;
    if (!tableBuilt) {
        BuildCrcTable();
        tableBuilt = true;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    ResetTestState();
    ResetUiCheck();
    g_testUi.password = "pw";
    std::vector<int64_t> listed = ListingWalk(path);

    ResetTestState();
    ResetUiCheck();
    g_testUi.password = "pw";
    g_testUi.onFatal = FatalIsFinding;
    bool stoppedEarly = false;
    std::vector<int64_t> extracted = ExtractionWalk(path, &stoppedEarly);
    g_testUi.onFatal = nullptr;

    // The listing may go on where extraction stopped; before that, block for block.
    bool prefix = extracted.size() <= listed.size();
    for (size_t i = 0; prefix && i < extracted.size(); i++) prefix = extracted[i] == listed[i];
    if (!prefix || (!stoppedEarly && extracted.size() < listed.size() && extracted.size() < (size_t)kMaxBlocks)) {
        fprintf(stderr, "walks differ: listing %zu blocks, extraction %zu\n", listed.size(), extracted.size());
        for (size_t i = 0; i < listed.size() || i < extracted.size(); i++)
            fprintf(stderr, "  %3zu  %12lld  %12lld\n", i, i < listed.size() ? (long long)listed[i] : -1LL,
                    i < extracted.size() ? (long long)extracted[i] : -1LL);
        abort();
    }
    return 0;
}
