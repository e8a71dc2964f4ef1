/*
 * Rewrites a program's resource section: the section is parsed into a flat list, the icon, side
 * picture, version and manifest entries are replaced or edited there, and the list is rebuilt into
 * a new section. Each setting applies only when it is non-empty. The edits run on a copy of the
 * stub that is swapped in at the end, so any failure leaves the caller's bytes as they were.
 */
#include "installer_resources.h"

#include <algorithm>

#include "bitmap_file.h"
#include "icon_file.h"
#include "manifest_level.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "version_resource.h"

namespace {

const uint16_t kEnglishUs = 0x409;

// Named types never match: only numeric types are compared.
bool IsType(const Resource& r, uint16_t type) { return r.type.name.empty() && r.type.id == type; }

// The language of the first resource of the type, so that replacements keep it.
uint16_t LanguageOf(const std::vector<Resource>& all, uint16_t type) {
    for (const Resource& r : all)
        if (IsType(r, type)) return r.language;
    // With no resource of the type, replacements fall back to US English.
    return kEnglishUs;
}

Resource Make(uint16_t type, uint16_t id, uint16_t language, std::vector<uint8_t> data) {
    Resource r;
    r.type = ResourceKey::Number(type);
    r.name = ResourceKey::Number(id);
    r.language = language;
    r.data = std::move(data);
    return r;
}

// With id left at -1, every resource of the type goes; otherwise only the one with that numeric
// name.
void RemoveType(std::vector<Resource>& all, uint16_t type, int id = -1) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Resource& r) {
                                 return IsType(r, type) && (id < 0 || (r.name.name.empty() && r.name.id == id));
                             }),
              all.end());
}

}  // namespace

bool ApplyInstallerResources(std::vector<uint8_t>& stub, const InstallerResources& settings, std::string& error) {
    PeLayout layout;
    if (!ReadPeLayout(stub, layout, error)) return false;
    if (layout.resourceSection < 0) {
        error = "the stub has no resources";
        return false;
    }
    const PeSection& section = layout.sections[(size_t)layout.resourceSection];
    // The smaller of raw and virtual size is taken, so the copy holds only bytes that are both
    // stored in the file and inside the section.
    std::vector<uint8_t> bytes(stub.begin() + section.rawOffset,
                               stub.begin() + section.rawOffset + std::min(section.rawSize, section.virtualSize));
    std::vector<Resource> all;
    if (!ReadResourceTree(bytes, section.virtualAddress, all, error)) return false;

    if (!settings.icon.empty()) {
        // The stub's images go: the new icon's ids start at 1 and would clash.
        IconResources icon;
        if (!ReadIconFile(settings.icon, 1, icon, error)) return false;
        // The language is read before the removal below, which would leave no resource to take it
        // from.
        uint16_t language = LanguageOf(all, kResourceGroupIcon);
        RemoveType(all, kResourceIcon);
        RemoveType(all, kResourceGroupIcon);
        // Ids 1, 2, ... match the firstId of 1 passed above, so the group entries name these
        // images.
        for (size_t i = 0; i < icon.images.size(); i++)
            all.push_back(Make(kResourceIcon, (uint16_t)(1 + i), language, icon.images[i].data));
        all.push_back(Make(kResourceGroupIcon, kInstallerIconId, language, icon.group));
    }
    if (!settings.picture.empty()) {
        std::vector<uint8_t> resource;
        BitmapInfo info;
        if (!ReadBitmapFile(settings.picture, resource, info, error)) return false;
        uint16_t language = LanguageOf(all, kResourceBitmap);
        RemoveType(all, kResourceBitmap, kInstallerPictureId);
        all.push_back(Make(kResourceBitmap, kInstallerPictureId, language, resource));
    }
    if (!settings.versionTexts.empty()) {
        uint16_t language = LanguageOf(all, kResourceVersion);
        // All version resources are removed; the new one always gets id 1.
        RemoveType(all, kResourceVersion);
        all.push_back(Make(kResourceVersion, 1, language, BuildVersionResource(settings.versionTexts)));
    }
    if (!settings.executionLevel.empty()) {
        bool found = false;
        // Each manifest resource is rewritten, and one that cannot be read fails the whole call.
        for (Resource& r : all) {
            if (!IsType(r, kResourceManifest)) continue;
            std::string text(r.data.begin(), r.data.end());
            if (!SetManifestLevel(text, settings.executionLevel)) {
                error = "the stub's manifest cannot be read";
                return false;
            }
            r.data.assign(text.begin(), text.end());
            found = true;
        }
        if (!found) {
            error = "the stub has no manifest";
            return false;
        }
    }
    std::vector<uint8_t> rebuilt = stub;
    if (!ReplaceResourceSection(rebuilt, BuildResourceSection(all, section.virtualAddress, settings.timeStamp), error))
        return false;
    // The link time is written into the copy after the section is replaced.
    if (settings.setProgramTime) WriteLe32(&rebuilt[layout.timeStampOffset], settings.timeStamp);
    stub.swap(rebuilt);
    return true;
}

uint32_t InstallerChecksumOffset(const std::vector<uint8_t>& stub) {
    PeLayout layout;
    std::string error;
    // 0 also stands for a stub whose layout cannot be read.
    return ReadPeLayout(stub, layout, error) ? (uint32_t)layout.checksumOffset : 0;
}
