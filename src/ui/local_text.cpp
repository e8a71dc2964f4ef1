// LoadLocalText for programs without the stub's string table (the kez tool, the
// tests): English texts compiled in. The stub defines its own LoadLocalText over
// its string table resource, so keep this file to this one function: the linker
// then leaves it out of the stub.
#include <string.h>

#include "base/ui_seam.h"
#include "ui/message_strings.h"
#include "ui/message_table.h"

const char* LoadLocalText(int id) {
    char* out = NextLocalTextBuffer();
    const char* text = EnglishText(id);
    if (text == nullptr) text = "";
    strncpy(out, text, 255);
    out[255] = 0;
    TranslateText(&g_messageTable, kTextStringTable, nullptr, out, out, 256);
    return out;
}
