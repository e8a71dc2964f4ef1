#include "ui/win32/html_view.h"

#include <stdlib.h>
#include <string.h>

// Tags dropped, line breaks kept, runs of white space folded.
static void HtmlToPlain(const char* text, char* out, size_t outSize) {
    size_t n = 0;
    const char* p = text;
    while (*p != 0 && n + 3 < outSize) {
        if (*p == '<') {
            if (_strnicmp(p, "<br>", 4) == 0 || _strnicmp(p, "</p>", 4) == 0) {
                out[n++] = '\r';
                out[n++] = '\n';
            }
            const char* close = strchr(p, '>');
            if (close == nullptr) break;
            p = close + 1;
            continue;
        }
        char c = (*p == '\r' || *p == '\n' || *p == '\t') ? ' ' : *p;
        if (c == ' ' && (n == 0 || out[n - 1] == ' ' || out[n - 1] == '\n')) {
            p++;
            continue;
        }
        out[n++] = c;
        p++;
    }
    out[n] = 0;
}

void HtmlView::Show(HINSTANCE, HWND host, const char* text) {
    size_t size = strlen(text) + 256;
    char* plain = (char*)malloc(size);
    if (plain == nullptr) return;
    HtmlToPlain(text, plain, size);
    SetWindowTextA(host, plain);
    free(plain);
    ShowWindow(host, SW_SHOW);
}

void HtmlView::CloseView() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}
