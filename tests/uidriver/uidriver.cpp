// uidriver: starts the installer and works its windows the way a user would, for
// the end-to-end tests (under Wine with a virtual display, or on Windows).
//
//   uidriver [--timeout SECONDS] run PROGRAM [ARG...] [-- COMMANDS]
//   uidriver [--timeout SECONDS] launch "WHOLE COMMAND LINE" [-- COMMANDS]
//
// COMMANDS are separated by ';' (or newlines on standard input when no "--" is
// given). Each one waits at most the timeout. Commands:
//   wait-dialog NAME     a visible dialog of the installer: STARTDLG, LICENSEDLG,
//                        REPLACEFILEDLG, RENAMEDLG, GETPASSWORD1, ASKNEXTVOL
//   wait-window CAPTION  a visible window of the installer with this caption (the
//                        system's open-file dialog) becomes the current dialog
//   set ID TEXT          sets the text of control ID of the current dialog (the
//                        driver's arguments are taken as UTF-16 and the text is set
//                        so, any script's characters included)
//   get ID               prints "text ID: ..." of a control
//   enabled ID           prints "enabled ID: 0|1"
//   wait-disabled ID     waits until control ID is disabled (Install while extracting)
//   wait-enabled ID      waits until control ID is enabled (another installer's Close)
//   wait-closed          waits until the current dialog has closed (after a click
//                        that ends it, so that the next wait-dialog finds a new one)
//   click ID             presses a button of the current dialog (refused when disabled)
//   wait-idle            waits until the installer has settled: a message box is up,
//                        the main button is enabled again, or the process ended
//   wait-msgbox          waits for a message box and prints "msgbox: CAPTION | TEXT"
//   answer ID            presses button ID (1 OK, 2 Cancel, 6 Yes, 7 No, 4 Retry) of the box
//   read-pane            prints the message pane (control 103) as "pane| LINE"
//   caption              prints "caption: ..." of the current dialog
//   rect                 prints "rect: WIDTH HEIGHT" of the current dialog's client area
//   winrect              prints "winrect: LEFT TOP RIGHT BOTTOM" of the dialog on the screen
//   ctlrect ID           the same for control ID ("ctlrect ID: ...")
//   exstyle              prints "exstyle: 0x..." (extended window style) of the dialog
//   screenshot PATH      saves the current dialog as a 24-bit BMP
//   screenshot-msgbox PATH   saves the message box that is up
//   finish               until the process ends: answers message boxes with their
//                        default button (printing "finish: answering ID") and
//                        presses the main button of the start dialog (Close); prints
//                        "shown: STARTDLG" if that dialog was ever seen visible
//   wait-auto            waits until the installer ends or raises a message box by
//                        itself (no button is pressed); prints "auto: exited" or
//                        "auto: message box"
//   quiet MS             checks that for MS milliseconds no message box appears and
//                        the process keeps running; prints "quiet" or what happened
//   sleep MS
//   elapsed              prints "elapsed: MS" since the installer was started
//   list                 prints every top-level window of the process
//   wait-exit            waits for the process to end and prints "exit: CODE"
// The driver's exit code is the installer's exit code once it has ended; on a
// failed command (timeout, missing control) it prints "uidriver: FAILED: ...",
// ends the installer and returns 250. An installer still running after the last
// command is ended too and 251 is returned.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring out(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], (int)out.size());
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

PROCESS_INFORMATION g_process;
HWND g_dialog = nullptr;
DWORD g_timeoutMs = 30000;
bool g_startSeenVisible = false;
DWORD g_startTick = 0;

[[noreturn]] void Fail(const std::string& what) {
    printf("uidriver: FAILED: %s\n", what.c_str());
    fflush(stdout);
    if (g_process.hProcess != nullptr && WaitForSingleObject(g_process.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(g_process.hProcess, 250);
    exit(250);
}

bool Exited() { return WaitForSingleObject(g_process.hProcess, 0) == WAIT_OBJECT_0; }

BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
    std::vector<HWND>* found = (std::vector<HWND>*)p;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == g_process.dwProcessId) found->push_back(w);
    return TRUE;
}

