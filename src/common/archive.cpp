/*
 * Turns integers and strings into a flat byte sequence and back. The writer builds everything from
 * single bytes appended to one string. The reader moves a position through a view, and its reads
 * all pass through Take, the one place that checks the remaining length and advances. Reads must
 * follow the order of the writes, because the data carries no type marks.
 */
#include "common/archive.h"

#include <climits>
#include <cwchar>

std::string ArchiveEndOfFileText(const std::string& fileName) {
    return "An attempt was made to access " + (fileName.empty() ? "an unnamed file" : fileName) +
           " past its end.";
}

CArchiveEndOfFile::CArchiveEndOfFile() : std::runtime_error(ArchiveEndOfFileText()) {}

void CArchiveWriter::WriteByte(uint8_t v) {
    m_bytes.push_back(static_cast<char>(v));
}

void CArchiveWriter::WriteU16(uint16_t v) {
    WriteByte(static_cast<uint8_t>(v & 0xFF));
    WriteByte(static_cast<uint8_t>(v >> 8));
}

void CArchiveWriter::WriteU32(uint32_t v) {
    WriteU16(static_cast<uint16_t>(v & 0xFFFF));
    WriteU16(static_cast<uint16_t>(v >> 16));
}

void CArchiveWriter::WriteString(std::string_view s) {
    const size_t n = s.size();
    // A length of 254 is the single byte FE, while 300 (0x012C) becomes FF 2C 01. The 16-bit form
    // stops at 65533 because FFFE and FFFF in that place announce other forms to the reader.
    if (n < 0xFF) {
        WriteByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        WriteByte(0xFF);
        WriteU16(static_cast<uint16_t>(n));
    } else {
        WriteByte(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<uint32_t>(n));
    }
    m_bytes.append(s.data(), n);
}

std::string_view CArchiveReader::Take(size_t n) {
    // Tested before the position moves, so substr can't come up short and Remaining can't wrap
    // below zero.
    if (n > Remaining())
        throw CArchiveEndOfFile();
    const std::string_view part = m_data.substr(m_pos, n);
    m_pos += n;
    return part;
}

uint8_t CArchiveReader::ReadByte() {
    return static_cast<uint8_t>(Take(1)[0]);
}

uint16_t CArchiveReader::ReadU16() {
    const std::string_view b = Take(2);
    // The casts stop a signed char such as 0x80 from spreading its sign bit over the high byte.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
}

uint32_t CArchiveReader::ReadU32() {
    // Two statements fix the order, low half first; inside one expression the two reads could run
    // in either order.
    const uint32_t lo = ReadU16();
    const uint32_t hi = ReadU16();
    return lo | (hi << 16);
}

namespace {

constexpr size_t kUtf16Marker = static_cast<size_t>(-1);

void AppendLocal(std::string& out, char32_t cp) {
    char buf[MB_LEN_MAX];
    // A fresh conversion state for each character, so nothing carries over from the one before.
    std::mbstate_t st{};
    const size_t m = std::wcrtomb(buf, static_cast<wchar_t>(cp), &st);
    if (m == static_cast<size_t>(-1))
        out += '?';
    else
        out.append(buf, m);
}

} // namespace

// The byte length of a narrow string, or kUtf16Marker when a UTF-16 string follows.
size_t CArchiveReader::ReadLength() {
    const uint8_t b = ReadByte();
    if (b < 0xFF)
        return b;
    const uint16_t w = ReadU16();
    if (w == 0xFFFE)
        return kUtf16Marker;
    if (w == 0xFFFF)
        return ReadU32();
    return w;
}

std::string CArchiveReader::ReadString() {
    std::string out;
    AppendString(out);
    return out;
}

void CArchiveReader::AppendString(std::string& out) {
    size_t n = ReadLength();
    if (n != kUtf16Marker) {
        out.append(Take(n));
        return;
    }

    ++m_nUtf16;
    // The prefix follows again and counts 16-bit units; a second marker there is nonsense.
    n = ReadLength();
    // Dividing the remainder instead of doubling n avoids overflow, and testing before the reserve
    // keeps a damaged length from asking for huge memory.
    if (n == kUtf16Marker || n > Remaining() / 2)
        throw CArchiveEndOfFile();
    const std::string_view units = Take(n * 2);
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        const char32_t u =
            static_cast<uint8_t>(units[2 * i]) | (static_cast<uint8_t>(units[2 * i + 1]) << 8);
        // A high surrogate joins a low one behind it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra ++i then steps over the second unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t lo = static_cast<uint8_t>(units[2 * i + 2]) |
                                (static_cast<uint8_t>(units[2 * i + 3]) << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendLocal(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out += '?'; // lone surrogate
        else
            AppendLocal(out, u);
    }
}
