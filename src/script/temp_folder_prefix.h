// The name the temporary folders of TempMode begin with, followed by a counter.
#pragma once

const char kTempFolderPrefix[] = "KezSFX";
const wchar_t kTempFolderPrefixW[] = L"KezSFX";
