// The process-wide run state. One instance, read and written directly by every
// subsystem; it lives for the whole process.
#pragma once
#include <stdint.h>

#include "base/wide_char.h"

class HtmlView;

// Window and module handles are kept opaque so the portable code needs no windows.h.
typedef void* WindowHandle;
typedef void* ModuleHandle;
typedef void* IconHandle;
typedef void* BitmapHandle;

enum RunState : int32_t {
    kRunning = 0,
    kCancelRequested = 1,
    kClosing = 2,
};

struct SfxSession {
    char modulePath[1024];      // for messages; the file is opened by its wide name
    WideChar modulePathW[1024];
    char commandTail[1024];
    int32_t silentLevel;
    bool silentFromCommandLine;
    // The installer's own command-line switches (app/command_line.h).
    char destinationSwitch[1024];  // /D=: empty when not given
    WideChar destinationSwitchW[1024];  // the same as the system has it
    char logName[1024];            // /LOG=: empty when not given
    bool helpSwitch;               // /?
    // /uninstall: 1 removes what the record beside the module lists; 2 (/uninstall=L,H,
    // a copy in the temporary folder) waits for process handle H to end, then
    // removes the uninstaller of the folder given by /D=, and that folder and the
    // ones above it, L in all, that the installation made, as far as they are empty.
    int32_t uninstallMode;
    uint32_t uninstallWait;
    uint32_t uninstallLevels;
    ModuleHandle moduleInstance;
    IconHandle dialogIcon;
    BitmapHandle dialogBitmap;
    WindowHandle startDialog;
    WindowHandle promptOwner;
    int32_t runState;
    int32_t errorCount;
    bool extracting;
    bool finished;
    bool fatalShown;
    bool paneInUse;
    char* scriptText;
    int32_t scriptLength;

    // State of the script commands.
    bool tempMode;
    bool tempDeclined;
    bool savePath;
    char scriptPath[1024];     // destination chosen by the script's Path command
    char* pendingText;         // text to show in the start dialog's pane (owned)
    char* licenseText;         // license text for the license dialog (owned)
    WideChar tempFolder[1024]; // the temporary folder made in TempMode
    bool uninstall;            // the script has Uninstall: the installation is recorded
    uint32_t archiveOffset;    // where the archive starts in the module (the uninstaller ends there)

    bool overwriteAll;
    bool skipAll;
    char password[128];
    HtmlView* startView;
    HtmlView* licenseView;
    int32_t exitCode;
};

extern SfxSession g_session;

// Puts every field back to its initial value (used at start and by tests).
void ResetSession();
