// The archive reader on arbitrary bytes after a signature: main header, block
// headers of every type, names in all three forms, extended times, encrypted
// headers (with a known password), the comment and sub-block data. It must never
// touch memory outside its buffers nor loop without end.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "support/test_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetTestState();
    g_testUi.password = "pw";

    // The compact Unicode form straight from the input.
    if (size > 2) {
        char narrow[1024] = {0};
        size_t n = size < 1023 ? size : 1023;
        memcpy(narrow, data, n);
        WideChar wide[1024];
        DecodeUnicodeName(narrow, data + 1, size - 1, wide, 1 + data[0] % 1024);
    }

    static std::string path = "/tmp/kez_archive_fuzz_" + std::to_string(getpid()) + ".kez";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    uint8_t signature[kSignatureSize];
    CopySignature(signature);
    // Inputs that do not start like a signature get one in front; the others (a
    // stub, whole archives) go through the search as they are.
    if (size == 0 || data[0] != signature[0]) fwrite(signature, 1, sizeof(signature), f);
    fwrite(data, 1, size, f);
    fclose(f);

    ArchiveReader reader;
    if (!reader.Open(path.c_str(), nullptr, false, false)) return 0;
    if (!reader.CheckArchive(true) || !reader.IsOpen()) return 0;
    ByteBuffer comment;
    ReadArchiveComment(reader, comment);
    for (int blocks = 0; blocks < 4096 && reader.IsOpen(); blocks++) {
        if (ReadNextHeader(reader) == 0) break;
        if (reader.currentType == kBlockFile) ConvertHostAttributes(reader);
        // Sub-block data of modest stated size is unpacked too (a larger size would
        // only measure the allocator).
        if (reader.currentType == kBlockSub && reader.subBlock.unpSizeLow <= (1u << 20)) {
            ByteBuffer out;
            UnpackSubBlock(reader, &out, nullptr);
        }
        if (reader.IsOpen()) reader.SkipToNextBlock();
    }
    return 0;
}
