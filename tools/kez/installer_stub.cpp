/*
 * Prepares the stub copy that an installer starts with, and seals the finished installer.
 * PrepareInstallerStub reads the icon and picture files and decodes the script to UTF-8, where it
 * looks for Path and Title. It chooses the execution level, completes the version texts, and takes
 * a time stamp from SOURCE_DATE_EPOCH. It checks the icon and bitmap before
 * ApplyInstallerResources edits the stub. SealInstallerChecksum must run only after stub and
 * archive are fully written, because the checksum covers the whole file. Each failure is reported
 * through Fail with an exit code before false is returned.
 */
#include "installer_stub.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "command_failure.h"
#include "kez_host.h"
#include "pack/bitmap_file.h"
#include "pack/icon_file.h"
#include "pack/installer_resources.h"
#include "pack/pe_image.h"
#include "platform/text_encoding.h"

namespace {

// The script as UTF-8 text: UTF-16 with its mark, UTF-8, or 8-bit text read as
// Latin-1 (near enough for a name shown in Explorer).
std::string ScriptText(const std::vector<uint8_t>& bytes) {
    std::string out;
    // FF FE marks little-endian UTF-16. Bytes are paired low byte first, and a trailing odd byte
    // is dropped.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::vector<WideChar> wide;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) wide.push_back((WideChar)(bytes[i] | bytes[i + 1] << 8));
        wide.push_back(0);
        return WideToUtf8(wide.data());
    }
    // A UTF-8 byte order mark is skipped.
    size_t from = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    out.assign(bytes.begin() + (long)from, bytes.end());
    if (IsValidUtf8((const uint8_t*)out.data(), out.size())) return out;
    out.clear();
    // Each byte is taken as the Latin-1 code point of the same value: 0xE9 becomes C3 A9.
    for (size_t i = from; i < bytes.size(); i++) {
        if (bytes[i] < 0x80) {
            out += (char)bytes[i];
        } else {
            out += (char)(0xC0 | bytes[i] >> 6);
            out += (char)(0x80 | (bytes[i] & 0x3F));
        }
    }
    return out;
}

