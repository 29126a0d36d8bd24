/*
 * Turns the bytes of a device-independent bitmap into opaque 32-bit pixels. ParseDibInfo has to
 * come first: it fills the CDibInfo whose limits the decoders rely on, and tells where the pixel
 * data start. DecodeDibPixels converts plain rows directly, while run-length data pass through a
 * buffer of colour indices, which ApplyRle changes and IndicesToPixels maps to colours.
 */
#include "pages/dib.h"

#include <algorithm>
#include <bit>

namespace {

uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t kOpaque = 0xFF000000u;

// A masked channel scaled to 8 bits.
uint32_t Channel(uint32_t value, uint32_t mask) {
    // A zero mask has no lowest set bit: countr_zero would give 32, and shifting by that much is
    // undefined.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    uint32_t v = (value & mask) >> shift;
    if (width >= 8)
        return (v >> (width - 8)) & 0xFF;
    // Spread the few bits over the whole 8-bit range.
    uint32_t out = 0;
    // The bits are repeated until at least 8 are filled, then the surplus is shifted out. The
    // 5-bit value 10110 (22) becomes 1011010110, and dropping 2 bits leaves 10110101 (181); 0
    // stays 0 and 31 becomes 255.
    for (int filled = 0; filled < 8; filled += width)
        out = (out << width) | v;
    return (out >> (((8 + width - 1) / width) * width - 8)) & 0xFF;
}

uint32_t Colour(const CDibInfo& info, uint32_t index) {
    return kOpaque | (index < info.colours.size() ? info.colours[index] : 0);
}

} // namespace

bool ParseDibInfo(const unsigned char* p, size_t n, CDibInfo& info, size_t& headerBytes) {
    if (n < 12)
        return false;
    const uint32_t size = U32(p);
    info = CDibInfo{};
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    if (size == 12) {
        // The old core header: 16-bit sizes, no compression, 3-byte colour entries.
        info.core = true;
        width = U16(p + 4);
        height = U16(p + 6);
        bitCount = U16(p + 10);
    } else {
        // With size between 40 and n, the fixed offsets read below and the later n - pos stay in
        // range.
        if (n < 40 || size < 40 || size > n)
            return false;
        width = static_cast<int32_t>(U32(p + 4));
        height = static_cast<int32_t>(U32(p + 8));
        bitCount = U16(p + 14);
        info.compression = U32(p + 16);
        info.clrUsed = U32(p + 32);
    }
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the height is
    // negated.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    info.width = width;
    info.topDown = height < 0;
    info.height = height < 0 ? -height : height;
    // Multiplied in 64 bits, because two large 32-bit sizes would overflow an int.
    if (int64_t(info.width) * info.height > kMaxDibPixels)
        return false;
    info.bitCount = bitCount;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    const bool rle = (info.compression == BI_RLE8 && bitCount == 8) ||
                     (info.compression == BI_RLE4 && bitCount == 4);
    const bool fields = info.compression == BI_BITFIELDS;
    if (!(info.compression == BI_RGB || rle || (fields && (bitCount == 16 || bitCount == 32))))
        return false;
    // Encoded pictures are stored bottom row first only.
    if (rle && info.topDown)
        return false;

    size_t pos = size;
    if (fields) {
        // A plain information header has the three masks after it; the longer ones inside.
        const unsigned char* m = p + 40;
        // After a 40-byte header the masks take 12 more bytes and push the colour table back. From
        // 52 bytes on the header holds them itself at offset 40; sizes between the two have no
        // room for them.
        if (size == 40) {
            if (n - pos < 12)
                return false;
            m = p + pos;
            pos += 12;
        } else if (size < 52) {
            return false;
        }
        for (int i = 0; i < 3; ++i)
            info.masks[i] = U32(m + 4 * i);
    } else if (bitCount == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    } else if (bitCount >= 24) {
        info.masks[0] = 0xFF0000;
        info.masks[1] = 0x00FF00;
        info.masks[2] = 0x0000FF;
    }

    uint64_t colours = info.clrUsed;
    // A count of zero stands for a full table, such as 16 entries at 4 bits per pixel.
    if (bitCount <= 8 && colours == 0)
        colours = uint64_t(1) << bitCount;
    if (colours > 256 && bitCount <= 8)
        colours = 256; // more entries than indices can reach
    const size_t entry = info.core ? 3 : 4;
    // Checked before the resize, so a damaged count causes neither a huge allocation nor reads
    // past n. Above 8 bits per pixel a table may be present too and is stepped over the same way.
    if (colours > (n - pos) / entry)
        return false;
    info.colours.resize(static_cast<size_t>(colours));
    // Entries are stored blue first, then green and red; the fourth byte of the longer form is
    // ignored.
    for (size_t i = 0; i < info.colours.size(); ++i, pos += entry)
        info.colours[i] = (uint32_t(p[pos + 2]) << 16) | (uint32_t(p[pos + 1]) << 8) | p[pos];
    headerBytes = pos;
    return true;
}

