#pragma once
// The one CSV inside a downloaded list's zip file, read in pieces (libzip).
//
// Open() refuses a file that is not a zip, a zip without a CSV entry or with more than one,
// and an entry whose announced size passes the inflate limit; Read() stops one byte past the
// announced size whatever the data holds, and reports a damaged entry (longer or shorter than
// announced, CRC). The file is opened as data files are: a FIFO, a device or a link in its place
// is refused without waiting. Names from the zip reach messages quoted. Plain C++, one thread
// per reader.
#include <cstdint>
#include <memory>
#include <string>

inline constexpr uint64_t kMaxInflatedBytes = uint64_t(1) << 30; // 1 GB

class CZipCsvReader {
public:
    explicit CZipCsvReader(uint64_t maxInflated = kMaxInflatedBytes);
    ~CZipCsvReader();
    CZipCsvReader(const CZipCsvReader&) = delete;
    CZipCsvReader& operator=(const CZipCsvReader&) = delete;

    bool Open(const std::string& path);
    // Bytes read into buf (0 at the end of the entry), -1 on failure (see Error()).
    int64_t Read(char* buf, size_t cap);
    const std::string& Error() const { return m_strError; }
    const std::string& EntryName() const { return m_strEntry; }
    // The entry's size as the zip announces it.
    uint64_t EntrySize() const { return m_nSize; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint64_t m_nMax;
    uint64_t m_nSize = 0;
    uint64_t m_nRead = 0;
    std::string m_strEntry;
    std::string m_strError;
};
