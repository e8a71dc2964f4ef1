/*
 * Turns kez's command line into KezOptions. ParseOptions checks the command word, handles help and
 * version, and then hands each switch to ApplySwitch. ApplySwitch picks the longest matching
 * kSwitches entry, checks that it belongs to the command, takes its value as the entry's ValueKind
 * says, and calls the entry's apply function. Other arguments become the archive and then the file
 * names. After the loop, cross-switch rules are checked, installers are made solid by default, a
 * mistyped bare -p is caught, and for x a trailing destination is split off. SwitchHelp prints
 * help from the same table.
 */
#include "kez_options.h"

#include <ctype.h>
#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "pack/file_extras_source.h"
#include "pack/ppm_entry_encoder.h"
#include "pack/version_resource.h"
#include "platform/code_page_text.h"

namespace {

// How a value is taken. kValueFollows takes the attached rest or else the next argument.
// kValueOptional takes nothing or "=VALUE", with the '=' stripped. kValueAttached needs a
// non-empty rest. kValueMaybe takes any rest, even an empty one, and never the next argument.
enum ValueKind {
    kNoValue,        // -ep1
    kValueFollows,   // -z FILE or -zFILE
    kValueOptional,  // -sfx or -sfx=STUB
    kValueAttached,  // -m0
    kValueMaybe,     // -p or -pSECRET
};

// name is matched as a prefix of the argument without its '-'. commands is searched for the first
// character of the command word only, so "keys" is looked up as 'k'.
struct SwitchSpec {
    const char* name;
    ValueKind kind;
    const char* commands;  // letters of the commands that take it
    const char* help;
    // Stores the value; false with a message in error.
    bool (*apply)(KezOptions& options, const std::string& value, std::string& error);
};

// Security descriptors and streams exist only on Windows: elsewhere there is
// nothing to read them from.
bool WindowsOnly(const char* name, std::string& error) {
    // Refusing here stops parsing, so the error is reported before anything is read or written.
    if (CanReadFileExtras()) return true;
    error = std::string(name) + " is for kez.exe on Windows: security descriptors and alternate streams "
            "cannot be read here";
    return false;
}

bool NeedsValue(const char* form, const std::string& value, std::string& error) {
    // Used by kValueOptional switches whose value is in fact required: a bare -icon reaches apply
    // with an empty value and is refused here.
    if (!value.empty()) return true;
    error = std::string("the switch is written ") + form;
    return false;
}

const SwitchSpec kSwitches[] = {
    {"o+", kNoValue, "x", "-o+          overwrite existing files without asking",
     [](KezOptions& o, const std::string&, std::string&) {
         o.overwrite = KezOptions::kOverwriteAll;
         return true;
     }},
    {"o-", kNoValue, "x", "-o-          keep existing files (skip those entries) without asking",
     [](KezOptions& o, const std::string&, std::string&) {
         o.overwrite = KezOptions::kOverwriteNone;
         return true;
     }},
    {"z", kValueFollows, "a", "-z FILE      put the installer script FILE into the archive comment",
     [](KezOptions& o, const std::string& v, std::string&) {
         o.commentFile = v;
         return true;
     }},
    {"sfx", kValueOptional, "a",
     "-sfx[=STUB]  write an installer: the stub (default kezsfx.exe next to kez) and the archive",
     [](KezOptions& o, const std::string& v, std::string&) {
         o.sfx = true;
         // A bare -sfx leaves stubPath empty.
         o.stubPath = v;
         return true;
     }},
    {"lang", kValueFollows, "a",
     "-lang FILE   with -sfx: the installer shows its texts as translated in FILE\n"
     "             (a UTF-8 translation file; kez keys writes one to fill in)",
     [](KezOptions& o, const std::string& v, std::string&) {
         o.translationFile = v;
         return true;
     }},
    {"icon", kValueOptional, "a", "-icon=FILE   with -sfx: the installer's icon (a .ico, sizes up to 256 pixels)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         o.iconFile = v;
         return NeedsValue("-icon=FILE.ico", v, error);
     }},
    {"picture", kValueOptional, "a",
     "-picture=FILE with -sfx: the start dialog's side picture (a .bmp of any size and depth,\n"
     "             scaled to the dialog's frame)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         o.pictureFile = v;
         return NeedsValue("-picture=FILE.bmp", v, error);
     }},
    {"info", kValueAttached, "a",
     "-info:NAME=VALUE with -sfx: a version text of the installer (repeatable); NAME is one of\n"
     "             ProductName, ProductVersion, FileVersion, CompanyName, FileDescription,\n"
     "             LegalCopyright, OriginalFilename. Defaults: ProductName from the script's\n"
     "             Title, OriginalFilename the installer's name",
     [](KezOptions& o, const std::string& v, std::string& error) {
         // The rest arrives with its leading ':', because only "info" was matched. For example,
         // ":CompanyName=X" has '=' at 12, so name is v.substr(1, 11), which is "CompanyName". A
         // missing ':' or '=' leaves an empty name for IsVersionTextName to judge.
         size_t eq = v.find('=');
         std::string name = eq == std::string::npos || v[0] != ':' ? "" : v.substr(1, eq - 1);
         if (!IsVersionTextName(name)) {
             error = "-info takes :NAME=VALUE with NAME one of ProductName, ProductVersion, FileVersion, "
                     "CompanyName, FileDescription, LegalCopyright, OriginalFilename";
             return false;
         }
         std::string value = v.substr(eq + 1);
         uint16_t numbers[4];
         if ((name == "FileVersion" || name == "ProductVersion") && !ParseVersionNumbers(value, numbers)) {
             error = "-info:" + name + " takes a version such as 1.2.3.4 (numbers up to 65535)";
             return false;
         }
         // Giving the same NAME again replaces the earlier value in place, so the last one wins
         // and the first one's position is kept.
         for (auto& t : o.versionTexts)
             if (t.first == name) {
                 t.second = value;
                 return true;
             }
         o.versionTexts.push_back({name, value});
         return true;
     }},
    {"elevation", kValueOptional, "a",
     "-elevation=user|highest|admin with -sfx: the rights the installer asks Windows for\n"
     "             (default admin: it may write under Program Files)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         if (v != "user" && v != "highest" && v != "admin") {
             error = "-elevation takes user, highest or admin";
             return false;
         }
         o.elevation = v;
         return true;
     }},
    {"q", kNoValue, "axt", "-q           quiet: only warnings and errors",
     [](KezOptions& o, const std::string&, std::string&) {
         o.quiet = true;
         return true;
     }},
    {"ep1", kNoValue, "a",
     "-ep1         leave the folder of each named file out of the stored names\n"
     "             (with a trailing separator, the named folder itself too)",
     [](KezOptions& o, const std::string&, std::string&) {
         o.excludeBasePath = true;
         return true;
     }},
    {"m", kValueAttached, "a",
     "-m0..-m5     method: 0 stores the files, 1 compresses fastest ... 5 smallest (default -m3).\n"
     "             From -m2 on without -s, text files also try PPM (the smaller wins); files\n"
     "             that do not shrink are stored",
     [](KezOptions& o, const std::string& v, std::string& error) {
         // Exactly one digit is accepted, so "-m10" is refused. A bare "-m" matches no entry,
         // because kValueAttached needs a rest.
         if (v.size() != 1 || v[0] < '0' || v[0] > '5') {
             error = "-m takes a method from 0 to 5";
             return false;
         }
         o.method = v[0] - '0';
         return true;
     }},
    {"mc", kValueMaybe, "a",
     "-mc[ORDER[:MB]] code the files with PPM instead of LZ (best on text): model order 2..64,\n"
     "             memory 1..255 MB (default -mc6:16; the installer needs that much memory)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         // A bare -mc keeps these defaults.
         PpmSettings settings = {PpmSettings::kDefaultOrder, PpmSettings::kDefaultMegabytes};
         if (!v.empty() && !ParsePpmSettings(v.c_str(), settings)) {
             error = "-mc takes ORDER (2 to 64) and optionally :MB (1 to 255), e.g. -mc6:16";
             return false;
         }
         o.ppm = true;
         o.ppmOrder = settings.order;
         o.ppmMegabytes = settings.megabytes;
         return true;
     }},
    {"mt", kValueAttached, "a",
     "-mt<N>       pack with N threads (1 to 64; default: one per processor). The archive is\n"
     "             the same whatever N",
     [](KezOptions& o, const std::string& v, std::string& error) {
         int n = 0;
         // Digits accumulate while the total is at most 64; any non-digit, or a digit after the
         // total has passed 64, sets 1000 and keeps it there. This refuses the value and also
         // keeps long digit strings from overflowing. For example, "12" gives 12, while "4x" and
         // "0" are both refused.
         for (char c : v) n = (c >= '0' && c <= '9' && n <= 64) ? n * 10 + (c - '0') : 1000;
         if (n < 1 || n > 64) {
             error = "-mt takes a number of threads from 1 to 64, e.g. -mt4";
             return false;
         }
         o.threads = n;
         return true;
     }},
    {"s", kNoValue, "a",
     "-s           solid archive: each compressed file continues the data of the one before\n"
     "             (the default for installers)",
     [](KezOptions& o, const std::string&, std::string&) {
         o.solid = true;
         return true;
     }},
    {"s-", kNoValue, "a", "-s-          not solid: an installer whose files are coded one by one",
     [](KezOptions& o, const std::string&, std::string&) {
         o.solid = false;
         return true;
     }},
    {"p", kValueMaybe, "axtl",
     "-p[PASSWORD] a: encrypt the files' data; x, t, l: the password of an encrypted archive.\n"
     "             Without PASSWORD it comes from KEZ_PASSWORD or is asked on the terminal",
     [](KezOptions& o, const std::string& v, std::string&) {
         // -p turns encryption on only for a; for x, t and l it only supplies the password.
         o.encrypt = o.command == "a";
         o.password = v;
         return true;
     }},
    {"hp", kValueMaybe, "a", "-hp[PASSWORD] encrypt the headers too: names, sizes and the installer script",
     [](KezOptions& o, const std::string& v, std::string&) {
         // -hp implies data encryption as well, whatever the command.
         o.encrypt = true;
         o.encryptHeaders = true;
         o.password = v;
         return true;
     }},
    {"c", kNoValue, "l", "-c           l: show the installer script (the archive comment) too",
     [](KezOptions& o, const std::string&, std::string&) {
         o.showComment = true;
         return true;
     }},
    {"ev", kValueAttached, "a", "-ev29        older key scheme (encryption version 29, with -p or -hp); default -ev36",
     [](KezOptions& o, const std::string& v, std::string& error) {
         if (v != "29" && v != "36") {
             error = "-ev takes an encryption version: 29 or 36";
             return false;
         }
         o.encryptVersion = v == "29" ? 29 : 36;
         o.encryptVersionGiven = true;
         return true;
     }},
    {"sec", kNoValue, "a",
     "-sec         store each file's security descriptor (owner, group, access list); Windows only",
     [](KezOptions& o, const std::string&, std::string& error) {
         o.storeSecurity = true;
         return WindowsOnly("-sec", error);
     }},
    {"streams", kNoValue, "a", "-streams     store each file's alternate data streams; Windows only",
     [](KezOptions& o, const std::string&, std::string& error) {
         o.storeStreams = true;
         return WindowsOnly("-streams", error);
     }},
    {"v", kValueAttached, "a",
     "-v<SIZE>[k|m|g] split into volumes of at most SIZE bytes (k, m, g: KiB, MiB, GiB), named\n"
     "             name.part1.exe, name.part2.kez, ... (the first holds the installer)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         uint64_t size = 0;
         size_t i = 0;
         // Digits are read until a non-digit or until the next digit could overflow; in that case
         // i stops early and the i != v.size() test below refuses the value.
         for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++) {
             if (size > (UINT64_MAX - 9) / 10) break;
             size = size * 10 + (uint64_t)(v[i] - '0');
         }
         int shift = 0;
         // Exactly one character may follow the digits as a unit. OR-ing 0x20 makes 'K', 'M' and
         // 'G' match too; any other letter sets shift to -1.
         if (i + 1 == v.size()) {
             char unit = (char)(v[i] | 0x20);
             shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : -1;
             i++;
         }
         // The upper bound keeps a 30-bit shift from overflowing. For example, "700k" gives 700 <<
         // 10 = 716800, "1440000" has no unit and a shift of 0, and "1mb" leaves i short of the
         // end and is refused.
         if (i == 0 || i != v.size() || shift < 0 || size == 0 || size > (UINT64_MAX >> 30)) {
             error = "-v takes a volume size such as -v1m, -v700k or -v1440000";
             return false;
         }
         o.volumeSize = size << shift;
         return true;
     }},
    {"vo", kNoValue, "a", "-vo          with -v: volumes named name.exe (or .kez), name.k00, name.k01, ...",
     [](KezOptions& o, const std::string&, std::string&) {
         o.olderVolumeNames = true;
         return true;
     }},
    {"oem", kValueAttached, "lxt",
     "-oemCP       code page of names stored without Unicode form (Linux; default -oem437)",
     [](KezOptions& o, const std::string& v, std::string& error) {
         // atoi runs only after the digit-only check has passed; SetOemCodePage decides whether
         // that code page can be used.
         int codePage = atoi(v.c_str());
         if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || !SetOemCodePage(codePage)) {
             error = "-oem takes a code page the system can convert, e.g. -oem850";
             return false;
         }
         return true;
     }},
};