std::vector<HWND> TopWindows() {
    std::vector<HWND> found;
    EnumWindows(CollectWindow, (LPARAM)&found);
    return found;
}

std::string ClassOf(HWND w) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof(name));
    return name;
}

std::string TextOf(HWND w) {
    // WM_GETTEXT is marshalled between processes; size first, then the text.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "";
    std::vector<char> buffer(length + 2);
    DWORD_PTR got = 0;
    SendMessageTimeoutA(w, WM_GETTEXT, buffer.size(), (LPARAM)buffer.data(), SMTO_ABORTIFHUNG, 5000, &got);
    buffer.back() = 0;
    return buffer.data();
}

HWND Child(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool ChildIs(HWND dialog, int id, const char* className) {
    HWND c = Child(dialog, id);
    return c != nullptr && lstrcmpiA(ClassOf(c).c_str(), className) == 0;
}

// Which of the installer's dialogs a window is, told by its controls.
std::string DialogKind(HWND w) {
    if (ClassOf(w) != "#32770") return "";
    if (ChildIs(w, 104, "msctls_progress32") && ChildIs(w, 101, "ComboBox")) return "STARTDLG";
    if (Child(w, 108) != nullptr && Child(w, 113) != nullptr) return "REPLACEFILEDLG";
    if (ChildIs(w, 101, "Edit") && ChildIs(w, 102, "Button")) return "ASKNEXTVOL";
    if (ChildIs(w, 101, "Edit") && ChildIs(w, 102, "Edit")) return "RENAMEDLG";
    if (ChildIs(w, 101, "Edit") && ChildIs(w, 102, "Static")) {
        LONG style = GetWindowLongA(Child(w, 101), GWL_STYLE);
        return (style & ES_PASSWORD) ? "GETPASSWORD1" : "LICENSEDLG";
    }
    return "";
}

// A message box: a dialog-class window of the process that is none of ours.
HWND FindMessageBox() {
    for (HWND w : TopWindows())
        if (IsWindowVisible(w) && ClassOf(w) == "#32770" && DialogKind(w).empty()) return w;
    return nullptr;
}

HWND FindDialog(const std::string& kind, bool visible) {
    for (HWND w : TopWindows())
        if ((!visible || IsWindowVisible(w)) && DialogKind(w) == kind) return w;
    return nullptr;
}

void NoteVisibleStart() {
    if (FindDialog("STARTDLG", true) != nullptr) g_startSeenVisible = true;
}

// Polls until done() is true; fails after the timeout.
template <class Done>
void WaitFor(const char* what, Done done) {
    DWORD start = GetTickCount();
    for (;;) {
        NoteVisibleStart();
        if (done()) return;
        if (GetTickCount() - start > g_timeoutMs) Fail(std::string("timed out waiting for ") + what);
        Sleep(50);
    }
}

HWND NeedDialog() {
    if (g_dialog == nullptr || !IsWindow(g_dialog)) Fail("no current dialog (use wait-dialog)");
    return g_dialog;
}

HWND NeedControl(int id) {
    HWND c = Child(NeedDialog(), id);
    if (c == nullptr) Fail("no control " + std::to_string(id));
    return c;
}

void PressButton(HWND dialog, int id) {
    HWND button = Child(dialog, id);
    if (button == nullptr) Fail("no button " + std::to_string(id));
    if (!IsWindowEnabled(button)) Fail("button " + std::to_string(id) + " is disabled");
    // Posted, not sent: the installer may work for long inside the handler.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

std::string MessageBoxText(HWND box) {
    std::string text;
    for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (lstrcmpiA(ClassOf(c).c_str(), "Static") != 0) continue;
        std::string t = TextOf(c);
        if (t.empty()) continue;
        if (!text.empty()) text += " ";
        text += t;
    }
    return text;
}

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

void PrintMessageBox(HWND box) {
    printf("msgbox: %s | %s\n", TextOf(box).c_str(), OneLine(MessageBoxText(box)).c_str());
}

bool SaveBitmap(HDC dc, HBITMAP bitmap, int width, int height, const char* path) {
    BITMAPINFOHEADER info;
    memset(&info, 0, sizeof(info));
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels((size_t)stride * height);
    if (!GetDIBits(dc, bitmap, 0, height, pixels.data(), (BITMAPINFO*)&info, DIB_RGB_COLORS)) return false;
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof(file));
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return false;
    fwrite(&file, sizeof(file), 1, f);
    fwrite(&info, sizeof(info), 1, f);
    fwrite(pixels.data(), 1, pixels.size(), f);
    return fclose(f) == 0;
}

