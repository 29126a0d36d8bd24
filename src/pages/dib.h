#pragma once
// Device-independent bitmaps as bitmap files and clip frames carry them: the information
// header and its colour table, and the clip frames' pixel rows, decoded to 0xFFRRGGBB pixels,
// top row first. Bitmap files are decoded by the toolkit's reader (bitmap_file.h); this part
// checks their layout and decodes what the toolkit cannot: clip frames, which change the frame
// before them.
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

struct CDibInfo {
    int width = 0;
    int height = 0; // rows, always positive
    bool topDown = false;
    bool core = false; // the 12-byte header, whose colour entries have 3 bytes
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> colours; // 0x00RRGGBB
    uint32_t masks[3] = {0, 0, 0};
};

// The largest picture accepted, in pixels (1024 x 1024, more than the whole window; the
// decorations are button-sized); bigger headers are taken as damaged.
inline constexpr int64_t kMaxDibPixels = int64_t(1) << 20;

// Reads the header and the colour table from the start of p. On success, headerBytes is where
// the pixel data begin. Only what the program can draw is accepted: 1, 4, 8, 16, 24 and 32
// bits per pixel, plain rows, bit fields for 16 and 32, run-length encoding for 4 and 8.
bool ParseDibInfo(const unsigned char* p, size_t n, CDibInfo& info, size_t& headerBytes);

// Bytes of one plain pixel row, padded to four bytes.
size_t DibStride(const CDibInfo& info);

// Decodes the pixel data; plain rows must all be there, encoded data may end early (the rest
// stays colour 0).
bool DecodeDibPixels(const CDibInfo& info, const unsigned char* bits, size_t n,
                     std::vector<uint32_t>& out);

// Applies run-length encoded 8-bit (or, with bitCount 4, 4-bit) data to a picture of colour
// indices (bottom row first, as the encoding counts rows); for clips, each frame changes the one
// before it. Runs that leave the picture are cut off, and the work never exceeds what the
// picture's size can need. Returns whether any index changed.
bool ApplyRle(const unsigned char* data, size_t n, int width, int height, int bitCount,
              std::vector<uint8_t>& indices);

// Colour indices (bottom row first) to pixels (top row first); an index outside the colour
// table is black. The second form writes the rows where row(y) says.
void IndicesToPixels(const CDibInfo& info, const std::vector<uint8_t>& indices,
                     std::vector<uint32_t>& out);
template <class RowFn>
void IndicesToRows(const CDibInfo& info, const std::vector<uint8_t>& indices, RowFn&& row) {
    uint32_t table[256];
    for (size_t i = 0; i < 256; ++i)
        table[i] = 0xFF000000u | (i < info.colours.size() ? info.colours[i] : 0);
    const size_t w = static_cast<size_t>(info.width);
    for (int y = 0; y < info.height; ++y) {
        uint32_t* dst = row(info.height - 1 - y);
        const uint8_t* src = indices.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x)
            dst[x] = table[src[x]];
    }
}