// Limits on the file arguments left after the archive, counted after x's destination has been
// split off.
struct CommandSpec {
    const char* letter;
    int minFiles;
    int maxFiles;  // -1: no limit
};
// a needs at least one file. keys takes no file names, and as ParseOptions shows, it may be given
// no archive either.
const CommandSpec kCommands[] = {{"a", 1, -1}, {"l", 0, -1}, {"x", 0, -1}, {"t", 0, -1}, {"keys", 0, 0}};

// Checked only in the command position; the later scan for command help accepts just --help, -h
// and -?.
bool IsHelpWord(const std::string& s) { return s == "--help" || s == "-h" || s == "-?" || s == "/?" || s == "help"; }

bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }

// stat succeeds for folders as well as files, so any existing path counts.
bool ExistsOnDisk(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Switches that cannot be meant together are refused rather than one of them
// quietly winning.
bool CheckConflicts(const KezOptions& o, const std::vector<std::string>& given, std::string& error) {
    // given holds table names, so has("m") is true for -m0 but not for -mc or -mt, which record
    // "mc" and "mt". The method tests below therefore apply only to an explicit -m0.
    auto has = [&](const char* name) {
        for (const std::string& g : given)
            if (g == name) return true;
        return false;
    };
    if (o.method == 0 && has("m") && o.ppm) {
        error = "-m0 stores the files and -mc compresses them: give one of them";
        return false;
    }
    // This runs before -sfx forces a solid archive, and that forcing skips -m0, so -sfx -m0 is not
    // refused.
    if (o.method == 0 && has("m") && o.solid) {
        error = "-s needs compression: stored files (-m0) are never solid";
        return false;
    }
    if (has("s") && has("s-")) {
        error = "-s and -s- contradict each other: give one of them";
        return false;
    }
    if (has("o+") && has("o-")) {
        error = "-o+ and -o- contradict each other: give one of them";
        return false;
    }
    // -ev is refused unless -p or -hp turned encryption on.
    if (o.encryptVersionGiven && !o.encrypt) {
        error = "-ev chooses how to encrypt: it needs -p or -hp";
        return false;
    }
    return true;
}

// Matches one argument against the table. consumed tells whether the next argument
// was taken as the value.
bool ApplySwitch(const std::string& arg, const char* next, KezOptions& options, bool* consumed,
                 std::string& error, std::string* nameOut) {
    *consumed = false;
    // The argument without its '-' is compared with each table name as a prefix.
    std::string body = arg.substr(1);
    const SwitchSpec* best = nullptr;
    std::string value;
    for (const SwitchSpec& s : kSwitches) {
        size_t n = strlen(s.name);
        if (body.compare(0, n, s.name) != 0) continue;
        std::string rest = body.substr(n);
        bool fits = false;
        switch (s.kind) {
            case kNoValue: fits = rest.empty(); break;
            case kValueFollows: fits = true; break;
            case kValueOptional: fits = rest.empty() || rest[0] == '='; break;
            case kValueAttached: fits = !rest.empty(); break;
            case kValueMaybe: fits = true; break;
        }
        // The longest name wins (-sfx before a shorter -s).
        if (fits && (best == nullptr || strlen(best->name) < n)) {
            best = &s;
            value = rest;
        }
    }
    if (best == nullptr) {
        error = "unknown switch " + arg;
        return false;
    }
    *nameOut = best->name;
    // Only the command's first letter is checked against the switch's commands.
    if (strchr(best->commands, options.command[0]) == nullptr) {
        error = "switch " + arg + " does not go with command " + options.command;
        return false;
    }
    // With nothing attached, the next argument is taken even if it starts with '-', and consumed
    // tells the caller to skip it.
    if (best->kind == kValueFollows && value.empty()) {
        if (next == nullptr) {
            error = "switch -" + std::string(best->name) + " needs a value";
            return false;
        }
        value = next;
        *consumed = true;
    }
    // The leading '=' is removed; "-sfx=" with nothing after it is refused.
    if (best->kind == kValueOptional && !value.empty()) {
        value = value.substr(1);
        if (value.empty()) {
            error = "switch -" + std::string(best->name) + "= needs a value";
            return false;
        }
    }
    return best->apply(options, value, error);
}

// A password on the command line is overwritten once taken, so that it is not
// left in the process's arguments for others to read.
void HidePassword(char* arg) {
    // The value characters are replaced with '*' in argv itself, keeping the length. A bare "-p"
    // or "-hp" has nothing after its name, so nothing changes.
    size_t skip = strncmp(arg, "-p", 2) == 0 ? 2 : strncmp(arg, "-hp", 3) == 0 ? 3 : 0;
    if (skip == 0) return;
    for (char* p = arg + skip; *p != 0; p++) *p = '*';
}

}  // namespace

