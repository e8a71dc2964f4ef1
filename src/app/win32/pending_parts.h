// Stand-ins for the parts of the run that are not written yet: the script walker
// and what it drives. They do nothing, so the stub starts and closes.
#pragma once
#include <stdint.h>

#include "app/extract_driver.h"
#include "base/sfx_session.h"
#include "script/script_actions.h"
#include "script/script_phase.h"

void RunScript(WindowHandle window, const char* script, ScriptPhase phase);

// The license dialog, owned by the start dialog: 1 accepted (or no license), 0 declined.
int ShowLicenseDialog(WindowHandle owner);
