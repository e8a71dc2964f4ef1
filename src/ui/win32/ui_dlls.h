#pragma once

// Limits run-time library loads to the system folder; first thing at start.
void RestrictDllSearch();
// The rich edit libraries and the common controls, loaded once at start-up.
void LoadUiDlls();
void FreeUiDlls();
