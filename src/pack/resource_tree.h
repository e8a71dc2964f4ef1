// The resource section of a program as a plain list: type, name and language of
// each resource with its bytes. Read from a program's section, and laid out again
// as a whole new section.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// A type or a name: a number, or a string (as the resource compiler stored it).
struct ResourceKey {
    std::u16string name;  // empty: the number is the key
    uint16_t id = 0;

    static ResourceKey Number(uint16_t id) {
        ResourceKey k;
        k.id = id;
        return k;
    }
    bool operator==(const ResourceKey& o) const { return name == o.name && id == o.id; }
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
};

// Standard types the installer's resources use.
const uint16_t kResourceBitmap = 2;
const uint16_t kResourceIcon = 3;
const uint16_t kResourceGroupIcon = 14;
const uint16_t kResourceVersion = 16;
const uint16_t kResourceManifest = 24;

// Reads the section (its bytes and the address it is loaded at); false with the
// reason in error.
bool ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionAddress, std::vector<Resource>& out,
                      std::string& error);

// Lays the resources out as a section loaded at sectionAddress: directories in the
// order the loader searches them (named keys first, by name, then numbers), the
// names, the data entries, the data. Every directory carries timeStamp.
std::vector<uint8_t> BuildResourceSection(std::vector<Resource> resources, uint32_t sectionAddress, uint32_t timeStamp);
