// The resources kez sets in its copy of the installer stub: icon, side picture,
// version texts and the execution level of the manifest. The resource section is
// rebuilt whole; the stub's other resources (dialogs, strings) stay as they were.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/win32/resources/resource_ids.h"

// The ids the stub loads its icon and side picture by.
const uint16_t kInstallerIconId = IDR_MAIN_ICON;
const uint16_t kInstallerPictureId = IDR_SIDE_BITMAP;

struct InstallerResources {
    std::vector<uint8_t> icon;     // a .ico file; empty keeps the stub's icon
    std::vector<uint8_t> picture;  // a .bmp file; empty keeps the stub's picture
    std::vector<std::pair<std::string, std::string>> versionTexts;  // name, UTF-8 value
    std::string executionLevel;  // asInvoker, highestAvailable, requireAdministrator
    uint32_t timeStamp = 0;      // of the resource directories
    bool setProgramTime = false; // the program header's link time becomes timeStamp too
};

// Rewrites the stub in place; false with the reason in error (the stub is then
// unchanged).
bool ApplyInstallerResources(std::vector<uint8_t>& stub, const InstallerResources& settings, std::string& error);

// Where the header checksum lies in the stub (0: not a program). The checksum
// covers the whole installer, so it is written once the archive follows.
uint32_t InstallerChecksumOffset(const std::vector<uint8_t>& stub);
