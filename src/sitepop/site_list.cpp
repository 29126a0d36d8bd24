/*
 * Turns site rows into the bytes of the list file and back, and searches and sorts rows in memory.
 * Saving runs from SiteListBytes to WriteDataFile; loading runs from ReadDataFile to
 * ReadSiteListBytes, whose damage flag decides the status and whether the file is kept. Rank and
 * links are held as display text, so sorting by them needs numbers made first.
 */
#include "sitepop/site_list.h"

#include "common/archive.h"
#include "common/data_file.h"
#include "common/text.h"

#include <algorithm>

namespace {

// Undoes the below-limit text: "< 100000" gives 100000 and so sorts behind 99999.
int RankValue(std::string text) {
    ReplaceAll(text, "< ", "");
    return LeadingInt(text);
}

} // namespace

std::string SiteListBytes(const std::vector<CSiteRow>& rows) {
    CArchiveWriter w;
    const auto count = static_cast<uint16_t>(rows.size() & 0xFFFF);
    // The layout is a 16-bit count, then site, rank and links of each row; ReadSiteListBytes
    // relies on this order.
    w.WriteU16(count);
    for (size_t i = 0; i < count; ++i) {
        w.WriteString(rows[i].site);
        w.WriteString(rows[i].rank);
        w.WriteString(rows[i].links);
    }
    return w.TakeBytes();
}

CSiteListRead ReadSiteListBytes(std::string_view bytes) {
    CSiteListRead out;
    CArchiveReader r(bytes);
    try {
        const uint16_t count = r.ReadU16();
        // Every row takes at least three bytes: never reserve for rows the data cannot hold.
        out.rows.reserve(std::min<size_t>(count, r.Remaining() / 3));
        for (uint16_t i = 0; i < count; ++i) {
            CSiteRow row;
            row.site = r.ReadString();
            row.rank = r.ReadString();
            row.links = r.ReadString();
            // Reached only when all three strings were read, so a row cut off by the end of the
            // data is dropped while the rows before it stay.
            out.rows.push_back(std::move(row));
        }
    } catch (const CArchiveEndOfFile&) {
        out.bDamaged = true;
    }
    return out;
}

SiteFileStatus LoadSiteListFile(const std::string& path, std::vector<CSiteRow>& rows,
                                std::string* pProblem) {
    // Cleared first, so that Missing and Refused leave the caller an empty list.
    rows.clear();
    const CDataFileRead file = ReadDataFile(path);
    if (file.status == DataFileStatus::Missing)
        return SiteFileStatus::Missing;
    if (file.status != DataFileStatus::Ok) {
        // The problem text is optional, and is written only for a refused file.
        if (pProblem)
            *pProblem = DataFileProblemText(path, file);
        return SiteFileStatus::Refused;
    }
    CSiteListRead read = ReadSiteListBytes(file.bytes);
    rows = std::move(read.rows);
    if (!read.bDamaged)
        return SiteFileStatus::Loaded;
    // Only damaged content leads here; a file that could not be read is left in place. The rows
    // read before the break are already in rows.
    RemoveDataFile(path);
    return SiteFileStatus::Damaged;
}

bool SaveSiteListFile(const std::string& path, const std::vector<CSiteRow>& rows,
                      std::string* pProblem) {
    return SaveSiteListFile(path, SiteListBytes(rows), pProblem);
}

bool SaveSiteListFile(const std::string& path, std::string_view bytes, std::string* pProblem) {
    const CDataFileWrite written = WriteDataFile(path, bytes);
    if (written.status == DataFileStatus::Ok)
        return true;
    if (pProblem)
        *pProblem = DataFileProblemText(path, written);
    return false;
}

// Gives the index of the first match, ignoring case, or -1.
int FindSiteRow(const std::vector<CSiteRow>& rows, std::string_view site) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (EqualNoCase(rows[i].site, site))
            return static_cast<int>(i);
    return -1;
}

void SortSiteRows(std::vector<CSiteRow>& rows, int nMode) {
    // A stable sort on a strict order gives what repeated neighbour exchanges would give.
    switch (nMode) {
    case kSortBySite:
        std::stable_sort(rows.begin(), rows.end(), [](const CSiteRow& a, const CSiteRow& b) {
            return CompareNoCase(a.site, b.site) < 0;
        });
        break;
    case kSortByRank: {
        // Each rank is parsed once rather than at every comparison. The rows move into keyed and
        // come back in order, so rows holds moved-from entries in between.
        std::vector<std::pair<int, CSiteRow>> keyed;
        keyed.reserve(rows.size());
        // The cast by std::move takes nothing yet: the pair is built after the key is computed,
        // whatever the order of the arguments.
        for (CSiteRow& row : rows)
            keyed.emplace_back(RankValue(row.rank), std::move(row));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::move(keyed[i].second);
        break;
    }
    // Largest count first; equal counts keep their earlier order, as the comparison is strict.
    case kSortByLinks: {
        std::vector<std::pair<int, CSiteRow>> keyed;
        keyed.reserve(rows.size());
        for (CSiteRow& row : rows)
            keyed.emplace_back(LeadingInt(row.links), std::move(row));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::move(keyed[i].second);
        break;
    }
    // An unknown mode leaves the order as it is.
    default:
        break;
    }
}
