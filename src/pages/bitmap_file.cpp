#include "pages/bitmap_file.h"

#include "common/data_file.h"

#include "pages/dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace {

constexpr size_t kFileHeaderBytes = 14;
// Far beyond any decoration; a bigger file is not read into memory.
constexpr size_t kMaxFileBytes = size_t(1) << 27;

void Put16(QByteArray& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(QByteArray& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// The picture as the toolkit reads every variant alike: a file header whose pixel offset is the
// one the colour table implies (the stored offset is not trusted), the 40-byte information
// header, the masks, a full table of 4-byte colour entries (indices beyond the file's table are
// black) and exactly the pixel rows.
QByteArray PlainFile(const CDibInfo& info, const unsigned char* bits) {
    const bool fields = info.compression == BI_BITFIELDS;
    const size_t colours = info.bitCount <= 8 ? size_t(1) << info.bitCount : 0;
    const size_t rows = DibStride(info) * info.height;
    const size_t offset = kFileHeaderBytes + 40 + (fields ? 12 : 0) + 4 * colours;
    QByteArray s;
    s.reserve(static_cast<qsizetype>(offset + rows));
    s += "BM";
    Put32(s, static_cast<uint32_t>(offset + rows));
    Put32(s, 0);
    Put32(s, static_cast<uint32_t>(offset));
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(info.width));
    Put32(s, static_cast<uint32_t>(info.topDown ? -info.height : info.height));
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(info.bitCount));
    Put32(s, info.compression);
    Put32(s, static_cast<uint32_t>(rows));
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, static_cast<uint32_t>(colours));
    Put32(s, 0);
    if (fields)
        for (uint32_t m : info.masks)
            Put32(s, m);
    for (size_t i = 0; i < colours; ++i)
        Put32(s, i < info.colours.size() ? info.colours[i] : 0);
    s.append(reinterpret_cast<const char*>(bits), static_cast<qsizetype>(rows));
    return s;
}

bool DecodePlain(const CDibInfo& info, const unsigned char* bits, size_t n, QImage& out) {
    if (DibStride(info) * info.height > n)
        return false; // rows cut short
    QByteArray file = PlainFile(info, bits);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (!reader.read(&image) || image.width() != info.width || image.height() != info.height)
        return false;
    out = image.convertToFormat(QImage::Format_RGB32);
    return !out.isNull();
}

bool DecodeEncoded(const CDibInfo& info, const unsigned char* bits, size_t n, QImage& out) {
    QImage image(info.width, info.height, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    uint32_t table[256];
    for (size_t i = 0; i < 256; ++i)
        table[i] = 0xFF000000u | (i < info.colours.size() ? info.colours[i] : 0);
    // What the runs do not reach keeps colour 0.
    image.fill(table[0]);
    uchar* const rows = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int bottom = info.height - 1;
    WalkRle(bits, n, info.width, info.height, info.bitCount, [&](size_t x, size_t y, uint8_t v) {
        reinterpret_cast<uint32_t*>(rows + (bottom - static_cast<qsizetype>(y)) * stride)[x] =
            table[v];
    });
    out = std::move(image);
    return true;
}

} // namespace

bool ReadBitmap(const unsigned char* data, size_t n, QImage& bitmap,
                std::vector<uint32_t>* palette) {
    if (n < kFileHeaderBytes || data[0] != 'B' || data[1] != 'M')
        return false;
    // The pixels follow the colour table; the file header's offset field is not trusted.
    const unsigned char* header = data + kFileHeaderBytes;
    const size_t rest = n - kFileHeaderBytes;
    CDibInfo info;
    size_t headerBytes = 0;
    if (!ParseDibInfo(header, rest, info, headerBytes))
        return false;
    const unsigned char* bits = header + headerBytes;
    const size_t bitBytes = rest - headerBytes;
    QImage out;
    const bool encoded = info.compression == BI_RLE8 || info.compression == BI_RLE4;
    if (!(encoded ? DecodeEncoded(info, bits, bitBytes, out)
                  : DecodePlain(info, bits, bitBytes, out)))
        return false;
    if (palette) {
        if (info.colours.size() <= 256)
            *palette = info.colours;
        else
            palette->clear();
    }
    bitmap = std::move(out);
    return true;
}

bool LoadBitmapFile(const std::string& path, QImage& bitmap, std::vector<uint32_t>* palette) {
    // Only a regular file is read, and a FIFO in its place never makes this wait.
    const CDataFileRead file = ReadDataFile(path, kMaxFileBytes);
    if (file.status != DataFileStatus::Ok)
        return false;
    return ReadBitmap(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(),
                      bitmap, palette);
}
