// Reading of the installer's command line: the text after the program name is kept
// for the programs the script starts; the silent switch and the deployment
// switches (/D=, /P=, /LOG=, /?) are interpreted.
#pragma once
#include <stdint.h>

// Fills g_session.commandTail, silentLevel and silentFromCommandLine from the whole
// command line as the system gives it (program name first). The tail is cut at
// 1023 characters.
//
// A token starting with '/' at the start of the tail or after a space, outside
// quotes, may be one of the installer's own switches (names in either case):
//   /D=FOLDER    the destination: everything after "=" to the end of the line
//                (spaces included, surrounding quotes dropped), so it comes last
//   /P=PASSWORD  the password, up to the next space outside quotes (quotes dropped)
//   /LOG=FILE    the run's log file, the same way
//   /?           the help
//   /uninstall   the uninstaller's run (and /uninstall=N,HANDLE, its copy's last step)
// These are taken out of commandTail (the password never reaches a program the
// script starts, and nothing of it stays in the tail's buffer); the silent switch
// stays in it and is looked for after they were taken out.
void ParseCommandLine(const char* commandLine);

// The /D= value in UTF-16 (g_session.destinationSwitchW) from the wide command line,
// found as ParseCommandLine finds it; empty when there is none.
void TakeDestinationSwitchW(const uint16_t* commandLine);

// Overwrites the value of a /P= switch in the process's own copy of its command
// line with '*', so that others reading it do not see the password. Either form.
void HidePasswordSwitch(char* commandLine);
void HidePasswordSwitch(uint16_t* commandLine);