// The dialog as it is on the screen; PrintWindow when the screen copy fails.
void Screenshot(HWND w, const char* path) {
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT r;
    GetWindowRect(w, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BOOL ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    if (!ok) ok = PrintWindow(w, memory, 0);
    SelectObject(memory, old);
    if (!ok || !SaveBitmap(memory, bitmap, width, height, path)) Fail(std::string("cannot save ") + path);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    printf("screenshot: %s %dx%d\n", path, width, height);
}

// Settled: the process ended, a message box is up, or the start dialog answers
// and its main button is enabled, twice in a row.
void WaitIdle() {
    int stable = 0;
    WaitFor("the installer to settle", [&]() {
        if (Exited() || FindMessageBox() != nullptr) return true;
        HWND start = FindDialog("STARTDLG", true);
        DWORD_PTR result;
        bool calm = start != nullptr && IsWindowEnabled(Child(start, IDOK)) &&
                    SendMessageTimeoutA(start, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &result);
        stable = calm ? stable + 1 : 0;
        return stable >= 3;
    });
}

void Finish() {
    WaitFor("the installer to end", []() {
        if (Exited()) return true;
        if (HWND box = FindMessageBox()) {
            PrintMessageBox(box);
            // The box's default button: OK, or Yes/Retry for a question.
            DWORD_PTR def = 0;
            int id = IDOK;
            if (SendMessageTimeoutA(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &def) &&
                HIWORD(def) == DC_HASDEFID)
                id = LOWORD(def);
            printf("finish: answering %d\n", id);
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            Sleep(200);
            return false;
        }
        HWND start = FindDialog("STARTDLG", true);
        if (start != nullptr) g_startSeenVisible = true;
        if (start != nullptr && IsWindowEnabled(Child(start, IDOK))) {
            printf("finish: pressing \"%s\"\n", TextOf(Child(start, IDOK)).c_str());
            PostMessageA(start, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)Child(start, IDOK));
            Sleep(500);
        }
        return false;
    });
    if (g_startSeenVisible) printf("shown: STARTDLG\n");
}

void Quiet(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        NoteVisibleStart();
        if (Exited()) {
            printf("quiet: process ended\n");
            return;
        }
        if (HWND box = FindMessageBox()) {
            printf("quiet: message box appeared\n");
            PrintMessageBox(box);
            return;
        }
        Sleep(50);
    }
    printf("quiet\n");
}

void ListWindows() {
    for (HWND w : TopWindows())
        printf("window: %p class=%s visible=%d kind=%s caption=%s\n", (void*)w, ClassOf(w).c_str(),
               IsWindowVisible(w) ? 1 : 0, DialogKind(w).c_str(), TextOf(w).c_str());
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

int NumberArg(const std::string& s, const char* command) {
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 0);
    if (s.empty() || *end != 0) Fail(std::string(command) + ": expected a number, got '" + s + "'");
    return (int)v;
}

