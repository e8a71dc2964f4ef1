// kez: builds, lists (and later tests and extracts) Kez archives and installers.
#include <stdio.h>
#include <string.h>

#include <string>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "kez_commands.h"
#include "kez_host.h"
#include "kez_options.h"
#include "kez_password.h"
#include "platform/text_encoding.h"

namespace {

struct Command {
    const char* letter;
    int (*run)(const KezOptions&);
    const char* usage;
    const char* summary;
};

const Command kCommandTable[] = {
    {"a", RunAdd, "kez a [switches] ARCHIVE FILES...",
     "create ARCHIVE (replacing it) from the files and folders (folders with\n"
     "                            everything in them)"},
    {"l", RunList, "kez l ARCHIVE", "list the entries of an archive or installer"},
    {"x", RunExtract, "kez x [switches] ARCHIVE [DEST]",
     "extract an archive or installer into DEST (default: the current folder)"},
    {"t", RunTest, "kez t ARCHIVE", "test every entry: decode it and check its CRC"},
    {"keys", RunKeys, "kez keys [FILE]", "write a translation file to fill in: every text of the\n"
     "                            installer (to FILE or the standard output)"},
};

void PrintHelp() {
    printf("kez - builds and lists Kez archives and installers\n\nUsage:\n");
    for (const Command& c : kCommandTable) printf("  %-24s  %s\n", c.usage, c.summary);
    printf("  kez --help                  show this text\n\nSwitches:\n%s", SwitchHelp().c_str());
    printf("\nExit codes: 0 success, 1 warning, 2 fatal error, 3 damaged archive, 5 write error,\n"
           "6 cannot open a file, 7 bad command line, 8 not enough memory, 9 cannot create a file,\n"
           "255 stopped by the user.\n");
}

}  // namespace

int main(int argc, char** argv) {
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
    if (options.command == "help") {
        PrintHelp();
        return 0;
    }
    if (!ResolvePassword(options, error)) {
        ForgetKezPassword(options);
        fprintf(stderr, "kez: %s\n", error.c_str());
        return kExitUsage;
    }
    for (const Command& c : kCommandTable)
        if (options.command == c.letter) {
            int code = c.run(options);
            ForgetKezPassword(options);
            fflush(stdout);
            return code;
        }
    return kExitUsage;
}