size_t DibStride(const CDibInfo& info) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 is 4 words, so 16 bytes.
    return ((size_t(info.width) * info.bitCount + 31) / 32) * 4;
}

bool ApplyRle(const unsigned char* data, size_t n, int width, int height, int bitCount,
              std::vector<uint8_t>& indices) {
    const size_t w = static_cast<size_t>(width);
    // Resized but not cleared: pixels the data skip must keep the value the previous frame gave
    // them.
    indices.resize(w * static_cast<size_t>(height));
    bool changed = false;
    WalkRle(data, n, width, height, bitCount, [&](size_t x, size_t y, uint8_t v) {
        uint8_t& at = indices[y * w + x];
        changed |= at != v;
        at = v;
    });
    return changed;
}

void IndicesToPixels(const CDibInfo& info, const std::vector<uint8_t>& indices,
                     std::vector<uint32_t>& out) {
    out.resize(size_t(info.width) * info.height);
    IndicesToRows(info, indices,
                  [&](int row) { return out.data() + size_t(row) * size_t(info.width); });
}

bool DecodeDibPixels(const CDibInfo& info, const unsigned char* bits, size_t n,
                     std::vector<uint32_t>& out) {
    if (info.compression == BI_RLE8 || info.compression == BI_RLE4) {
        // A single picture has no frame before it, so it starts from all zeros, and the result of
        // ApplyRle does not matter.
        std::vector<uint8_t> indices(size_t(info.width) * info.height, 0);
        ApplyRle(bits, n, info.width, info.height, info.bitCount, indices);
        IndicesToPixels(info, indices, out);
        return true;
    }
    const size_t stride = DibStride(info);
    // The padding of the last row counts as well: a 1 x 1 picture of 24 bits needs 4 bytes, not 3.
    if (stride * info.height > n)
        return false;
    out.assign(size_t(info.width) * info.height, 0);
    for (int y = 0; y < info.height; ++y) {
        const unsigned char* row = bits + stride * y;
        // In a bottom-up picture of 10 rows, stored row 0 lands in output row 9.
        const int target = info.topDown ? y : info.height - 1 - y;
        uint32_t* dst = out.data() + size_t(target) * info.width;
        for (int x = 0; x < info.width; ++x) {
            switch (info.bitCount) {
            case 1:
                // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
                dst[x] = Colour(info, (row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                dst[x] = Colour(info, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
                break;
            case 8:
                dst[x] = Colour(info, row[x]);
                break;
            default: {
                uint32_t v = 0;
                if (info.bitCount == 16)
                    v = U16(row + 2 * x);
                else if (info.bitCount == 24)
                    v = uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) |
                        (uint32_t(row[3 * x + 2]) << 16);
                else
                    v = U32(row + 4 * x);
                dst[x] = kOpaque | (Channel(v, info.masks[0]) << 16) |
                         (Channel(v, info.masks[1]) << 8) | Channel(v, info.masks[2]);
                break;
            }
            }
        }
    }
    return true;
}
