// The kez command line: the command letter, the archive, the files and the switches.
// Switches are rows of one table (kez_options.cpp); a new switch is a new row and a
// field here.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// Exit code for a command line that cannot be used (beside the run's own codes).
const int kExitUsage = 7;

struct KezOptions {
    std::string command;             // "a", "l", "x", "t"; "help" for --help, "version"
    std::string helpFor;             // "kez x --help": the command whose help is shown
    std::string archive;
    std::vector<std::string> files;  // a: what to add; l, t, x: names or wildcards of entries
    std::string destination;         // x: the folder to extract into (empty: current)
    bool showComment = false;        // l -c: print the installer script too

    std::string commentFile;         // -z FILE: installer script into the comment
    bool sfx = false;                // -sfx[=STUB]: write an installer
    std::string stubPath;            // empty: kezsfx.exe next to kez
    std::string translationFile;     // -lang FILE: translations put in front of the archive
    std::string iconFile;            // -icon=FILE.ico: the installer's icon
    std::string pictureFile;         // -picture=FILE.bmp: the start dialog's side picture
    std::vector<std::pair<std::string, std::string>> versionTexts;  // -info:NAME=VALUE, in order given
    std::string elevation;           // -elevation=user|highest|admin; empty: the default
    bool quiet = false;              // -q: only warnings and errors
    bool excludeBasePath = false;    // -ep1
    enum Overwrite { kOverwriteAsk, kOverwriteAll, kOverwriteNone };
    Overwrite overwrite = kOverwriteAsk;  // -o+ / -o-: existing files when extracting
    std::string password;            // -pPASSWORD (or KEZ_PASSWORD, or asked)
    bool encrypt = false;            // a: -p or -hp given, the files' data is encrypted
    bool encryptHeaders = false;     // a: -hp, the headers (names, sizes, comment) too
    int encryptVersion = 36;         // a: -ev29 for the older key scheme
    bool encryptVersionGiven = false;
    int method = 3;                  // -m0..-m5: 0 stores, 1..5 compress (LzEncoder level)
    bool solid = false;              // -s (the default with -sfx; -s- not): files continue each other's data
    int threads = 0;                 // -mt<N>: threads that pack; 0: one per processor
    bool ppm = false;                // -mc[ORDER[:MB]]: files coded with PPM instead of LZ
    unsigned ppmOrder = 6;           // model order, 2..64
    unsigned ppmMegabytes = 16;      // model memory; the installer allocates as much
    bool storeSecurity = false;      // a: -sec, each file's security descriptor (Windows only)
    bool storeStreams = false;       // a: -streams, each file's alternate streams (Windows only)
    uint64_t volumeSize = 0;         // a: -v<SIZE>[k|m|g], volumes of at most SIZE bytes; 0 none
    bool olderVolumeNames = false;   // a: -vo, volumes named name.k00, name.k01, ...
};

// Fills options from argv; false with a message for the user in error.
bool ParseOptions(int argc, char** argv, KezOptions& options, std::string& error);
// The switch part of the help text: every switch, or those of one command.
std::string SwitchHelp(const std::string& command = "");
