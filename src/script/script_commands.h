// The names of the installer script's commands, in one place for the walker and
// for the checks kez makes when it stores a script. Names compare without regard
// to case; the whole name before '=' must match.
#pragma once

enum ScriptCommand {
    kCommandPath,
    kCommandSavePath,
    kCommandSilent,
    kCommandOverwrite,
    kCommandTitle,
    kCommandText,
    kCommandLicense,
    kCommandTempMode,
    kCommandPresetup,
    kCommandDelete,
    kCommandShortcut,
    kCommandSetup,
    kCommandExtSign,
    kCommandUninstall,
    kScriptCommandCount,
};

// Indexed by ScriptCommand.
static const char* const kScriptCommandNames[kScriptCommandCount] = {
    "Path",     "SavePath", "Silent",   "Overwrite", "Title", "Text",    "License",
    "TempMode", "Presetup", "Delete",   "Shortcut",  "Setup", "ExtSign", "Uninstall",
};
