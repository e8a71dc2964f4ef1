/*
 * Turns a program's resource section into a flat list of resources and lays such a list out again
 * as a new section. Reader walks the tree recursively from the root at offset 0. It keeps the type
 * and name keys in one shared path Resource on the way down and copies a Resource out of it at
 * each data entry on the third level. Any offset outside the section stops the walk with a reason
 * in error. BuildResourceSection sorts the list and measures every part first so all offsets are
 * known. It then writes the directories breadth first, followed by the names, the 16-byte data
 * entries and the 8-byte-aligned data.
 */
#include "resource_tree.h"

#include <algorithm>

#include "pe_image.h"

namespace {

// In a key word it marks a string offset, and in a target it marks a subdirectory rather than a
// data entry; the low 31 bits hold the offset.
const uint32_t kSubdirectoryFlag = 0x80000000u;
const int kLevels = 3;  // type, name, language

struct Reader {
    const std::vector<uint8_t>& section;
    uint32_t address;
    std::vector<Resource>& out;
    std::string& error;

    // Always returns false so callers can return Fail(...) directly.
    bool Fail(const char* why) {
        error = std::string("the resources are damaged: ") + why;
        return false;
    }

    bool Key(uint32_t raw, ResourceKey& key) {
        // Reset so a number key never keeps a name left from an earlier sibling in the shared
        // path.
        key = ResourceKey();
        if ((raw & kSubdirectoryFlag) == 0) {
            key.id = (uint16_t)raw;
            return true;
        }
        size_t at = raw & ~kSubdirectoryFlag;
        if (at + 2 > section.size()) return Fail("a name lies outside the section");
        size_t length = ReadLe16(&section[at]);
        // A name is a 16-bit length and that many UTF-16 units; length 5 at offset 100 needs a
        // section of at least 112 bytes.
        if (at + 2 + 2 * length > section.size()) return Fail("a name lies outside the section");
        for (size_t i = 0; i < length; i++) key.name += (char16_t)ReadLe16(&section[at + 2 + 2 * i]);
        if (key.name.empty()) return Fail("an empty name");
        return true;
    }

