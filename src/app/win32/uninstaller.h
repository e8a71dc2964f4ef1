// The uninstaller's run (the installer's file up to its archive, started with
// /uninstall): see README "Uninstalling".
#pragma once

// Removes what the record beside the module lists; returns the exit code.
int RunUninstaller();
