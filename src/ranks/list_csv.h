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

enum class EList { Tranco, Majestic };

// "tranco" / "majestic": the names the database and the messages use.
const char* ListKey(EList list);
// "Tranco" / "Majestic Million".
const char* ListTitle(EList list);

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
    int64_t m_nFirstBad = 0;
    std::string m_strFirstBad;
    bool m_bHeaderOk = false;
    bool m_bTooLong = false;
    // Majestic columns, by the header.
    int m_colRank = -1, m_colDomain = -1, m_colSubnets = -1, m_colIps = -1, m_nCols = 0;
};

// Lines that may fail before a list counts as damaged: a few, or one in a thousand.
int64_t BadLineTolerance(int64_t rows);
