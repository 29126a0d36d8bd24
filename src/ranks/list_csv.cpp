#include "ranks/list_csv.h"

#include "common/received_text.h"

#include <algorithm>
#include <array>

namespace {

// Longer lines are not list rows; they are counted bad without being kept whole.
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxDomain = 253;
// Must equal the size of CListReader::m_quoted, which is passed to SplitFields() as an array of
// this length.
constexpr size_t kMaxFields = 32;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseCount(std::string_view s, int64_t& out) {
    s = TrimBlanks(s);
    // Eighteen digits stay below the int64_t limit of about 9.2 * 10^18, so the sum below cannot
    // overflow. Signs are refused, so a parsed count is zero or more.
    if (s.empty() || s.size() > 18)
        return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Lower-cases into out; false unless it looks like a host name of a list.
bool TakeDomain(std::string_view s, std::string& out) {
    s = TrimBlanks(s);
    while (!s.empty() && s.back() == '.')
        s.remove_suffix(1);
    if (s.empty() || s.size() > kMaxDomain)
        return false;
    // The bytes are copied before they are checked, so out may hold a refused name when the result
    // is false.
    out.assign(s);
    for (char& c : out) {
        c = LowerAscii(c);
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// Splits one CSV line into fields (RFC 4180 quotes within the line); a quoted field's text
// goes into its own slot of quoted so the views stay valid. Returns the number of fields
// (counting those beyond out's size), or -1 for a broken quote.
int SplitFields(std::string_view line, std::array<std::string_view, kMaxFields>& out,
                std::array<std::string, kMaxFields>& quoted) {
    int n = 0;
    size_t i = 0;
    while (true) {
        const bool keep = n < static_cast<int>(kMaxFields);
        if (i < line.size() && line[i] == '"') {
            std::string scratch;
            // Fields past the last slot are still parsed, into scratch, so that their quotes are
            // checked and the returned count is right.
            std::string& text = keep ? quoted[static_cast<size_t>(n)] : scratch;
            text.clear();
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote stands for one quote character and does not close the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        text += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                text += line[i++];
            }
            // After the closing quote there may be just a comma or the end of the line; "a"b is
            // broken.
            if (!closed || (i < line.size() && line[i] != ','))
                return -1;
            if (keep)
                out[static_cast<size_t>(n)] = text;
        } else {
            const size_t comma = line.find(',', i);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            if (keep)
                out[static_cast<size_t>(n)] = line.substr(i, end - i);
            i = end;
        }
        ++n;
        if (i >= line.size())
            break;
        ++i; // the comma
        // A comma at the very end announces one more, empty field: "a," gives 2 fields, the second
        // empty.
        if (i == line.size()) {
            if (n < static_cast<int>(kMaxFields))
                out[static_cast<size_t>(n)] = std::string_view();
            ++n;
            break;
        }
    }
    return n;
}

} // namespace

const char* ListKey(EList list) {
    switch (list) {
    case EList::Tranco:
        return "tranco";
    case EList::Majestic:
        return "majestic";
    case EList::CommonCrawl:
        return "commoncrawl";
    case EList::Crux:
        return "crux";
    }
    return "";
}

const char* ListTitle(EList list) {
    switch (list) {
    case EList::Tranco:
        return "Tranco";
    case EList::Majestic:
        return "Majestic Million";
    case EList::CommonCrawl:
        return "Common Crawl";
    case EList::Crux:
        return "CrUX";
    }
    return "";
}

bool ListOfKey(std::string_view key, EList& list) {
    key = TrimBlanks(key);
    for (EList l : kAllLists) {
        if (SameNoCase(key, ListKey(l))) {
            list = l;
            return true;
        }
    }
    return false;
}

bool IsHostShaped(std::string_view name) {
    if (name.empty())
        return false;
    size_t len = 0;
    for (char c : name) {
        if (c != '.') {
            if (++len > 63)
                return false;
        } else if (len == 0) {
            return false;
        } else {
            len = 0;
        }
    }
    return len > 0;
}

int64_t BadLineTolerance(int64_t rows) {
    // A list of 1,000,000 rows may have 1000 bad lines; one of 5000 rows would get 5 and is raised
    // to 10.
    return std::max<int64_t>(10, rows / 1000);
}

bool ParseTrancoLine(std::string_view line, int64_t& rank, std::string& domain) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    if (!ParseCount(line.substr(0, comma), rank) || rank < 1)
        return false;
    // The split is at the first comma, so a further one lands in the domain text, where
    // TakeDomain() refuses it.
    return TakeDomain(line.substr(comma + 1), domain);
}

CListReader::CListReader(EList list, Sink sink) : m_list(list), m_sink(std::move(sink)) {}

void CListReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        const std::string_view part = bytes.substr(0, nl);
        if (nl == std::string_view::npos) {
            if (!m_bTooLong) {
                // Past the limit the line's later bytes are dropped, which bounds memory even for
                // input without line ends. At most 80 bytes stay, enough for Bad() to quote.
                if (m_pending.size() + part.size() > kMaxLine) {
                    m_bTooLong = true;
                    m_pending.resize(std::min(m_pending.size(), size_t(80)));
                } else {
                    m_pending.append(part);
                }
            }
            return;
        }
        if (m_bTooLong) {
            // The overlong line is counted when its end arrives, not when the limit is passed, so
            // it gets one number and one bad mark.
            ++m_nLine;
            Bad(m_pending);
            m_pending.clear();
            m_bTooLong = false;
        } else if (m_pending.empty()) {
            // A line that lies whole within the piece is parsed in place, without a copy.
            Line(part);
        } else {
            if (m_pending.size() + part.size() > kMaxLine) {
                ++m_nLine;
                Bad(m_pending);
            } else {
                m_pending.append(part);
                Line(m_pending);
            }
            m_pending.clear();
        }
        bytes.remove_prefix(nl + 1);
    }
}

