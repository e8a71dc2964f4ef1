/*
 * Wraps the operating-system calls kez needs beyond the platform layer, with one Windows and one
 * POSIX branch per function. The helpers are independent of one another: the running executable's
 * path and its folder, terminal checks and line reading with echo optionally off, a move that
 * replaces the target, UTF-8 checking and UTF-16 conversion, and whole-file reading. The Ctrl+C
 * handler is the only shared state: it writes g_session.runState for the running command to
 * notice. CheckArchiveArgument and MayReplace report refusals through Fail, which sets the exit
 * code, and then return false.
 */
#include "kez_host.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "archive/archive_format.h"
#include "base/archive_signature.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "command_failure.h"
#include "platform/file_system.h"

std::string ExecutablePath() {
#ifdef _WIN32
    char path[1024];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    // A return of the full buffer size means the path was truncated, so it is treated like failure
    // and an empty string is returned.
    if (n == 0 || n >= sizeof(path)) return "";
    return std::string(path, n);
#else
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned count; a result of 0
    // or -1 gives an empty string.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    return std::string(path, (size_t)n);
#endif
}

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    // The separator is kept and both kinds count on every platform: "/a/b/kez" gives "/a/b/", and
    // "kez" gives "".
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool StdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

bool ReadTerminalLine(std::string& line, bool hidden) {
    line.clear();
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Because of short-circuiting, echo is switched off only when hidden is set and the console
    // mode could be read; restore is true only if the new mode took effect, so the old mode is put
    // back only then.
    bool restore = hidden && GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
#else
    struct termios saved;
    bool restore = false;
    if (hidden && tcgetattr(STDIN_FILENO, &saved) == 0) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        // TCSAFLUSH discards input typed before the switch, so earlier keystrokes do not become
        // part of the hidden line.
        restore = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
    bool got = false;
    int c;
    // The loop stops at a newline or at end of input, and '\r' is dropped so CRLF input gives the
    // same line. got becomes true on any character, so an empty line returns true with line empty,
    // and only an immediate EOF returns false.
    while ((c = fgetc(stdin)) != EOF) {
        got = true;
        if (c == '\n') break;
        if (c != '\r') line += (char)c;
    }
#ifdef _WIN32
    if (restore) SetConsoleMode(in, mode);
#else
    if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // With echo off, the user's Enter is never shown, so a newline on stderr moves later output
    // down; this happens even if echo could not be switched off.
    if (hidden) fputc('\n', stderr);
    return got;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // POSIX rename replaces an existing target in one step, which matches
    // MOVEFILE_REPLACE_EXISTING on Windows.
    return rename(from.c_str(), to.c_str()) == 0;
#endif
}

static void OnBreak(int) {
    // The handler only sets a flag. It registers itself again because, on some systems, signal()
    // restores the default action after one delivery, and a second Ctrl+C would then kill the
    // process.
    g_session.runState = kCancelRequested;
    signal(SIGINT, OnBreak);
}

void InstallBreakHandler() { signal(SIGINT, OnBreak); }

bool IsValidUtf8(const uint8_t* text, size_t size) {
    for (size_t i = 0; i < size;) {
        uint8_t c = text[i];
        // The lead byte's high bits give the number of continuation bytes: 0xxxxxxx gives 0,
        // 110xxxxx gives 1, 1110xxxx gives 2 and 11110xxx gives 3. Anything else, such as a stray
        // 10xxxxxx or 0xF8 and above, maps to 4 and is refused. For example, 0xE2 & 0xF0 is 0xE0,
        // so 2 bytes must follow.
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra == 4) return false;
        for (size_t k = 1; k <= extra; k++)
            if (i + k >= size || (text[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

std::string WideToUtf8(const WideChar* wide) {
    std::string out;
    for (size_t i = 0; wide[i] != 0; i++) {
        uint32_t c = wide[i];
        // A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF) forms one code point. For
        // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the
        // second unit. Reading wide[i + 1] stays in bounds because wide[i] is non-zero, so at
        // worst the terminator is read.
        if (c >= 0xD800 && c < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A lone surrogate of either kind becomes U+FFFD, which is then written as three
            // bytes.
            c = 0xFFFD;
        }
        // The code point is encoded by its range. For example, U+00E9 is below 0x800, giving 0xC0
        // | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool CheckArchiveArgument(const std::string& path) {
    uint32_t attributes = GetAttributes(path.c_str(), nullptr);
    // Only an existing folder is refused here; a path whose attributes cannot be read passes, and
    // opening it later reports its own error.
    if (attributes == kInvalidAttributes || !IsDirectoryAttribute(attributes)) return true;
    Fail(kExitOpenError, "Cannot open %s: it is a folder, not an archive", path.c_str());
    return false;
}

bool MayReplace(const std::string& path, const char* hint) {
    uint32_t attributes = GetAttributes(path.c_str(), nullptr);
    // A path that does not exist may always be created.
    if (attributes == kInvalidAttributes) return true;
    if (IsDirectoryAttribute(attributes)) {
        Fail(kExitCreateError, "Cannot create %s: it is a folder", path.c_str());
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    bool archive = false;
    if (f != nullptr) {
        // The signature at the start, or after an installer's stub.
        std::vector<uint8_t> head((size_t)kSignatureSearchWindow + 16 + kSignatureSize);
        size_t n = fread(head.data(), 1, head.size(), f);
        fclose(f);
        for (size_t i = 0; i + kSignatureSize <= n && !archive; i++)
            archive = head[i] == 'K' && MatchesSignature(head.data() + i);
    }
    if (archive) return true;
    Fail(kExitCreateError, "%s exists and is not a Kez archive or installer: it is not replaced (%s)", path.c_str(),
         hint != nullptr ? hint
                         : "the archive is named first: kez a ARCHIVE FILES...; an installer stub is given "
                           "as -sfx=STUB");
    return false;
}

int DefaultThreadCount() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, which gives 1 thread. Otherwise
    // the count is capped at 16 with 8-byte pointers and 4 otherwise: 8 processors give 8, and 32
    // processors in a 64-bit process give 16.
    unsigned most = sizeof(void*) >= 8 ? 16 : 4;
    return n == 0 ? 1 : (int)(n < most ? n : most);
}
