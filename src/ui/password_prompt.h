// What the password prompt's answer means for the run, apart from the dialog
// that obtained it.
#pragma once
#include <stdint.h>

// dialogResult: 1 for OK (the typed password is in g_session.password), 0 for
// Cancel, -1 when the dialog could not be opened. Returns what AskPassword
// returns: true when a non-empty password was copied to out. Cancel empties out
// and requests a cancel. A prompt that could not be opened is no Cancel: it is
// reported and ends the run as a fatal error, since no password can be had.
// OK with an empty field gives false without a cancel; the next call asks again.
bool FinishPasswordPrompt(intptr_t dialogResult, char* out, const char* name);

// A run started with the silent switch has nobody to ask: an encrypted installer
// without a password (/P= or KEZ_PASSWORD) is reported and ends the run at once
// with kExitNoPassword.
[[noreturn]] void NoPasswordInSilentRun(const char* name);
