// A .bmp file made into a bitmap resource: the file without its 14-byte file header.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct BitmapInfo {
    int width;
    int height;  // positive whether stored bottom-up or top-down
    int bitCount;
};

// False with the reason in error when the bytes are not a bitmap the system loads.
bool ReadBitmapFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& resource, BitmapInfo& info,
                    std::string& error);
