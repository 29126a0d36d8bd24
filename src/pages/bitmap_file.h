#pragma once
// Windows bitmap files (".BMP"): the 14-byte file header starting "BM", then the information
// header, the colour table and the pixel rows.
#include "pages/dib.h"

#include <cstdint>
#include <string>
#include <vector>

struct CBitmapData {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xFFRRGGBB, top row first
};

// Decodes a whole file's bytes. palette, when given, receives the colour table (0x00RRGGBB)
// if it has at most 256 entries, and is emptied otherwise.
bool ReadBitmap(const unsigned char* data, size_t n, CBitmapData& bitmap,
                std::vector<uint32_t>* palette = nullptr);

// Reads the file at path; bitmap is left unchanged when it fails.
bool LoadBitmapFile(const std::string& path, CBitmapData& bitmap,
                    std::vector<uint32_t>* palette = nullptr);
