#include "pages/bitmap_file.h"

#include <fstream>
#include <iterator>

namespace {
constexpr size_t kFileHeaderBytes = 14;
// Far beyond any decoration; a bigger file is not read into memory.
constexpr std::streamoff kMaxFileBytes = std::streamoff(1) << 27;
} // namespace

bool ReadBitmap(const unsigned char* data, size_t n, CBitmapData& bitmap,
                std::vector<uint32_t>* palette) {
    if (n < kFileHeaderBytes || data[0] != 'B' || data[1] != 'M')
        return false;
    // The pixels follow the colour table; the file header's offset field is not trusted.
    const unsigned char* info = data + kFileHeaderBytes;
    const size_t rest = n - kFileHeaderBytes;
    CDibInfo dib;
    size_t headerBytes = 0;
    if (!ParseDibInfo(info, rest, dib, headerBytes))
        return false;
    CBitmapData out;
    if (!DecodeDibPixels(dib, info + headerBytes, rest - headerBytes, out.pixels))
        return false;
    out.width = dib.width;
    out.height = dib.height;
    if (palette) {
        if (dib.colours.size() <= 256)
            *palette = dib.colours;
        else
            palette->clear();
    }
    bitmap = std::move(out);
    return true;
}

bool LoadBitmapFile(const std::string& path, CBitmapData& bitmap, std::vector<uint32_t>* palette) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < std::streamoff(kFileHeaderBytes) || size > kMaxFileBytes)
        return false;
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    return ReadBitmap(bytes.data(), bytes.size(), bitmap, palette);
}
