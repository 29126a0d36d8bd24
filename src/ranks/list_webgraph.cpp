#include "ranks/list_webgraph.h"

#include "common/received_text.h"
#include "ranks/list_csv.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace {

constexpr size_t kMaxLine = 4096;

bool ToInt(std::string_view s, int64_t& v) {
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 0;
}

// A host name as the lists hold it: labels of letters, digits and inner hyphens (and the
// underscore some real hosts carry), at least two labels, lower case on the way.
bool TakeHost(std::string_view name, std::string& out) {
    out.clear();
    if (name.empty() || name.size() > 253)
        return false;
    size_t labels = 0, len = 0;
    char prev = '.';
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '.') {
            if (len == 0 || prev == '-')
                return false;
            ++labels;
            len = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                   (c == '-' && len > 0)) {
            if (++len > 63)
                return false;
        } else {
            return false;
        }
        out += c;
        prev = c;
    }
    if (len == 0 || prev == '-')
        return false;
    return labels + 1 >= 2;
}

} // namespace

bool UnreverseHost(std::string_view reversed, std::string& out) {
    // Labels taken from the end; an empty label stays empty, so TakeHost refuses the name.
    std::string plain;
    plain.reserve(reversed.size());
    size_t end = reversed.size();
    while (true) {
        const size_t dot = end == 0 ? std::string_view::npos : reversed.rfind('.', end - 1);
        const size_t from = dot == std::string_view::npos ? 0 : dot + 1;
        plain.append(reversed.substr(from, end - from));
        if (dot == std::string_view::npos)
            break;
        plain += '.';
        end = dot;
    }
    return TakeHost(plain, out);
}

bool HostOfOrigin(std::string_view origin, std::string& out) {
    const size_t scheme = origin.find("://");
    if (scheme != std::string_view::npos)
        origin.remove_prefix(scheme + 3);
    origin = origin.substr(0, origin.find_first_of("/?#"));
    const size_t at = origin.rfind('@');
    if (at != std::string_view::npos)
        origin.remove_prefix(at + 1);
    if (!origin.empty() && origin.front() == '[')
        return false; // an address, not a name
    origin = origin.substr(0, origin.find(':'));
    if (!origin.empty() && origin.back() == '.')
        origin.remove_suffix(1);
    return TakeHost(origin, out);
}

std::string CruxBucketText(int64_t bucket) {
    if (bucket <= 0)
        return {};
    if (bucket % 1000000 == 0)
        return "top " + std::to_string(bucket / 1000000) + "M";
    if (bucket % 1000 == 0)
        return "top " + std::to_string(bucket / 1000) + "k";
    return "top " + std::to_string(bucket);
}

CTodayListReader::CTodayListReader(EKind kind, std::function<void(const CWebGraphRow&)> webGraph,
                                   std::function<void(const CCruxRow&)> crux)
    : m_kind(kind), m_webGraph(std::move(webGraph)), m_crux(std::move(crux)) {}

void CTodayListReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            if (m_pending.size() < kMaxLine)
                m_pending.append(bytes.substr(0, kMaxLine - m_pending.size()));
            return;
        }
        if (m_pending.empty()) {
            Line(bytes.substr(0, nl));
        } else {
            if (m_pending.size() < kMaxLine)
                m_pending.append(bytes.substr(0, std::min(nl, kMaxLine - m_pending.size())));
            Line(m_pending);
            m_pending.clear();
        }
        bytes.remove_prefix(nl + 1);
    }
}

void CTodayListReader::Finish() {
    if (!m_pending.empty()) {
        Line(m_pending);
        m_pending.clear();
    }
}

void CTodayListReader::Bad(std::string_view line) {
    if (++m_nBad == 1) {
        m_nFirstBad = m_nLine;
        m_strFirstBad.assign(line.substr(0, 80));
    }
}

void CTodayListReader::Line(std::string_view line) {
    ++m_nLine;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return;
    if (m_kind == EKind::CommonCrawl) {
        if (line.front() == '#') {
            m_bHeaderOk = m_nLine == 1 && line.find("host_rev") != std::string_view::npos;
            return;
        }
        // harmonicc_pos harmonicc_val pr_pos pr_val host_rev n_hosts
        std::string_view f[6];
        size_t n = 0;
        while (n < 6) {
            const size_t tab = line.find('\t');
            f[n++] = line.substr(0, tab);
            if (tab == std::string_view::npos) {
                line = {};
                break;
            }
            line.remove_prefix(tab + 1);
        }
        CWebGraphRow row;
        if (n != 6 || !line.empty() || !ToInt(f[0], row.harmonicPos) ||
            !ToInt(f[2], row.pageRankPos) || !ToInt(f[5], row.hosts) || row.harmonicPos == 0 ||
            row.pageRankPos == 0)
            return Bad(line.empty() ? f[0] : line);
        if (!UnreverseHost(f[4], m_name)) {
            ++m_nSkipped;
            return;
        }
        row.domain = m_name;
        ++m_nRows;
        m_webGraph(row);
        return;
    }
    if (m_nLine == 1 || (!m_bHeaderOk && m_nRows == 0 && line.rfind("origin", 0) == 0)) {
        if (line == "origin,rank") {
            m_bHeaderOk = true;
            return;
        }
    }
    const size_t comma = line.rfind(',');
    CCruxRow row;
    if (comma == std::string_view::npos || !ToInt(line.substr(comma + 1), row.bucket) ||
        row.bucket == 0)
        return Bad(line);
    if (!HostOfOrigin(line.substr(0, comma), m_name)) {
        ++m_nSkipped;
        return;
    }
    row.host = m_name;
    ++m_nRows;
    m_crux(row);
}

std::string CTodayListReader::Verdict(int64_t minRows) const {
    if (!m_bHeaderOk)
        return m_kind == EKind::CommonCrawl ? "the file has no domain-ranks header"
                                            : "the file has no \"origin,rank\" header";
    if (m_nBad > BadLineTolerance(m_nRows))
        return std::to_string(m_nBad) + " lines do not parse (line " + std::to_string(m_nFirstBad) +
               ": \"" + QuoteReceived(m_strFirstBad) + "\")";
    if (m_nRows < minRows)
        return "only " + std::to_string(m_nRows) + " rows";
    return {};
}

bool NewestWebGraphRelease(std::string_view json, std::string& id, std::string& error) {
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array() || doc.empty() || !doc.front().is_object()) {
        error = "the list of web graph releases is not a list of releases";
        return false;
    }
    const auto it = doc.front().find("id");
    if (it == doc.front().end() || !it->is_string()) {
        error = "the newest web graph release has no id";
        return false;
    }
    const std::string& text = it->get_ref<const std::string&>();
    const bool plain = !text.empty() && text.size() <= 64 && text.front() != '.' &&
                       std::all_of(text.begin(), text.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       });
    if (!plain) {
        error = "the newest web graph release's id \"" + QuoteReceived(text, 80) +
                "\" is not a plain name";
        return false;
    }
    id = text;
    return true;
}
