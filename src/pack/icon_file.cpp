/*
 * Turns the bytes of an icon file into an icon resource set: the six-byte header and the
 * sixteen-byte directory entries are checked first, then each image is copied out whole and
 * measured from its own header, PNG or bitmap, and a fourteen-byte group entry is built for it.
 * The group is the file's header followed by these entries, and images keep the file's order, so
 * image i gets id firstId + i. Any failure leaves a reason in error and returns false.
 */
#include "icon_file.h"

#include <string.h>

#include "pe_image.h"

namespace {

uint32_t ReadBe32(const uint8_t* p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool ReadIconFile(const std::vector<uint8_t>& file, uint16_t firstId, IconResources& out, std::string& error) {
    out = IconResources();
    // The header's first word must be 0 and its second 1; other values are rejected.
    if (file.size() < 6 || ReadLe16(&file[0]) != 0 || ReadLe16(&file[2]) != 1) {
        error = "not an icon file";
        return false;
    }
    size_t count = ReadLe16(&file[4]);
    if (count == 0 || file.size() < 6 + 16 * count) {
        error = count == 0 ? "the icon file holds no image" : "the icon file is cut short";
        return false;
    }
    out.group.resize(6 + 14 * count);
    memcpy(&out.group[0], &file[0], 6);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* entry = &file[6 + 16 * i];
        uint32_t size = ReadLe32(entry + 8);
        uint32_t offset = ReadLe32(entry + 12);
        // The size check is written as size > file.size() - offset after offset is known to be in
        // range, so offset + size cannot overflow.
        if (size < 40 || offset > file.size() || size > file.size() - offset) {
            error = "image " + std::to_string(i + 1) + " lies outside the icon file";
            return false;
        }
        IconImage image;
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        const uint8_t* d = image.data.data();
        image.png = memcmp(d, kPngSignature, 8) == 0;
        if (image.png) {
            // PNG width and height are big-endian words at bytes 16 and 20, inside the IHDR chunk
            // that must follow the signature.
            if (size < 24 || memcmp(d + 12, "IHDR", 4) != 0) {
                error = "image " + std::to_string(i + 1) + " is a damaged PNG";
                return false;
            }
            image.width = (int)ReadBe32(d + 16);
            image.height = (int)ReadBe32(d + 20);
            image.bitCount = ReadLe16(entry + 6);
        } else {
            // A device-independent bitmap holding the colour and mask images one
            // above the other.
            if (ReadLe32(d) < 40) {
                error = "image " + std::to_string(i + 1) + " is neither a bitmap nor a PNG";
                return false;
            }
            image.width = (int)ReadLe32(d + 4);
            // The header's height covers both stacked images, so a 32x32 icon reads 64 here and is
            // halved to 32.
            image.height = (int)ReadLe32(d + 8) / 2;
            image.bitCount = ReadLe16(d + 14);
        }
        if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256) {
            error = "image " + std::to_string(i + 1) + " is " + std::to_string(image.width) + "x" +
                    std::to_string(image.height) + " pixels: icons are 256 pixels at most";
            return false;
        }
        // The group entry is the file's entry with the resource id in place of the
        // offset; the size bytes say 0 for 256.
        uint8_t* g = &out.group[6 + 14 * i];
        // Only the low byte is stored, so 256 becomes 0 as the group format requires; 48 stays 48.
        g[0] = (uint8_t)(image.width & 0xFF);
        g[1] = (uint8_t)(image.height & 0xFF);
        memcpy(g + 2, entry + 2, 10);
        // A zero bit count or plane count copied from the file entry is replaced by the image's
        // own bit count and by 1 planes.
        if (ReadLe16(g + 6) == 0) WriteLe16(g + 6, (uint16_t)image.bitCount);
        if (ReadLe16(g + 4) == 0) WriteLe16(g + 4, 1);
        // Bytes 12 and 13 hold the resource id where the file entry had its four-byte offset.
        WriteLe16(g + 12, (uint16_t)(firstId + i));
        out.images.push_back(image);
    }
    return true;
}
