// Stand-ins for the parts of the run that are not written yet: the script walker
// and what it drives. They do nothing, so the stub starts and closes.
#pragma once
#include <stdint.h>

#include "app/extract_driver.h"
#include "app/sfx_session.h"

enum ScriptPhase : int32_t {
    PhaseStartDialog = 0,
    PhaseTempFolder = 1,
    PhaseDelete = 2,
    PhaseLicense = 3,
    PhaseSetup = 4,
    PhasePresetup = 5,
    PhaseShortcuts = 6,
    PhaseOptions = 7,
};
void RunScript(WindowHandle window, const char* script, ScriptPhase phase);

// The destination chosen in the start dialog, kept for SavePath.
void RememberDestination(const char* folder);
// Removes the temporary folder made in TempMode.
void RemoveTempFolder();
// The license dialog, owned by the start dialog: 1 accepted (or no license), 0 declined.
int ShowLicenseDialog(WindowHandle owner);
