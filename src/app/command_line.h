// Reading of the installer's command line: the text after the program name is kept
// for the programs the script starts, and only the silent switch is interpreted.
#pragma once

// Fills g_session.commandTail, silentLevel and silentFromCommandLine from the whole
// command line as the system gives it (program name first). The tail is cut at
// 1023 characters.
void ParseCommandLine(const char* commandLine);
