/*
 * Checks a .bmp file's headers, and when the size and colour depth are ones accepted here, copies
 * everything after the 14-byte file header into resource. The pixel offset is checked but not
 * kept.
 */
#include "bitmap_file.h"

#include "pe_image.h"

bool ReadBitmapFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& resource, BitmapInfo& info,
                    std::string& error) {
    const size_t kFileHeader = 14;
    // Needs the file header plus the 12 bytes of the smallest header kind.
    if (file.size() < kFileHeader + 12 || file[0] != 'B' || file[1] != 'M') {
        error = "not a BMP picture";
        return false;
    }
    const uint8_t* dib = &file[kFileHeader];
    uint32_t headerSize = ReadLe32(dib);
    uint32_t bitsAt = ReadLe32(&file[10]);
    // A 12-byte header holds 16-bit width and height. Sizes 40 to 124 hold signed 32-bit values,
    // where a negative height marks top-down rows.
    if (headerSize == 12) {
        info.width = ReadLe16(dib + 4);
        info.height = ReadLe16(dib + 6);
        info.bitCount = ReadLe16(dib + 10);
    } else if (headerSize >= 40 && headerSize <= 124 && kFileHeader + headerSize <= file.size()) {
        info.width = (int32_t)ReadLe32(dib + 4);
        int32_t height = (int32_t)ReadLe32(dib + 8);
        info.height = height < 0 ? -height : height;
        info.bitCount = ReadLe16(dib + 14);
    } else {
        error = "the BMP picture has a header of an unknown kind";
        return false;
    }
    bool depthKnown = info.bitCount == 1 || info.bitCount == 4 || info.bitCount == 8 || info.bitCount == 16 ||
                      info.bitCount == 24 || info.bitCount == 32;
    if (info.width <= 0 || info.height <= 0 || info.width > 16384 || info.height > 16384 || !depthKnown) {
        error = "the BMP picture has no size or an unknown colour depth";
        return false;
    }
    // The pixels must start after the headers and inside the file: with a 40-byte header, bitsAt
    // must be at least 54.
    if (bitsAt < kFileHeader + headerSize || bitsAt >= file.size()) {
        error = "the BMP picture is cut short";
        return false;
    }
    resource.assign(file.begin() + kFileHeader, file.end());
    return true;
}
