// The end of a password's life: the typed password and every key derived from it
// are wiped. Called when a run ends (normally or through AbortRun) and before a
// new password replaces the old one.
#pragma once

void ForgetPassword();
