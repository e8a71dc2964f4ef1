// The stub's LoadLocalText: English texts from the module's string table,
// translated through the message block. Replaces the compiled-in table of
// src/ui/local_text.cpp in the stub.
#include <windows.h>

#include "base/ui_seam.h"
#include "ui/message_table.h"

const char* LoadLocalText(int id) {
    char* out = NextLocalTextBuffer();
    out[0] = 0;
    if (LoadStringA(GetModuleHandleA(nullptr), id, out, 256) <= 0) out[0] = 0;
    out[255] = 0;
    TranslateText(&g_messageTable, kTextStringTable, nullptr, out, out, 256);
    return out;
}
