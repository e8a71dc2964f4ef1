// The rename dialog RENAMEDLG: edits the name an entry is extracted under.
#pragma once

// Shows the name in nameBuffer (1024 bytes) and lets the user change it; true and
// the new name in nameBuffer on OK, false on Cancel.
bool AskNewName(char* nameBuffer);
