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

// The walk itself: put(x, y, index) for each pixel drawn (y counted from the bottom row), each
// inside the picture, at most once per pixel and row operation.
template <class PutFn>
void WalkRle(const unsigned char* data, size_t n, int width, int height, int bitCount,
             PutFn&& put) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // A picture needs at most one operation per pixel and per row (a run, a literal, a move or
    // an end of line) and one to end it; more can only repeat work, so it is not done.
    size_t budget = 2 * (w * h + h) + 2;
    const bool nibbles = bitCount == 4;
    size_t x = 0, y = 0; // x stops at the right edge: what lies beyond is never drawn
    size_t i = 0;
    while (i + 1 < n && y < h && budget > 0) {
        --budget;
        const unsigned count = data[i], value = data[i + 1];
        i += 2;
        if (count) {
            for (unsigned k = 0; k < count && x < w; ++k, ++x)
                put(x, y,
                    static_cast<uint8_t>(nibbles ? (k & 1 ? value & 0xF : value >> 4) : value));
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return;
        case 2: // move right and up
            if (i + 1 >= n)
                return;
            x = x + data[i] < w ? x + data[i] : w;
            y += data[i + 1];
            i += 2;
            break;
        default: { // literal pixels, padded to a word
            const size_t bytes = nibbles ? (value + 1) / 2 : value;
            for (unsigned k = 0; k < value && x < w; ++k, ++x) {
                const size_t at = i + (nibbles ? k / 2 : k);
                if (at >= n)
                    break;
                put(x, y,
                    static_cast<uint8_t>(nibbles ? (k & 1 ? data[at] & 0xF : data[at] >> 4)
                                                 : data[at]));
            }
            i += bytes + (bytes & 1);
            break;
        }
        }
    }
}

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
