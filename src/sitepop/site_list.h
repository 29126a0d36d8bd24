#pragma once
// The site list's file "zedizova.psy" and the rules on its rows. Plain C++, any thread.
//
// File: the row count as 16-bit little-endian, then per row three archive strings: site,
// rank text, links text. No header. The list shows the same texts plus the row numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char kSiteListFileName[] = "zedizova.psy";
// The count field is 16 bits wide: the list never grows past this.
inline constexpr size_t kMaxSiteRows = 65535;

struct CSiteRow {
    std::string site;
    std::string rank;
    std::string links;
    bool operator==(const CSiteRow&) const = default;
};

std::string SiteListBytes(const std::vector<CSiteRow>& rows);

struct CSiteListRead {
    std::vector<CSiteRow> rows; // the complete rows before any damage
    bool bDamaged = false;      // the data ended before what it announced
};
CSiteListRead ReadSiteListBytes(std::string_view bytes);

// Refused: the file is there but unreadable or no regular file; it must not be replaced.
enum class SiteFileStatus { Missing, Loaded, Damaged, Refused };
// Reads the file into rows. A damaged file keeps the rows read so far and is removed (a file
// kept as a link keeps the link; its target goes). pProblem gets a message when Refused.
SiteFileStatus LoadSiteListFile(const std::string& path, std::vector<CSiteRow>& rows,
                                std::string* pProblem = nullptr);
// Replaces the file atomically; false when it could not be written or may not be replaced
// (the old file stays); pProblem then gets a message naming the file and the reason.
bool SaveSiteListFile(const std::string& path, const std::vector<CSiteRow>& rows,
                      std::string* pProblem = nullptr);
// The same with the file's bytes already made (SiteListBytes of the rows).
bool SaveSiteListFile(const std::string& path, std::string_view bytes,
                      std::string* pProblem = nullptr);

// The first row whose site equals site ignoring case, or -1.
int FindSiteRow(const std::vector<CSiteRow>& rows, std::string_view site);

// Sort modes, as the list's headings give them (column - 1).
enum : int { kSortByRank = 0, kSortBySite = 1, kSortByLinks = 2 };
// Stable: equal rows keep their order. By site A to Z ignoring case; by rank ascending (the
// "< " of the below-limit text is ignored, "-" reads 0); by links descending. Any other mode
// leaves the order.
void SortSiteRows(std::vector<CSiteRow>& rows, int nMode);
