#pragma once

// The rich edit libraries and the common controls, loaded once at start-up.
void LoadUiDlls();
void FreeUiDlls();