bool ParseOptions(int argc, char** argv, KezOptions& options, std::string& error) {
    if (argc < 2) {
        error = "no command given";
        return false;
    }
    std::string command = argv[1];
    if (IsHelpWord(command)) {
        options.command = "help";
        return true;
    }
    if (command == "--version" || command == "-V") {
        options.command = "version";
        return true;
    }
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& c : kCommands)
        if (command == c.letter) spec = &c;
    if (spec == nullptr) {
        error = "unknown command '" + command + "'";
        return false;
    }
    options.command = command;
    // "kez x --help" anywhere among the arguments shows that command's help.
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h" || arg == "-?") {
            options.helpFor = command;
            options.command = "help";
            return true;
        }
    }
    bool switchesEnded = false;
    std::vector<std::string> given;
    std::vector<std::string> plain;
    // Records the position the next plain argument will take, so the archive slot can be checked
    // for a password later.
    int passwordWithoutValue = -1;  // index in plain of the argument after a bare -p/-hp
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        if (!switchesEnded && arg == "--") {
            switchesEnded = true;
            continue;
        }
        // A lone "-" and everything after "--" are plain arguments.
        if (!switchesEnded && arg.size() > 1 && arg[0] == '-') {
            bool consumed = false;
            std::string name;
            if (!ApplySwitch(arg, i + 1 < argc ? argv[i + 1] : nullptr, options, &consumed, error, &name))
                return false;
            given.push_back(name);
            // Only an exactly bare -p or -hp followed by another argument is recorded; -pSECRET is
            // not.
            if ((arg == "-p" || arg == "-hp") && i + 1 < argc) passwordWithoutValue = (int)plain.size();
            // Masking the -pSECRET form is done after ApplySwitch has copied the value out of
            // argv.
            if (name == "p" || name == "hp") HidePassword(argv[i]);
            if (consumed) i++;
            continue;
        }
        if (arg.empty()) {
            error = "empty argument";
            return false;
        }
        plain.push_back(arg);
    }
    // -lang and the resource switches are checked after the whole loop, so their order relative to
    // -sfx does not matter.
    if (!options.translationFile.empty() && !options.sfx) {
        error = "-lang goes with -sfx: translations are for installers";
        return false;
    }
    bool resources = !options.iconFile.empty() || !options.pictureFile.empty() || !options.versionTexts.empty() ||
                     !options.elevation.empty();
    if (resources && !options.sfx) {
        error = "-icon, -picture, -info and -elevation go with -sfx: they are the installer's";
        return false;
    }
    if (!CheckConflicts(options, given, error)) return false;
    // Every file of an installer is extracted anyway: one solid run is smaller to
    // download and much faster to install than files coded one by one (text then
    // keeps to LZ, which unpacks several times faster than PPM).
    if (options.sfx && options.method != 0 && std::find(given.begin(), given.end(), "s-") == given.end())
        options.solid = true;
    // keys is the only command that may run without an archive argument.
    if (plain.empty() && options.command != "keys") {
        error = "no archive named";
        return false;
    }
    if (!plain.empty()) {
        options.archive = plain[0];
        options.files.assign(plain.begin() + 1, plain.end());
    }
    // "-p secret archive": the word after a bare -p was taken as the archive. When
    // that names nothing while the argument after it does, the user meant it as
    // the password.
    auto looksLikeArchive = [](const std::string& name) {
        size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        for (char& c : extension) c = (char)tolower((unsigned char)c);
        return extension == ".kez" || extension == ".exe";
    };
    // For example, in "kez x -p secret setup.exe", "secret" became the archive; it does not exist
    // while setup.exe does, so the error is raised. For a, the archive may not exist yet, so the
    // file extensions decide instead: "kez a -p secret out.kez docs" is refused.
    if (passwordWithoutValue == 0 && !ExistsOnDisk(options.archive) && !options.files.empty() &&
        (command == "a" ? !looksLikeArchive(options.archive) && looksLikeArchive(options.files[0])
                        : ExistsOnDisk(options.files[0]))) {
        error = "the password is attached to its switch (-pPASSWORD, no space): '" + options.archive +
                "' was taken as the archive name";
        return false;
    }
    if (command == "x" && !options.files.empty()) {
        // The destination is the last argument when it ends with a separator, or
        // when it is the only one and no wildcard (as "kez x setup.exe out").
        const std::string& last = options.files.back();
        // last is never empty, because empty arguments were refused, so back() is valid.
        bool folderForm = IsSeparatorChar(last.back());
        // For example, "kez x setup.exe out" sets the destination to "out". "kez x setup.exe
        // *.txt" keeps the wildcard as a name, and two names without a trailing separator stay
        // names.
        bool single = options.files.size() == 1 && last.find_first_of("*?") == std::string::npos;
        if (folderForm || single) {
            options.destination = last;
            options.files.pop_back();
        }
    }
    if ((int)options.files.size() < spec->minFiles) {
        error = "no files to add";
        return false;
    }
    if (spec->maxFiles >= 0 && (int)options.files.size() > spec->maxFiles) {
        // The first argument past the limit is named. For example, "kez keys f g" takes f as the
        // archive and reports 'g'.
        error = "unexpected argument '" + options.files[spec->maxFiles] + "'";
        return false;
    }
    return true;
}

std::string SwitchHelp(const std::string& command) {
    std::string text;
    for (const SwitchSpec& s : kSwitches) {
        // An empty command lists every switch; otherwise only those whose commands include the
        // command's first letter are kept.
        if (!command.empty() && strchr(s.commands, command[0]) == nullptr) continue;
        // Continuation lines of a switch line up under its text.
        for (const char* p = s.help; *p != 0; p++) {
            // The first line and each line after a newline get two spaces, so multi-line help
            // keeps its alignment.
            if (p == s.help) text += "  ";
            text += *p;
            if (*p == '\n') text += "  ";
        }
        text += "\n";
    }
    return text;
}
