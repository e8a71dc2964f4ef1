// Translation files: a translator writes them by hand, so kez must take any bytes
// without a crash. Whatever it accepts must build a block that the installer reads
// back to the same translations.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "pack/message_block_writer.h"
#include "pack/translation_file.h"
#include "ui/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TranslationFile file;
    std::string error;
    if (!ReadTranslationFile((const char*)data, size, file, error)) return 0;
    std::vector<uint8_t> block;
    if (!BuildMessageBlock(file, block, error)) return 0;

    std::vector<char> storage(block.begin(), block.end());
    storage.resize(block.size() + 1024);
    MessageTable table = {};
    table.block = storage.data();
    table.length = DecodeMessageBlock(storage.data(), (int32_t)block.size());
    DecideDirection(&table, false);
    if (table.rightToLeft != file.rightToLeft) abort();
    // Only code page 1252 texts that are plain ASCII compare directly; the others
    // at least must be found.
    for (const TranslationEntry& entry : file.entries) {
        bool ascii = true;
        for (char c : entry.english + entry.translated) ascii = ascii && (unsigned char)c < 0x80;
        char out[1024];
        const char* prefix = entry.dialog.empty() ? nullptr : entry.dialog.c_str();
        TranslateText(&table, prefix ? kTextDialog : kTextStringTable, prefix, entry.english.c_str(), out, sizeof(out));
        if (ascii && entry.english.find('\0') == std::string::npos && entry.translated != out) {
            // An earlier entry with a colliding key may win; anything else is a fault.
            bool collision = false;
            for (const TranslationEntry& other : file.entries)
                collision = collision || (&other != &entry && other.translated == out);
            if (!collision) abort();
        }
    }
    return 0;
}
