/*
 * Translates the stub's dialogs through a message table and sets their layout direction.
 * LoadMessageTable reads the table from the module file and chooses the direction. Every dialog
 * procedure calls DialogHook for each message. It sets right-to-left layout on WM_SETFONT, which
 * comes before WM_INITDIALOG. On WM_INITDIALOG it calls LocalizeDialog, which translates the
 * caption and child texts and rescales the dialog and its children by percentages from the table.
 */
#include "ui/win32/localize.h"

#include <string.h>

#include "base/sfx_session.h"
#include "ui/win32/start_dialog.h"

void LoadMessageTable(MessageTable* table, const wchar_t* modulePath) {
    FILE* file = _wfopen(modulePath, L"rb");
    if (file != nullptr) {
        ReadMessageBlockFrom(table, file);
        fclose(file);
    }
    // Right-to-left is chosen when the module has a dialog resource named "RTL".
    DecideDirection(table, FindResourceA(nullptr, "RTL", RT_DIALOG) != nullptr);
}

void DialogHook(HWND window, UINT message, const char* dialogName) {
    if (message == WM_SETFONT) {
        if (g_messageTable.rightToLeft) {
            LONG style = GetWindowLongA(window, GWL_EXSTYLE);
            SetWindowLongA(window, GWL_EXSTYLE, style | 0x00400000 /* WS_EX_LAYOUTRTL */);
        }
    } else if (message == WM_INITDIALOG) {
        // A prompt over the start dialog: the pane first shows every line before it.
        if (window != (HWND)g_session.startDialog) FlushPane();
        LocalizeDialog(&g_messageTable, window, dialogName);
    }
}

void LocalizeDialog(const MessageTable* table, HWND window, const char* dialogName) {
    char text[1024];
    char scaleText[512];
    int horizontal, vertical;
    // An empty source text asks for the dialog's scale entry. Percentages of 100 in both
    // directions leave sizes unchanged.
    TranslateText(table, kTextDialog, dialogName, "", scaleText, sizeof(scaleText));
    ParseDialogScale(scaleText, &horizontal, &vertical);
    bool rescale = horizontal != 100 || vertical != 100;

    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    // dx and dy are the frame sizes: a window 300 pixels wide with a 292-pixel client area gives
    // dx = 9.
    int dx = (w.right - w.left + 1) - c.right;
    int dy = (w.bottom - w.top + 1) - c.bottom;
    if (rescale) {
        // Only the client area is scaled. At 120%, a 292-pixel client area becomes 350, plus dx.
        SetWindowPos(window, nullptr, 0, 0, c.right * horizontal / 100 + dx, c.bottom * vertical / 100 + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
        // Grown, it may reach past the screen's edge: moved back into the work area.
        SendMessageA(window, DM_REPOSITION, 0, 0);
    }

    GetWindowTextA(window, text, sizeof(text));
    TranslateText(table, kTextDialog, dialogName, text, text, sizeof(text));
    SetWindowTextA(window, text);

    dy -= GetSystemMetrics(SM_CYDLGFRAME);
    // A right-to-left dialog measures its children's x from its right edge, and they
    // moved with that edge when the dialog was resized above.
    bool mirrored = (GetWindowLongA(window, GWL_EXSTYLE) & 0x00400000 /* WS_EX_LAYOUTRTL */) != 0;
    RECT now = w;
    if (mirrored) GetWindowRect(window, &now);
    HWND first = GetWindow(window, GW_CHILD);
    HWND child = first;
    // Stops after 512 children, or when the sibling chain comes back to the first child.
    for (int i = 0; i < 512 && child != nullptr; i++) {
        if (GetWindowTextA(child, text, sizeof(text)) > 0) {
            TranslateText(table, kTextDialog, dialogName, text, text, sizeof(text));
            SetWindowTextA(child, text);
        }
        if (rescale) {
            RECT r;
            GetWindowRect(child, &r);
            // Offsets are taken from the dialog's old rectangle w, less the frame, then scaled.
            // For example, r.left - w.left = 24 with dx = 8 at 150% gives (24 - 4) * 1.5 = 30.
            int left = (mirrored ? now.right - r.right : r.left - w.left) - dx / 2;
            left = left * horizontal / 100;
            int top = (r.top - w.top - dy) * vertical / 100;
            int width = (r.right - r.left + 1) * horizontal / 100;
            int height = (r.bottom - r.top + 1) * vertical / 100;
            SetWindowPos(child, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOOWNERZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}
