// The walker of the installer script. The script is not run once from top to
// bottom: at each phase of the run the whole script is walked again and only the
// commands of that phase act.
#pragma once
#include "base/sfx_session.h"
#include "script/script_phase.h"

// window: the dialog the phase works on (null in PhaseSetup). A null script
// does nothing.
void RunScript(WindowHandle window, const char* script, ScriptPhase phase);
