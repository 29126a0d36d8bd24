#pragma once
// Small lists in the real formats, made by the tests themselves.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// "rank,domain" lines with CRLF ends: rank i for "site<i>.example" unless named in extra
// (which replace those ranks).
std::string TrancoCsv(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
// The Majestic Million header and rows: rank i, "site<i>.example", subnets 1000000 - i,
// IPs 2000000 - i, unless named in extra.
std::string MajesticCsv(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
std::string MajesticHeader();
// Common Crawl's domain ranks: the header, then harmonic position i, PageRank position
// rows + 1 - i, hosts i % 7 + 1, the name reversed ("example.site<i>"), unless named in extra.
std::string CommonCrawlRanks(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
// The CrUX top list: "origin,rank", origin i "https://site<i>.example" in bucket 1000 for the
// first thousand, 5000 for the next four, 10000 beyond, unless named in extra (whole origins).
std::string CruxCsv(int rows, const std::vector<std::pair<int, std::string>>& extra = {});
// One gzip member of the bytes.
std::string Gzip(const std::string& bytes);

// A zip file (deflated entries) made with libzip.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);
// Sets the uncompressed size of the zip's first entry, in the local and the central header.
void PatchUncompressedSize(std::string& zip, uint32_t size);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// Another program holding the database locked, as one does with SQLite's exclusive locking mode:
// a reader waits for it even in WAL mode (where a plain write transaction stops no reader).
struct sqlite3;
class CLockedDatabase {
public:
    explicit CLockedDatabase(const std::string& path);
    ~CLockedDatabase() { Release(); }
    CLockedDatabase(const CLockedDatabase&) = delete;
    CLockedDatabase& operator=(const CLockedDatabase&) = delete;
    bool Held() const { return m_db != nullptr; }
    void Release();

private:
    sqlite3* m_db = nullptr;
};

// Root passes every permission check; the calling thread gives that up for a while (threads it
// starts meanwhile inherit it).
class CNoDacOverride {
public:
    CNoDacOverride() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_bLowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~CNoDacOverride() {
        if (m_bLowered)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_bLowered = false;
};
