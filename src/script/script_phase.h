// The moments of a run at which the installer script is walked.
#pragma once
#include <stdint.h>

enum ScriptPhase : int32_t {
    PhaseStartDialog = 0,
    PhaseTempFolder = 1,
    PhaseDelete = 2,
    PhaseLicense = 3,
    PhaseSetup = 4,
    PhasePresetup = 5,
    PhaseShortcuts = 6,
    PhaseOptions = 7,
    PhaseUninstall = 8,  // Install, after PhaseShortcuts, when nothing went wrong
};
