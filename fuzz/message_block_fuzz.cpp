// The translation block: decoding and lookups over arbitrary bytes. The block
// comes from the installer file, which a translator edits by hand.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ui/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: output size for the lookups; second: how much of the rest is the
    // English text looked up, the remainder is the block.
    size_t outSize = 1 + data[0] % 64;
    size_t textLength = data[1] % 32;  // the top bit is read below
    data += 2;
    size -= 2;
    if (textLength > size) textLength = size;
    std::vector<char> english((const char*)data, (const char*)data + textLength);
    english.push_back(0);

    // As read from the file: the block and room for a last entry read past its end.
    // With the top bit of the second byte the block starts with the key of the
    // English text, so that the fuzzer reaches the matching entry.
    std::vector<char> block;
    if (data[-1] & 0x80) {
        char key[9];
        FormatTextKey(TextKey(kTextStringTable, nullptr, english.data()), key);
        block.assign(key, key + 8);
    }
    block.insert(block.end(), (const char*)data + textLength, (const char*)data + size);
    size_t raw = block.size();
    block.resize(raw + 1024, 'x');
    MessageTable table{};
    table.block = block.data();
    table.length = DecodeMessageBlock(block.data(), (int32_t)raw);

    std::vector<char> out(outSize + 16, '#');
    for (int kind = 0; kind < 3; kind++) {
        TranslateText(&table, kind, kind == 1 ? "STARTDLG" : nullptr, english.data(), out.data(), outSize);
        if (strlen(out.data()) >= outSize) __builtin_trap();
        for (size_t i = outSize; i < out.size(); i++)
            if (out[i] != '#') __builtin_trap();
    }
    // In place, as LoadLocalText does.
    std::vector<char> same(256, 0);
    memcpy(same.data(), english.data(), english.size() < 255 ? english.size() : 255);
    TranslateText(&table, 0, nullptr, same.data(), same.data(), same.size());
    int h, v;
    ParseDialogScale(out.data(), &h, &v);
    DecideDirection(&table, false);
    return 0;
}
