// Recording stand-ins for the script's outside actions, so that the walker's
// choice of command, phase and arguments can be checked natively.
#pragma once
#include <string>
#include <vector>

extern std::vector<std::string> g_actions;
