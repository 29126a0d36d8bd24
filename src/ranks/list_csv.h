#pragma once
// Readers of the two top-site list formats, fed the file's bytes in pieces of any size.
//
//   Tranco:   "rank,domain" lines, no header, CRLF or LF ends.
//   Majestic: a header naming the columns (GlobalRank, Domain, RefSubNets, RefIPs among
//             them, in any order), then one line per domain.
//
// Feed() splits the bytes into lines and hands each good row to the sink; lines that do not
// parse are counted, and the first of them remembered for the message. Finish() takes a last
// line without an end. Plain C++, one thread per reader.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class EList { Tranco, Majestic, CommonCrawl, Crux };
// Every list, in the order the tab, the command line and the CSV show them.
inline constexpr EList kAllLists[] = {EList::Tranco, EList::Majestic, EList::CommonCrawl,
                                      EList::Crux};

// "tranco" / "majestic" / "commoncrawl" / "crux": the names the database, the settings and the
// messages use.
const char* ListKey(EList list);
// "Tranco" / "Majestic Million" / "Common Crawl" / "CrUX".
const char* ListTitle(EList list);
// A list by its key, ignoring case and blanks around it; false when no list has that key.
bool ListOfKey(std::string_view key, EList& list);

// True when every dot-separated label of an ASCII name is 1..63 bytes: ".com" and "a..b" are
// rows a list should not have held, skipped rather than imported.
bool IsHostShaped(std::string_view name);

struct CListRow {
    int64_t rank = 0;
    std::string_view domain; // lower case; valid during the sink call only
    int64_t refSubnets = 0;  // Majestic only
    int64_t refIps = 0;      // Majestic only
};

// One line of each format (without its end); false when it does not parse.
bool ParseTrancoLine(std::string_view line, int64_t& rank, std::string& domain);

class CListReader {
public:
    using Sink = std::function<void(const CListRow&)>;
    CListReader(EList list, Sink sink);

    void Feed(std::string_view bytes);
    void Finish();

    EList List() const { return m_list; }
    int64_t Rows() const { return m_nRows; }
    int64_t BadLines() const { return m_nBad; }
    // Rows whose name is not a host name (".com"): counted, never handed to the sink.
    int64_t Skipped() const { return m_nSkipped; }
    // 1-based number and text (cut to 80 bytes, as received) of the first line that did not
    // parse; Verdict() quotes it safely.
    int64_t FirstBadLine() const { return m_nFirstBad; }
    const std::string& FirstBadText() const { return m_strFirstBad; }
    // Majestic: the header line was there and named every needed column.
    bool HeaderOk() const { return m_bHeaderOk; }
    // Empty when the rows read so far make a usable list; else what is wrong, in one phrase.
    std::string Verdict(int64_t minRows) const;

private:
    void Line(std::string_view line);
    bool Header(std::string_view line);
    bool MajesticRow(std::string_view line, CListRow& row);
    void Bad(std::string_view line);

    EList m_list;
    Sink m_sink;
    std::string m_pending; // a line cut by the end of a piece
    std::string m_domain;
    std::array<std::string, 32> m_quoted; // quoted fields of the line in hand
    int64_t m_nLine = 0;
    int64_t m_nRows = 0;
    int64_t m_nBad = 0;
    int64_t m_nSkipped = 0;
    int64_t m_nFirstBad = 0;
    std::string m_strFirstBad;
    bool m_bHeaderOk = false;
    bool m_bTooLong = false;
    // Majestic columns, by the header.
    int m_colRank = -1, m_colDomain = -1, m_colSubnets = -1, m_colIps = -1, m_nCols = 0;
};

// Lines that may fail before a list counts as damaged: a few, or one in a thousand.
int64_t BadLineTolerance(int64_t rows);
