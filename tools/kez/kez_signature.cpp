/*
 * Finds an installer's certificate table using plain seeks and reads. The DOS header gives the PE
 * header's offset, and the optional header's magic decides where the data directories begin. The
 * fifth directory entry then gives the table's file offset and size. A failed read, a wrong
 * signature, a missing entry or a table that runs past the end of the file leaves present false.
 */
#include "kez_signature.h"

#include <stdio.h>

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

bool ReadAt(FILE* file, long offset, uint8_t* out, size_t count) {
    return fseek(file, offset, SEEK_SET) == 0 && fread(out, 1, count, file) == count;
}

}  // namespace

ModuleSignature FindModuleSignature(const char* path) {
    ModuleSignature none = {false, 0, 0};
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return none;
    ModuleSignature found = none;
    uint8_t dos[64];
    // 4 bytes of "PE\0\0", the 20-byte file header, then the 2-byte optional-header magic.
    uint8_t pe[24 + 2];
    if (ReadAt(file, 0, dos, sizeof(dos)) && dos[0] == 'M' && dos[1] == 'Z') {
        // The DOS header's e_lfanew field at 0x3C holds the file offset of the PE signature.
        long peAt = (long)Le32(dos + 0x3C);
        if (ReadAt(file, peAt, pe, sizeof(pe)) && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            uint16_t magic = Le16(pe + 24);
            // Data directories: after 96 bytes of the optional header (PE32), 112 (PE32+).
            long directories = peAt + 24 + (magic == 0x20B ? 112 : 96);
            uint8_t count[4], security[8];
            // The count read just before the directories is NumberOfRvaAndSizes; above 4 means the
            // certificate entry (index 4, 8 bytes each) exists.
            if ((magic == 0x10B || magic == 0x20B) && ReadAt(file, directories - 4, count, 4) && Le32(count) > 4 &&
                ReadAt(file, directories + 4 * 8, security, 8) && fseek(file, 0, SEEK_END) == 0) {
                uint64_t offset = Le32(security), size = Le32(security + 4);
                uint64_t fileSize = (uint64_t)ftell(file);
                // A zero offset or size means unsigned; offset 1000 with size 600 in a 1500-byte
                // file is rejected as running past the end.
                if (size != 0 && offset != 0 && offset + size <= fileSize) found = {true, offset, (uint32_t)size};
            }
        }
    }
    fclose(file);
    return found;
}
