// A .ico file made into the resources a program's icon is: one image resource per
// size and the group that lists them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct IconImage {
    int width;   // pixels, 1 to 256
    int height;
    int bitCount;
    bool png;    // a PNG-compressed image (the large sizes)
    std::vector<uint8_t> data;
};

struct IconResources {
    std::vector<IconImage> images;  // resource ids firstId, firstId + 1, ...
    std::vector<uint8_t> group;     // the group directory naming them
};

// False with the reason in error when the bytes are not an icon file the system
// can show (no images, images outside the file, sizes above 256 pixels).
bool ReadIconFile(const std::vector<uint8_t>& file, uint16_t firstId, IconResources& out, std::string& error);
