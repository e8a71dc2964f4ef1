// The installer script: every phase walked over arbitrary text. The script comes
// from the archive comment, so anyone who hands out an installer writes it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/sfx_session.h"
#include "script/run_script.h"
#include "script/script_actions.h"
#include "script/text_block.h"

namespace {

// The outside actions only check that what they are handed is terminated in its buffer.
void CheckText(const char* text, size_t size) {
    if (memchr(text, 0, size) == nullptr) abort();
}

}  // namespace

void ResolveDestination(WindowHandle, const char* value) { CheckText(value, 4096); }
void ChooseTempFolder(WindowHandle, const char* value, char fields[6][4096]) {
    CheckText(value, 4096);
    for (int i = 0; i < 6; i++) CheckText(fields[i], 4096);
}
void LaunchProgram(char* command, bool) { CheckText(command, 4096); }
void DeleteMatches(const char* value) { CheckText(value, 4096); }
void CreateShortcut(char fields[6][4096]) {
    for (int i = 0; i < 6; i++) CheckText(fields[i], 4096);
}
void WriteUninstaller(char fields[6][4096]) {
    for (int i = 0; i < 6; i++) CheckText(fields[i], 4096);
}
void BeginInstallRecord() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the comment is kept: a zero byte ends the script.
    std::vector<char> script((const char*)data, (const char*)data + size);
    script.push_back(0);
    ResetSession();
    const ScriptPhase phases[] = {PhaseOptions,  PhaseStartDialog, PhaseLicense,   PhaseTempFolder,
                                  PhasePresetup, PhaseDelete,      PhaseShortcuts, PhaseUninstall, PhaseSetup};
    for (ScriptPhase phase : phases) RunScript(nullptr, script.data(), phase);
    if (g_session.licenseText != nullptr && strlen(g_session.licenseText) >= kTextBlockSize) abort();
    if (g_session.silentLevel < 0 || g_session.silentLevel > 9) abort();
    free(g_session.pendingText);
    free(g_session.licenseText);
    g_session.pendingText = g_session.licenseText = nullptr;
    return 0;
}
