// The execution level a program's manifest asks Windows for.
#pragma once
#include <string>

// "asInvoker", "highestAvailable" or "requireAdministrator" written into the
// manifest's requestedExecutionLevel (a trustInfo block is added when there is
// none). False when the text is not a manifest.
bool SetManifestLevel(std::string& manifest, const std::string& level);
