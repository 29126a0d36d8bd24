#pragma once
// Archive strings and integers of the program's binary files (suggestion caches, the link
// popularity cache, the site list).
//
// Integers are little-endian with nothing between them: byte, 16-bit, 32-bit.
// A string is a length prefix and its bytes, no terminator. The writer's prefixes:
//   n <= 254            1 byte n
//   255 <= n <= 65533   0xFF, n as 16-bit
//   n >= 65534          0xFF, 0xFFFF, n as 32-bit
// The reader also accepts 0xFF 0xFFFE <prefix> <UTF-16 units>, converted to the locale's
// multibyte encoding (units that cannot be converted become '?').
//
// Usage:
//   CArchiveWriter w;  w.WriteU16(n); w.WriteString(seed);  WriteFileAtomic(path, w.Bytes());
//   CArchiveReader r(bytes);
//   try { uint16_t n = r.ReadU16(); std::string s = r.ReadString(); }
//   catch (const CArchiveEndOfFile& e) { AfxMessageBox(e.what(), ...); }
// A reader never reads past its buffer and never allocates more than the bytes it holds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The platform's archive text for reading past the end of a file.
// fileName empty gives "An attempt was made to access an unnamed file past its end."
std::string ArchiveEndOfFileText(const std::string& fileName = {});

// Thrown by CArchiveReader when the data ends before what it announces; what() is
// ArchiveEndOfFileText().
class CArchiveEndOfFile : public std::runtime_error {
public:
    CArchiveEndOfFile();
};

class CArchiveWriter {
public:
    void WriteByte(uint8_t v);
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteString(std::string_view s);

    void Reserve(size_t n) { m_bytes.reserve(n); }
    const std::string& Bytes() const { return m_bytes; }
    std::string TakeBytes() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

class CArchiveReader {
public:
    // The reader keeps a view: data must outlive it.
    explicit CArchiveReader(std::string_view data) : m_data(data) {}
    // A temporary string would be gone before the first read.
    explicit CArchiveReader(std::string&&) = delete;

    // Each throws CArchiveEndOfFile when the data ends early (the position is then undefined).
    uint8_t ReadByte();
    uint16_t ReadU16();
    uint32_t ReadU32();
    std::string ReadString();
    // Appends the next string's bytes to out, with no string of its own on the way.
    void AppendString(std::string& out);

    size_t Position() const { return m_pos; }
    // Moves on n bytes; throws CArchiveEndOfFile when fewer remain.
    void Skip(size_t n) { Take(n); }
    size_t Remaining() const { return m_data.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_data.size(); }
    // How many texts came in the UTF-16 form.
    size_t Utf16Strings() const { return m_nUtf16; }

private:
    size_t ReadLength();
    std::string_view Take(size_t n);

    std::string_view m_data;
    size_t m_pos = 0;
    size_t m_nUtf16 = 0;
};
