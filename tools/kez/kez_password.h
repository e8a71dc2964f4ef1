// Where kez gets a password: the -p/-hp value, else the environment variable
// KEZ_PASSWORD (for scripts), else the terminal (without echo). kez a asks twice
// and refuses a password the stub could not reproduce.
#pragma once
#include <string>

#include "kez_options.h"

const char kPasswordVariable[] = "KEZ_PASSWORD";

// Fills options.password for the command and hands it to the run (g_session).
// False with a message in error when kez a must encrypt and has no usable password.
bool ResolvePassword(KezOptions& options, std::string& error);

// Clears every copy kez holds: the option, the run's password and the derived keys.
void ForgetKezPassword(KezOptions& options);

// An archive whose headers are encrypted, with no password given and a terminal:
// the password is asked for and checked on the first header, up to three times,
// before the run starts. False (after a message, code 3) when every try was wrong.
bool ConfirmHeaderPassword(const std::string& archive);
