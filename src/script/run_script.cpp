/*
 * Walks the installer script once per phase. Each line is read, its name is looked up in the
 * command table, its value is split into fields, and Carry acts on it. Silent and Overwrite act on
 * every walk. The other commands act only in their phase, setting g_session or calling the script
 * actions. Text and License blocks are read from the script position just after their line.
 */
#include "script/run_script.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "base/ui_seam.h"
#include "platform/code_page_text.h"
#include "script/script_actions.h"
#include "script/script_commands.h"
#include "script/script_line.h"
#include "script/text_block.h"

namespace {

// kScriptCommandCount serves as "no command": it is returned for an empty name and for a name
// matching no entry. CompareNoCase uses the user's locale.
ScriptCommand FindCommand(const char* name) {
    if (name[0] == 0) return kScriptCommandCount;
    for (int i = 0; i < kScriptCommandCount; i++)
        if (CompareNoCase(name, kScriptCommandNames[i]) == 0) return (ScriptCommand)i;
    return kScriptCommandCount;
}

void ApplySilent(const char* value) {
    // Once the level is 1 it stays there: later Silent lines and walks leave it.
    if (g_session.silentLevel == 1) return;
    char c = value[0];
    // A digit gives its value, so "Silent=0" gives 0. Anything else, an empty value included,
    // gives 2.
    g_session.silentLevel = (c >= '0' && c <= '9') ? c - '0' : 2;
}

// Tests, not a switch: cases 0 and '0'..'2' made a 51-entry jump table, whose
// addresses the stub's relocations repeat.
void ApplyOverwrite(const char* value) {
    char c = value[0];
    // An empty value means '1'. '0' clears both flags, '1' sets overwriteAll alone, '2' sets
    // skipAll alone, and other values are ignored.
    if (c == 0) c = '1';
    if (c < '0' || c > '2') return;
    g_session.overwriteAll = c == '1';
    g_session.skipAll = c == '2';
}

// The notes pane holds no more; it also keeps the viewer's 6-fold document size
// far from overflowing.
const size_t kPendingTextLimit = 4194304;

// Text lines accumulate; a later one is set apart by a line break. A text that
// would pass the limit is left out whole.
void AppendPendingText(const char* text) {
    size_t old = g_session.pendingText != nullptr ? strlen(g_session.pendingText) : 0;
    // Any text after the first, even after an empty one, is preceded by the 4-byte "<br>".
    size_t separator = g_session.pendingText != nullptr ? 4 : 0;
    size_t length = strlen(text);
    // The joined text with its terminator must stay within the limit, or the new text is dropped
    // whole.
    if (old + separator + length >= kPendingTextLimit) return;
    char* joined = (char*)realloc(g_session.pendingText, old + separator + length + 1);
    if (joined == nullptr) ReportOutOfMemory();
    // For the first text the separator length is 0, and nothing is copied here.
    memcpy(joined + old, "<br>", separator);
    memcpy(joined + old + separator, text, length + 1);
    g_session.pendingText = joined;
}

// next is the script position after this line, where a Text or License block begins.
void Carry(ScriptCommand command, ScriptLine* line, const char* next, WindowHandle window, ScriptPhase phase) {
    // These two return before the phase is looked at, so every walk applies them again in script
    // order.
    switch (command) {
        case kCommandSilent: ApplySilent(line->value); return;
        case kCommandOverwrite: ApplyOverwrite(line->value); return;
        default: break;
    }
    switch (phase) {
        case PhaseOptions:
            if (command == kCommandTempMode) {
                g_session.tempMode = true;
                // A temporary folder is never chosen by the user: Install starts by itself.
                if (g_session.silentLevel == 0) g_session.silentLevel = 2;
            } else if (command == kCommandSavePath) {
                g_session.savePath = true;
            } else if (command == kCommandUninstall && line->fields[0][0] != 0) {
                // Uninstall counts only when its first field, the name, is not empty.
                g_session.uninstall = true;
            }
            break;
        case PhaseStartDialog:
            if (command == kCommandTitle && line->hasValue) {
                SetWindowCaption(window, line->value);
            } else if (command == kCommandPath && line->hasValue) {
                ResolveDestination(window, line->value);
            } else if (command == kCommandText) {
                if (line->hasValue) {
                    AppendPendingText(line->value);
                } else {
                    // A Text line without a value takes the block that follows it, and the block's
                    // buffer is freed once appended.
                    char* block = ReadTextBlock(next);
                    AppendPendingText(block);
                    free(block);
                }
            }
            break;
        case PhaseLicense:
            if (command == kCommandLicense) {
                if (line->hasValue && line->value[0] != 0) SetWindowCaption(window, line->value);
                // The earlier license text is freed, so the last License line read is the one that
                // stays.
                free(g_session.licenseText);
                g_session.licenseText = ReadTextBlock(next);
            }
            break;
        case PhaseTempFolder:
            if (command == kCommandTempMode) ChooseTempFolder(window, line->value, line->fields);
            break;
        case PhasePresetup:
            if (command == kCommandPresetup && line->hasValue) LaunchProgram(line->value, true);
            break;
        case PhaseDelete:
            if (command == kCommandDelete && line->hasValue) DeleteMatches(line->value);
            break;
        case PhaseShortcuts:
            if (command == kCommandShortcut && line->hasValue) CreateShortcut(line->fields);
            break;
        case PhaseSetup:
            if (command == kCommandSetup && line->hasValue) LaunchProgram(line->value, false);
            break;
        case PhaseUninstall:
            if (command == kCommandUninstall && line->fields[0][0] != 0) WriteUninstaller(line->fields);
            break;
    }
}

}  // namespace

void RunScript(WindowHandle window, const char* script, ScriptPhase phase) {
    if (script == nullptr) return;
    // Some 32 KiB: on the heap, the walk may run deep inside dialog procedures.
    ScriptLine* line = (ScriptLine*)malloc(sizeof(ScriptLine));
    if (line == nullptr) ReportOutOfMemory();
    const char* position = script;
    // ReadScriptLine returns the position after the line it read, or null at the end of the
    // script.
    while ((position = ReadScriptLine(position, true, line)) != nullptr) {
        ScriptCommand command = FindCommand(line->name);
        // Unknown names are skipped before their value is split.
        if (command == kScriptCommandCount) continue;
        const char* field = line->value;
        // Each SplitField call takes one field and returns the rest of the value for the next.
        for (uint32_t i = 0; i < kScriptFieldCount; i++) field = SplitField(field, line->fields[i]);
        Carry(command, line, position, window, phase);
    }
    free(line);
}
