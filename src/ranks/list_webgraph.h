#pragma once
// Readers of the two lists of today beyond the top-site CSVs, fed unpacked bytes in pieces of
// any size (see CGunzipStream), each row handed to a sink. Plain C++, one thread per reader.
//
//   Common Crawl domain ranks: a header line starting with "#", then tab-separated rows
//     harmonicc_pos harmonicc_val pr_pos pr_val host_rev n_hosts
//   with names reversed ("com.example" is example.com).
//   CrUX top list: "origin,rank" CSV with that header; an origin ("https://www.google.com")
//   gives its host name, the rank is a bucket (1000, 5000, 10000, ...).
//
// A row whose name is not a host name (".com", "a..b", "-x.com") is skipped and counted, not
// handed on; other lines that do not parse are counted as bad, and the first is kept for the
// message, quoted safely.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct CWebGraphRow {
    int64_t harmonicPos = 0;
    int64_t pageRankPos = 0;
    int64_t hosts = 0;
    std::string_view domain; // plain order, lower case; valid during the sink call only
};

struct CCruxRow {
    int64_t bucket = 0;
    std::string_view host; // lower case; valid during the sink call only
};

// One reader for either list; the sink of the other kind is left empty.
class CTodayListReader {
public:
    enum class EKind { CommonCrawl, Crux };
    CTodayListReader(EKind kind, std::function<void(const CWebGraphRow&)> webGraph,
                     std::function<void(const CCruxRow&)> crux);

    void Feed(std::string_view bytes);
    void Finish();

    int64_t Rows() const { return m_nRows; }
    int64_t Skipped() const { return m_nSkipped; }
    int64_t BadLines() const { return m_nBad; }
    bool HeaderOk() const { return m_bHeaderOk; }
    // Empty when the rows make a usable list; else what is wrong, in one phrase.
    std::string Verdict(int64_t minRows) const;

private:
    void Line(std::string_view line);
    void Bad(std::string_view line);

    EKind m_kind;
    std::function<void(const CWebGraphRow&)> m_webGraph;
    std::function<void(const CCruxRow&)> m_crux;
    std::string m_pending;
    std::string m_name;
    int64_t m_nLine = 0;
    int64_t m_nRows = 0;
    int64_t m_nSkipped = 0;
    int64_t m_nBad = 0;
    int64_t m_nFirstBad = 0;
    std::string m_strFirstBad;
    bool m_bHeaderOk = false;
};

// "com.example.www" -> "www.example.com" into out; false when the result is no host name.
bool UnreverseHost(std::string_view reversed, std::string& out);
// "https://www.google.com:443" -> "www.google.com"; false when it holds no host name.
bool HostOfOrigin(std::string_view origin, std::string& out);
// The column text of a CrUX bucket: 1000 -> "top 1k", 10000 -> "top 10k", 1000000 -> "top 1M".
std::string CruxBucketText(int64_t bucket);

// The newest release's id in the web graph's graphinfo.json (a list of releases, newest first,
// each with an "id" such as "cc-main-2026-aug-sep-oct"); false with error set when the text is
// not such a list or the id is not a plain name (letters, digits, '-', '_', '.').
bool NewestWebGraphRelease(std::string_view json, std::string& id, std::string& error);