// The value of the first line NAME=VALUE of the script (the name without regard
// to case); false when there is none.
bool ScriptValue(const std::string& script, const char* name, std::string& value) {
    size_t n = strlen(name);
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find_first_of("\r\n", at);
        if (end == std::string::npos) end = script.size();
        // The line must be longer than the name and have '=' right after it, so "path=C:\App"
        // matches "Path" but " Path=x" does not. A CR LF pair yields an empty line, which is
        // skipped.
        if (end - at > n && script[at + n] == '=' && strncasecmp(&script[at], name, n) == 0) {
            value = script.substr(at + n + 1, end - at - n - 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A Path the installer resolves under Program Files: relative (not ".\"), or
// naming the folder or its variable.
bool UnderProgramFiles(const std::string& path) {
    std::string p = path;
    // Surrounding quotes are removed first.
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
    if (p.empty() || p.compare(0, 2, ".\\") == 0 || p.compare(0, 2, "./") == 0) return false;
    std::string lower;
    for (char c : p) lower += (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.find("%programfiles") != std::string::npos || lower.find("program files") != std::string::npos)
        return true;
    // A leading '%' counts as absolute; the Program Files variable has already returned true
    // above. For example, "Games\App" gives true, and "C:\Tools" gives false.
    bool absolute = (p.size() >= 2 && p[1] == ':') || p[0] == '\\' || p[0] == '/' || p[0] == '%';
    return !absolute;
}

std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Arguments come in the ANSI code page on Windows; version texts are Unicode.
std::string ArgumentUtf8(const std::string& argument) {
#ifdef _WIN32
    std::vector<WideChar> wide(argument.size() + 1);
    if (AnsiToWide(argument.c_str(), wide.data(), wide.size())) return WideToUtf8(wide.data());
#endif
    return argument;
}

// Any value other than user or highest maps to requireAdministrator.
const char* LevelName(const std::string& elevation) {
    if (elevation == "user") return "asInvoker";
    if (elevation == "highest") return "highestAvailable";
    return "requireAdministrator";
}

}  // namespace

bool PrepareInstallerStub(const KezOptions& options, const std::vector<uint8_t>& scriptBytes,
                          std::vector<uint8_t>& stub) {
    InstallerResources settings;
    struct {
        const std::string& path;
        std::vector<uint8_t>& bytes;
    } files[] = {{options.iconFile, settings.icon}, {options.pictureFile, settings.picture}};
    for (auto& f : files) {
        if (f.path.empty()) continue;
        // An empty file is refused just like one that cannot be read.
        if (!ReadWholeFile(f.path, f.bytes) || f.bytes.empty()) {
            Fail(kExitOpenError, "Cannot open %s", f.path.c_str());
            return false;
        }
    }
    std::string script = ScriptText(scriptBytes);
    std::string elevation = options.elevation.empty() ? "admin" : options.elevation;
    std::string path;
    // Only a warning (code 1); the installer is still built.
    if (elevation == "user" && ScriptValue(script, "Path", path) && UnderProgramFiles(path)) {
        fprintf(stderr,
                "kez: warning: the script's Path %s is under Program Files, which -elevation=user cannot write: "
                "Windows would put the files in the user's VirtualStore (use -elevation=admin)\n",
                path.c_str());
        RecordExitCode(kExitWarning);
    }
    settings.executionLevel = LevelName(elevation);

    // Version texts as given, then what is known of the rest.
    std::vector<std::pair<std::string, std::string>> texts = options.versionTexts;
    for (auto& t : texts) t.second = ArgumentUtf8(t.second);
    // Finds the first text with that name; value may be null when only presence matters.
    auto has = [&](const char* name, std::string* value) {
        for (const auto& t : texts)
            if (t.first == name) {
                if (value != nullptr) *value = t.second;
                return true;
            }
        return false;
    };
    std::string product, version;
    if (!has("ProductName", &product)) {
        if (!ScriptValue(script, "Title", product) || product.empty()) {
            // The fallback is the archive's base name without its extension: "setup.exe" gives
            // "setup". A dot at position 0 keeps a name like ".kez" whole.
            product = ArgumentUtf8(BaseName(options.archive));
            size_t dot = product.rfind('.');
            if (dot != std::string::npos && dot > 0) product.erase(dot);
        }
        texts.push_back({"ProductName", product});
    }
    if (!has("FileDescription", nullptr)) texts.push_back({"FileDescription", product + " installer"});
    if (!has("OriginalFilename", nullptr))
        texts.push_back({"OriginalFilename", ArgumentUtf8(BaseName(options.archive))});
    // Each version fills in the other when only one is given; once 554 adds FileVersion, 555 finds
    // both present and adds nothing.
    if (has("ProductVersion", &version) && !has("FileVersion", nullptr)) texts.push_back({"FileVersion", version});
    if (has("FileVersion", &version) && !has("ProductVersion", nullptr)) texts.push_back({"ProductVersion", version});
    settings.versionTexts = texts;

    // Stored times as reproducible builds set them; without it none at all.
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    // An empty variable counts as unset.
    if (epoch != nullptr && *epoch != 0) {
        char* end = nullptr;
        unsigned long long seconds = strtoull(epoch, &end, 10);
        // Trailing characters are rejected, and so are values past 32 bits, such as 4294967296.
        if (*end != 0 || seconds > 0xFFFFFFFFull) {
            Fail(kExitUsage, "SOURCE_DATE_EPOCH is not a time kez can store: %s", epoch);
            return false;
        }
        settings.timeStamp = (uint32_t)seconds;
        settings.setProgramTime = true;
    }
    // The packager's files are judged first, so that a fault names them.
    std::string error;
    IconResources icon;
    std::vector<uint8_t> picture;
    BitmapInfo pictureInfo;
    if (!settings.icon.empty() && !ReadIconFile(settings.icon, 1, icon, error)) {
        Fail(kExitUsage, "%s: %s", options.iconFile.c_str(), error.c_str());
        return false;
    }
    if (!settings.picture.empty() && !ReadBitmapFile(settings.picture, picture, pictureInfo, error)) {
        Fail(kExitUsage, "%s: %s", options.pictureFile.c_str(), error.c_str());
        return false;
    }
    // The stub is only edited once both of the packager's files have passed.
    if (!ApplyInstallerResources(stub, settings, error)) {
        Fail(kExitFatal, "The installer stub cannot take the resources: %s", error.c_str());
        return false;
    }
    return true;
}

bool SealInstallerChecksum(const std::string& path, uint32_t checksumOffset) {
    // An offset of 0 means the stub has no checksum to seal.
    if (checksumOffset == 0) return true;
    FILE* f = fopen(path.c_str(), "r+b");
    if (f == nullptr) return false;
    PeChecksum sum(checksumOffset);
    std::vector<uint8_t> chunk(1 << 20);
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), f)) > 0) sum.Update(chunk.data(), n);
    uint8_t value[4];
    WriteLe32(value, sum.Finish());
    // The stream was last read, so C requires a seek before writing. A read error fails the seal
    // before anything is written.
    bool ok = ferror(f) == 0 && fseek(f, (long)checksumOffset, SEEK_SET) == 0 && fwrite(value, 1, 4, f) == 4;
    // fclose flushes the buffered four bytes, so a failure there also counts.
    if (fclose(f) != 0) ok = false;
    return ok;
}