void RunCommand(const std::string& line) {
    std::string text = Trim(line);
    if (text.empty()) return;
    size_t space = text.find(' ');
    std::string name = text.substr(0, space);
    std::string rest = space == std::string::npos ? "" : Trim(text.substr(space + 1));
    fflush(stdout);

    if (name == "wait-dialog") {
        WaitFor(("dialog " + rest).c_str(), [&]() { return (g_dialog = FindDialog(rest, true)) != nullptr; });
        printf("dialog: %s\n", rest.c_str());
    } else if (name == "wait-window") {
        WaitFor(("window " + rest).c_str(), [&]() {
            for (HWND w : TopWindows())
                if (IsWindowVisible(w) && TextOf(w) == rest) return (g_dialog = w) != nullptr;
            return false;
        });
        printf("window: %s\n", rest.c_str());
    } else if (name == "set" || name == "get" || name == "enabled" || name == "click") {
        size_t sp = rest.find(' ');
        int id = NumberArg(rest.substr(0, sp), name.c_str());
        if (name == "set") {
            std::string value = sp == std::string::npos ? "" : rest.substr(sp + 1);
            DWORD_PTR r;
            std::wstring wide = Wide(value);
            SendMessageTimeoutW(NeedControl(id), WM_SETTEXT, 0, (LPARAM)wide.c_str(), SMTO_ABORTIFHUNG, 5000, &r);
        } else if (name == "get") {
            printf("text %d: %s\n", id, OneLine(TextOf(NeedControl(id))).c_str());
        } else if (name == "enabled") {
            printf("enabled %d: %d\n", id, IsWindowEnabled(NeedControl(id)) ? 1 : 0);
        } else {
            PressButton(NeedDialog(), id);
        }
    } else if (name == "wait-disabled") {
        int id = NumberArg(rest, "wait-disabled");
        HWND control = NeedControl(id);
        WaitFor("a disabled control", [&]() { return !IsWindowEnabled(control); });
    } else if (name == "wait-enabled") {
        int id = NumberArg(rest, "wait-enabled");
        HWND control = NeedControl(id);
        WaitFor("an enabled control", [&]() { return IsWindowEnabled(control) != FALSE; });
    } else if (name == "wait-closed") {
        HWND dialog = NeedDialog();
        WaitFor("the dialog to close", [&]() { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
    } else if (name == "wait-idle") {
        WaitIdle();
    } else if (name == "wait-msgbox") {
        HWND box = nullptr;
        WaitFor("a message box", [&]() { return (box = FindMessageBox()) != nullptr; });
        PrintMessageBox(box);
    } else if (name == "answer") {
        int id = NumberArg(rest, "answer");
        HWND box = FindMessageBox();
        if (box == nullptr) Fail("no message box to answer");
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
        WaitFor("the message box to close", [&]() { return !IsWindow(box) || !IsWindowVisible(box); });
    } else if (name == "read-pane") {
        std::string pane = TextOf(NeedControl(103));
        size_t start = 0;
        while (start <= pane.size()) {
            size_t end = pane.find_first_of("\r\n", start);
            std::string one = pane.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!one.empty()) printf("pane| %s\n", one.c_str());
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } else if (name == "wait-pane") {
        // Until the pane shows the text: the run has reached that point.
        HWND pane = NeedControl(103);
        WaitFor(("pane text " + rest).c_str(), [&]() { return TextOf(pane).find(rest) != std::string::npos; });
    } else if (name == "caption") {
        printf("caption: %s\n", TextOf(NeedDialog()).c_str());
    } else if (name == "rect") {
        RECT r;
        GetClientRect(NeedDialog(), &r);
        printf("rect: %ld %ld\n", r.right - r.left, r.bottom - r.top);
    } else if (name == "winrect" || name == "ctlrect") {
        RECT r;
        if (name == "winrect") {
            GetWindowRect(NeedDialog(), &r);
            printf("winrect: %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        } else {
            int id = NumberArg(rest, "ctlrect");
            GetWindowRect(NeedControl(id), &r);
            printf("ctlrect %d: %ld %ld %ld %ld\n", id, r.left, r.top, r.right, r.bottom);
        }
    } else if (name == "exstyle") {
        printf("exstyle: 0x%08lx\n", (unsigned long)GetWindowLongA(NeedDialog(), GWL_EXSTYLE));
    } else if (name == "screenshot") {
        Screenshot(NeedDialog(), rest.c_str());
    } else if (name == "screenshot-msgbox") {
        HWND box = FindMessageBox();
        if (box == nullptr) Fail("no message box to save");
        Screenshot(box, rest.c_str());
    } else if (name == "finish") {
        Finish();
    } else if (name == "wait-auto") {
        WaitFor("the installer to end or ask", []() { return Exited() || FindMessageBox() != nullptr; });
        printf("auto: %s\n", Exited() ? "exited" : "message box");
    } else if (name == "quiet") {
        Quiet((DWORD)NumberArg(rest, "quiet"));
    } else if (name == "sleep") {
        Sleep((DWORD)NumberArg(rest, "sleep"));
    } else if (name == "elapsed") {
        printf("elapsed: %lu\n", (unsigned long)(GetTickCount() - g_startTick));
    } else if (name == "list") {
        ListWindows();
    } else if (name == "wait-exit") {
        WaitFor("the installer to end", []() { return Exited(); });
    } else {
        Fail("unknown command '" + name + "'");
    }
    fflush(stdout);
}

std::vector<std::string> SplitCommands(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The arguments as the system has them (UTF-16), in UTF-8.
std::vector<std::string> Utf8Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        char buffer[8192];
        if (WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, buffer, sizeof(buffer), nullptr, nullptr) == 0) buffer[0] = 0;
        out.push_back(buffer);
    }
    LocalFree(wide);
    return out;
}

void Usage() {
    fprintf(stderr,
            "usage: uidriver [--timeout SECONDS] run PROGRAM [ARG...] [-- COMMANDS]\n"
            "       uidriver [--timeout SECONDS] launch \"COMMAND LINE\" [-- COMMANDS]\n");
    exit(2);
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    int argc = (int)pointers.size();
    const char* const* argv = pointers.data();
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--timeout") == 0) {
        g_timeoutMs = (DWORD)atoi(argv[i + 1]) * 1000;
        i += 2;
    }
    if (i + 1 >= argc) Usage();
    std::string mode = argv[i++];
    std::string commandLine;
    if (mode == "run") {
        commandLine = std::string("\"") + argv[i++] + "\"";
        for (; i < argc && strcmp(argv[i], "--") != 0; i++) commandLine += std::string(" ") + argv[i];
    } else if (mode == "launch") {
        commandLine = argv[i++];
    } else {
        Usage();
    }
    std::vector<std::string> commands;
    if (i < argc && strcmp(argv[i], "--") == 0) {
        std::string all;
        for (i++; i < argc; i++) all += std::string(all.empty() ? "" : " ") + argv[i];
        commands = SplitCommands(all, ';');
    } else {
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), stdin)) > 0) all.append(buffer, n);
        commands = SplitCommands(all, '\n');
    }

    STARTUPINFOW startup;
    g_startTick = GetTickCount();
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    std::wstring line = Wide(commandLine);
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &g_process)) {
        printf("uidriver: FAILED: cannot start %s (error %lu)\n", commandLine.c_str(), GetLastError());
        return 250;
    }
    printf("started: %s\n", commandLine.c_str());
    for (const std::string& c : commands) RunCommand(c);

    if (!Exited()) {
        printf("uidriver: installer still running after the last command; ending it\n");
        TerminateProcess(g_process.hProcess, 251);
        WaitForSingleObject(g_process.hProcess, 5000);
        return 251;
    }
    DWORD code = 0;
    GetExitCodeProcess(g_process.hProcess, &code);
    printf("exit: %lu\n", code);
    return (int)code;
}