// Clears the pending state, so a second call adds nothing.
void CListReader::Finish() {
    if (m_bTooLong) {
        ++m_nLine;
        Bad(m_pending);
    } else if (!m_pending.empty()) {
        Line(m_pending);
    }
    m_pending.clear();
    m_bTooLong = false;
}

void CListReader::Line(std::string_view line) {
    ++m_nLine;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (m_nLine == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    if (line.size() > kMaxLine) {
        Bad(line);
        return;
    }
    if (TrimBlanks(line).empty())
        return;
    if (m_list == EList::Majestic) {
        if (m_nCols == 0) {
            if (!Header(line))
                Bad(line);
            return;
        }
        CListRow row;
        if (MajesticRow(line, row)) {
            if (!IsHostShaped(row.domain)) {
                ++m_nSkipped;
                return;
            }
            ++m_nRows;
            m_sink(row);
        } else {
            Bad(line);
        }
        return;
    }
    CListRow row;
    if (ParseTrancoLine(line, row.rank, m_domain)) {
        if (!IsHostShaped(m_domain)) {
            ++m_nSkipped;
            return;
        }
        row.domain = m_domain;
        ++m_nRows;
        m_sink(row);
        return;
    }
    // Some copies of the list start with a "rank,domain" header.
    if (m_nRows == 0 && m_nBad == 0 && SameNoCase(TrimBlanks(line), "rank,domain"))
        return;
    Bad(line);
}

bool CListReader::Header(std::string_view line) {
    std::array<std::string_view, kMaxFields> fields;
    const int n = SplitFields(line, fields, m_quoted);
    // With more columns than slots, a needed one might lie where its name was not kept.
    if (n <= 0 || n > static_cast<int>(kMaxFields))
        return false;
    int rank = -1, domain = -1, subnets = -1, ips = -1;
    for (int i = 0; i < n; ++i) {
        const std::string_view name = TrimBlanks(fields[static_cast<size_t>(i)]);
        if (SameNoCase(name, "GlobalRank"))
            rank = i;
        else if (SameNoCase(name, "Domain"))
            domain = i;
        else if (SameNoCase(name, "RefSubNets"))
            subnets = i;
        else if (SameNoCase(name, "RefIPs"))
            ips = i;
    }
    if (rank < 0 || domain < 0 || subnets < 0 || ips < 0)
        return false;
    // Stored once all four are found, so a refused header leaves the earlier values alone.
    m_colRank = rank;
    m_colDomain = domain;
    m_colSubnets = subnets;
    m_colIps = ips;
    m_nCols = n;
    m_bHeaderOk = true;
    return true;
}

bool CListReader::MajesticRow(std::string_view line, CListRow& row) {
    std::array<std::string_view, kMaxFields> fields;
    const int n = SplitFields(line, fields, m_quoted);
    // A row needs to reach the rightmost used column, not the header's full width: with columns 0,
    // 2, 4 and 5 it needs 6 fields. A broken quote gives -1 and fails here as well.
    const int need = std::max({m_colRank, m_colDomain, m_colSubnets, m_colIps}) + 1;
    if (n < need)
        return false;
    auto field = [&](int col) { return fields[static_cast<size_t>(col)]; };
    if (!ParseCount(field(m_colRank), row.rank) || row.rank < 1)
        return false;
    if (!ParseCount(field(m_colSubnets), row.refSubnets) ||
        !ParseCount(field(m_colIps), row.refIps))
        return false;
    if (!TakeDomain(field(m_colDomain), m_domain))
        return false;
    row.domain = m_domain;
    return true;
}

void CListReader::Bad(std::string_view line) {
    ++m_nBad;
    // Line numbers start at 1, so 0 means that no bad line has been seen.
    if (m_nFirstBad == 0) {
        m_nFirstBad = m_nLine;
        m_strFirstBad.assign(line.substr(0, 80));
    }
}

std::string CListReader::Verdict(int64_t minRows) const {
    if (m_list == EList::Majestic && !m_bHeaderOk)
        return "it has no Majestic Million header";
    if (m_nBad > BadLineTolerance(m_nRows))
        return std::to_string(m_nBad) + " lines do not parse (line " + std::to_string(m_nFirstBad) +
               ": \"" + QuoteReceived(m_strFirstBad) + "\")";
    if (m_nRows < minRows)
        return "it has only " + std::to_string(m_nRows) + " rows (a list has at least " +
               std::to_string(minRows) + ")";
    return {};
}
