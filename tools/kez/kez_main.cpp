// kez: builds, lists (and later tests and extracts) Kez archives and installers.
#include <stdio.h>
#include <string.h>

#include <string>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "kez_commands.h"
#include "kez_host.h"
#include "console_ui.h"
#include "kez_options.h"
#include "kez_password.h"
#include "platform/text_encoding.h"

namespace {

// One row of the command table: the word compared with options.command, the function main hands
// the parsed options to (its return value becomes the process exit code), and the two texts
// PrintUsage prints.
struct Command {
    const char* letter;
    int (*run)(const KezOptions&);
    const char* usage;
    const char* summary;
};

// Help lists the commands in this order. A command ParseOptions accepts but this table lacks makes
// main return kExitUsage.
const Command kCommandTable[] = {
    {"a", RunAdd, "kez a [switches] ARCHIVE FILES...",
     "create ARCHIVE from the files and folders (folders with everything in them);\n"
     "an existing Kez archive or installer of that name is replaced, any other\n"
     "file is left alone"},
    {"l", RunList, "kez l [switches] ARCHIVE [NAMES...]",
     "list the entries of an archive or installer (those matching NAMES)"},
    {"x", RunExtract, "kez x [switches] ARCHIVE [NAMES...] [DEST/]",
     "extract an archive or installer into DEST (default: the current folder);\n"
     "NAMES and wildcards choose entries"},
    {"t", RunTest, "kez t [switches] ARCHIVE [NAMES...]",
     "test the entries: decode each and check its CRC"},
    {"keys", RunKeys, "kez keys [FILE]",
     "write a translation file to fill in: every text of the installer (to FILE\n"
     "or the standard output)"},
};

#ifndef KEZ_VERSION
// Used only when the build defines no version; it appears in both the --help and --version output.
#define KEZ_VERSION "unknown"
#endif

// The usage line, and its summary indented under it.
void PrintUsage(const Command& c) {
    printf("  %s\n      ", c.usage);
    // Each newline inside a summary is followed by six spaces, so continuation lines line up under
    // the first.
    for (const char* p = c.summary; *p != 0; p++) {
        putchar(*p);
        if (*p == '\n') printf("      ");
    }
    putchar('\n');
}

void PrintHelp(const std::string& command) {
    if (!command.empty()) {
        // Only the matching row's usage is printed, followed by the switches SwitchHelp keeps for
        // that command.
        for (const Command& c : kCommandTable)
            if (command == c.letter) PrintUsage(c);
        printf("\nSwitches:\n%s", SwitchHelp(command).c_str());
        return;
    }
    printf("kez %s - builds, lists, tests and extracts Kez archives and installers\n\nUsage:\n", KEZ_VERSION);
    for (const Command& c : kCommandTable) PrintUsage(c);
    printf("  kez COMMAND --help\n      the switches of one command\n");
    printf("  kez --help, kez --version\n      this text, the version\n");
    printf("\nSwitches:\n%s", SwitchHelp().c_str());
    printf("\nExit codes: 0 success, 1 warning (something was left out), 2 fatal error,\n"
           "3 damaged archive or wrong password, 5 write error, 6 cannot open a file,\n"
           "7 bad command line or no password, 8 not enough memory, 9 cannot create a file,\n"
           "255 stopped by the user.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The session, the lead-byte table and the CRC table are set up before any parsing or command
    // runs. The break handler is installed this early so that Ctrl+C during a password prompt
    // already sets the run state.
    ResetSession();
    BuildLeadByteTable();
    BuildCrcTable();
    InstallBreakHandler();

    KezOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        fprintf(stderr, "kez: %s\nTry 'kez --help' for more information.\n", error.c_str());
        return kExitUsage;
    }
    // help and version return before ResolvePassword, so they never prompt for a password.
    if (options.command == "help") {
        PrintHelp(options.helpFor);
        return 0;
    }
    if (options.command == "version") {
        printf("kez %s\n", KEZ_VERSION);
        return 0;
    }
    SetConsoleQuiet(options.quiet);
    // A failed resolve still clears whatever password was taken, before the usage exit code is
    // returned.
    if (!ResolvePassword(options, error)) {
        ForgetKezPassword(options);
        fprintf(stderr, "kez: %s\n", error.c_str());
        return kExitUsage;
    }
    for (const Command& c : kCommandTable)
        if (options.command == c.letter) {
            // The command's result is returned as it is; the password is forgotten on this path as
            // well.
            int code = c.run(options);
            ForgetKezPassword(options);
            fflush(stdout);
            return code;
        }
    // Reached when ParseOptions accepted a command that has no row in kCommandTable.
    return kExitUsage;
}