    bool Directory(size_t at, int level, Resource& path) {
        if (at + 16 > section.size()) return Fail("a directory lies outside the section");
        // The named and numbered counts sit at offsets 12 and 14 of the 16-byte header; 8-byte
        // entries follow, each a key word then a target.
        size_t count = (size_t)ReadLe16(&section[at + 12]) + ReadLe16(&section[at + 14]);
        if (at + 16 + 8 * count > section.size()) return Fail("a directory lies outside the section");
        for (size_t i = 0; i < count; i++) {
            const uint8_t* entry = &section[at + 16 + 8 * i];
            uint32_t target = ReadLe32(entry + 4);
            // path is shared by the recursion: each level overwrites its own field before
            // descending, so a leaf sees the type, name and language above it.
            if (level == 0 && !Key(ReadLe32(entry), path.type)) return false;
            if (level == 1 && !Key(ReadLe32(entry), path.name)) return false;
            if (level == 2) path.language = (uint16_t)ReadLe32(entry);
            bool subdirectory = (target & kSubdirectoryFlag) != 0;
            // Exactly three levels: anything else would be a loop or another layout.
            if (subdirectory != (level + 1 < kLevels)) return Fail("the directories are not three levels deep");
            if (subdirectory) {
                if (!Directory(target & ~kSubdirectoryFlag, level + 1, path)) return false;
                continue;
            }
            if ((size_t)target + 16 > section.size()) return Fail("a data entry lies outside the section");
            uint32_t rva = ReadLe32(&section[target]);
            uint32_t size = ReadLe32(&section[target + 4]);
            // rva is a load address and becomes a section offset by subtracting address; the size
            // test subtracts so nothing wraps: at address 0x1000, rva 0x1200 with 0x80 bytes spans
            // offsets 0x200 to 0x280.
            if (rva < address || rva - address > section.size() || size > section.size() - (rva - address))
                return Fail("resource data lies outside the section");
            Resource r = path;
            r.codePage = ReadLe32(&section[target + 8]);
            r.data.assign(section.begin() + (rva - address), section.begin() + (rva - address + size));
            out.push_back(r);
        }
        return true;
    }
};

// Named keys first, compared as the loader does (without regard to ASCII case),
// then numbers in order.
bool KeyLess(const ResourceKey& a, const ResourceKey& b) {
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    if (a.name.empty()) return a.id < b.id;
    // Only a-z are folded, so "Icon" and "ICON" are one key; other units compare by value.
    auto upper = [](char16_t c) { return (char16_t)(c >= 'a' && c <= 'z' ? c - 32 : c); };
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

// Two named keys equal under KeyLess match whatever their ids; two number keys match on id.
bool SameKey(const ResourceKey& a, const ResourceKey& b) { return !KeyLess(a, b) && !KeyLess(b, a); }

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) { WriteLe16(&out[at], (uint16_t)v); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { WriteLe32(&out[at], v); }

}  // namespace

bool ReadResourceTree(const std::vector<uint8_t>& section, uint32_t sectionAddress, std::vector<Resource>& out,
                      std::string& error) {
    // On failure out may still hold the resources read before the fault.
    out.clear();
    Resource path;
    Reader reader{section, sectionAddress, out, error};
    return reader.Directory(0, 0, path);
}

std::vector<uint8_t> BuildResourceSection(std::vector<Resource> resources, uint32_t sectionAddress, uint32_t timeStamp) {
    // Stable, so resources with equal type, name and language keep their given order; the list is
    // taken by value for this sort.
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!SameKey(a.type, b.type)) return KeyLess(a.type, b.type);
        if (!SameKey(a.name, b.name)) return KeyLess(a.name, b.name);
        return a.language < b.language;
    });
    // Sizes first: the three levels of directories, then the names, the data
    // entries and the data.
    struct Group {
        size_t first, count;
    };
    // Splits a sorted range into runs of one key; types A, A, B give groups {0,2} and {2,1}.
    auto groupBy = [&](size_t from, size_t to, bool byType) {
        std::vector<Group> groups;
        for (size_t i = from; i < to; i++) {
            const ResourceKey& k = byType ? resources[i].type : resources[i].name;
            if (groups.empty() || !SameKey(k, byType ? resources[groups.back().first].type
                                                      : resources[groups.back().first].name))
                groups.push_back({i, 0});
            groups.back().count++;
        }
        return groups;
    };
    std::vector<Group> types = groupBy(0, resources.size(), true);
    std::vector<std::vector<Group>> names;
    // Each directory is a 16-byte header plus 8 bytes an entry: the root has one entry per type,
    // each type one per name, each name one per language.
    size_t directories = 16 + 8 * types.size();
    for (const Group& t : types) {
        names.push_back(groupBy(t.first, t.first + t.count, false));
        directories += 16 + 8 * names.back().size();
        for (const Group& n : names.back()) directories += 16 + 8 * n.count;
    }
    size_t strings = 0;
    for (size_t t = 0; t < types.size(); t++) {
        const std::u16string& typeName = resources[types[t].first].type.name;
        // Each named key's string is counted once; number keys take no string space.
        strings += typeName.empty() ? 0 : 2 + 2 * typeName.size();
        for (const Group& n : names[t]) strings += resources[n.first].name.name.empty() ? 0 : 2 + 2 * resources[n.first].name.name.size();
    }
    // The data entries begin at the next multiple of four, so 250 bytes of directories and names
    // put them at 252.
    size_t entriesAt = (directories + strings + 3) & ~(size_t)3;
    size_t dataAt = entriesAt + 16 * resources.size();
    size_t total = dataAt;
    // Each resource's data starts on a multiple of eight, as when it is written; from 100, 20
    // bytes lie at 104..124 and 5 more at 128..133, total 133.
    for (const Resource& r : resources) total = ((total + 7) & ~(size_t)7) + r.data.size();

    // Zero-filled, so padding and header fields not written stay zero.
    std::vector<uint8_t> out(total, 0);
    size_t nextDirectory = 0, nextString = directories, nextData = dataAt;
    // Reserves the next header and its entries, writes the time stamp and counts, and returns
    // where the entries begin.
    auto directory = [&](size_t named, size_t numbered) {
        size_t at = nextDirectory;
        Put32(out, at + 4, timeStamp);
        Put16(out, at + 12, (uint32_t)named);
        Put16(out, at + 14, (uint32_t)numbered);
        nextDirectory += 16 + 8 * (named + numbered);
        return at + 16;
    };
    // Gives the entry word: the id, or the flagged offset of the string, which is written at the
    // next free place in the name area.
    auto key = [&](const ResourceKey& k) -> uint32_t {
        if (k.name.empty()) return k.id;
        size_t at = nextString;
        Put16(out, at, (uint32_t)k.name.size());
        for (size_t i = 0; i < k.name.size(); i++) Put16(out, at + 2 + 2 * i, k.name[i]);
        nextString += 2 + 2 * k.name.size();
        return (uint32_t)at | kSubdirectoryFlag;
    };
    auto namedCount = [&](const std::vector<Group>& groups, bool byType) {
        size_t n = 0;
        for (const Group& g : groups) n += !(byType ? resources[g.first].type : resources[g.first].name).name.empty();
        return n;
    };
    // Breadth first, as each level's entries point to the level below.
    size_t root = directory(namedCount(types, true), types.size() - namedCount(types, true));
    std::vector<size_t> typeDirs;
    for (size_t t = 0; t < types.size(); t++) {
        size_t named = namedCount(names[t], false);
        size_t at = directory(named, names[t].size() - named);
        Put32(out, root + 8 * t, key(resources[types[t].first].type));
        // at - 16 is the directory's own offset, which the entry points to.
        Put32(out, root + 8 * t + 4, (uint32_t)(at - 16) | kSubdirectoryFlag);
        typeDirs.push_back(at);
    }
    // Resources are visited in sorted order, so the n-th data entry belongs to the n-th resource,
    // as sized above.
    size_t entry = 0;
    for (size_t t = 0; t < types.size(); t++) {
        for (size_t n = 0; n < names[t].size(); n++) {
            const Group& g = names[t][n];
            size_t at = directory(0, g.count);
            Put32(out, typeDirs[t] + 8 * n, key(resources[g.first].name));
            Put32(out, typeDirs[t] + 8 * n + 4, (uint32_t)(at - 16) | kSubdirectoryFlag);
            for (size_t l = 0; l < g.count; l++, entry++) {
                const Resource& r = resources[g.first + l];
                size_t entryAt = entriesAt + 16 * entry;
                Put32(out, at + 8 * l, r.language);
                Put32(out, at + 8 * l + 4, (uint32_t)entryAt);
                nextData = (nextData + 7) & ~(size_t)7;
                // A data entry holds the load address, sectionAddress plus the offset, not the
                // section offset.
                Put32(out, entryAt, (uint32_t)(sectionAddress + nextData));
                Put32(out, entryAt + 4, (uint32_t)r.data.size());
                Put32(out, entryAt + 8, r.codePage);
                std::copy(r.data.begin(), r.data.end(), out.begin() + (long)nextData);
                nextData += r.data.size();
            }
        }
    }
    return out;
}
