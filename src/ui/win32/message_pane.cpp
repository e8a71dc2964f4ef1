// The start dialog's message pane (the run's log) and the progress bar.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <stdarg.h>

#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "ui/pane_batch.h"
#include "ui/progress_percent.h"
#include "ui/pump_gate.h"
#include "ui/run_log.h"
#include "ui/win32/html_view.h"
#include "ui/win32/resources/resource_ids.h"
#include "ui/win32/start_dialog.h"

namespace {
const COLORREF kErrorColour = RGB(160, 0, 0);

PumpGate g_pumpGate;
uint32_t g_shownPercent = 0xFFFFFFFFu;

HWND Pane(HWND dialog) { return GetDlgItem(dialog, IDC_START_PANE); }

// The pane keeps its last lines only: every line costs the edit control some
// kilobytes, 700 MB for 100,000 files. The oldest half goes once it is full, or
// all but the limit's worth when lines stored in a silent run came in one batch.
const LPARAM kPaneLineLimit = 2000;

void TrimOldLines(HWND pane) {
    LRESULT lines = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
    if (lines <= kPaneLineLimit) return;
    LRESULT first = lines - kPaneLineLimit;
    if (first < kPaneLineLimit / 2) first = kPaneLineLimit / 2;
    LRESULT cut = SendMessageA(pane, EM_LINEINDEX, first, 0);
    SendMessageA(pane, EM_SETSEL, 0, cut);
    SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "");
}

// Inserts text at the end of the pane: an error line in bold dark red, anything
// else (one line or a batch of them) in the ordinary format.
void InsertAtEnd(HWND pane, bool isError, const char* text) {
    TrimOldLines(pane);
    SendMessageA(pane, EM_SETSEL, 100000000, 100000000);
    CHARFORMATA format;
    memset(&format, 0, sizeof(format));
    format.cbSize = sizeof(format);
    SendMessageA(pane, EM_GETCHARFORMAT, 0, (LPARAM)&format);
    format.dwMask = CFM_BOLD;
    if (isError) {
        format.dwEffects &= ~CFE_AUTOCOLOR;
        format.dwEffects |= CFE_BOLD;
        format.crTextColor = kErrorColour;
        format.dwMask |= CFM_COLOR;
    }
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM)text);
    if (!isError) return;
    SendMessageA(pane, EM_SETSEL, 100000000, 100000000);
    format.dwEffects |= CFE_AUTOCOLOR;
    format.dwEffects &= ~CFE_BOLD;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "\r\n");
}

void InsertBatch(void*, const char* text) {
    HWND dialog = (HWND)g_session.startDialog;
    if (dialog != nullptr) InsertAtEnd(Pane(dialog), false, text);
}

PaneBatch g_batch(InsertBatch, nullptr);

bool DialogShown() {
    HWND dialog = (HWND)g_session.startDialog;
    return dialog != nullptr && IsWindowVisible(dialog) != FALSE;
}

}  // namespace

void FlushPane() { g_batch.flush(); }

void AppendPaneLine(bool isError, const char* text) {
    HWND dialog = (HWND)g_session.startDialog;
    if (dialog == nullptr) return;
    // The pane's handle only where it is used: under Wine each look-up by id is a
    // server round trip, and an ordinary line only joins the batch.
    if (!g_session.paneInUse) {
        HWND pane = Pane(dialog);
        // The first line replaces the notes by the log.
        if (g_session.startView != nullptr) g_session.startView->CloseView();
        ShowWindow(pane, SW_SHOW);
        SetWindowTextA(pane, "");
        g_session.paneInUse = true;
    }
    if (!isError) {
        g_batch.addLine(text, GetTickCount(), DialogShown());
        return;
    }
    g_batch.flush();
    InsertAtEnd(Pane(dialog), true, text);
}

void PaneInfo(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    wvsprintfA(text, format, args);
    va_end(args);
    LogPaneLine(false, text);
    AppendPaneLine(false, text);
}

void PaneErrorV(const char* format, va_list args) {
    if (format == nullptr) {
        g_session.errorCount++;
        return;
    }
    if (*format == 0) return;
    char text[1024];
    wvsprintfA(text, format, args);
    LogPaneLine(true, text);
    AppendPaneLine(true, text);
    g_session.errorCount++;
}

void PaneError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PaneErrorV(format, args);
    va_end(args);
}

bool ShowEntryNotice(const char* entryName, bool skipping) {
    PaneInfo(LoadLocalText(skipping ? kMsgSkipping : kMsgExtracting), entryName);
    PumpOneMessage();
    return g_session.runState == kRunning;
}

void ShowProgress(uint64_t totalBytes, uint64_t doneBytes) {
    HWND dialog = (HWND)g_session.startDialog;
    uint32_t percent = ProgressPercent((uint32_t)doneBytes, (uint32_t)totalBytes);
    // Called for every read: the bar is told only when its position changes.
    if (dialog != nullptr && percent != g_shownPercent) {
        SendDlgItemMessageA(dialog, IDC_START_PROGRESS, PBM_SETPOS, percent, 0);
        g_shownPercent = percent;
    }
    PumpOneMessage();
}

void PumpOneMessage() {
    if (!g_pumpGate.open(GetTickCount())) return;
    g_batch.flushIfDue(GetTickCount(), DialogShown());
    // Everything that waits, not one message: between two looks the painting and
    // input of several milliseconds may have gathered.
    MSG msg;
    for (int i = 0; i < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); i++) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
