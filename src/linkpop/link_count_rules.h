#pragma once
// Link-count extraction: reads the number of linking pages out of an engine's result page.
// Plain C++, no state: any thread may call these, each on its own text.
//
// The worker strips the reply's markup and runs the four routines on one shared text in the
// order AltaVista, Lycos, Google, MSN, whichever engine sent the reply; a routine that finds
// one of its markers shortens the text for the routines after it. ReadLinkCounts does all of
// it; the single routines are there for tests and benchmarks.
#include <optional>
#include <string>
#include <vector>

// Engine indexes of the link popularity page.
enum : int { kEngineAltavista = 0, kEngineLycos = 1, kEngineMsn = 2, kEngineGoogle = 3 };
inline constexpr int kEngineCount = 4;

struct LinkCountReport {
    int engine = 0;
    std::string count; // as found: may hold commas, blanks or words
    bool operator==(const LinkCountReport&) const = default;
};

// Each routine works on text in place and returns the count text it reports, if any.
std::optional<std::string> ExtractAltavista(std::string& text);
std::optional<std::string> ExtractLycos(std::string& text);
std::optional<std::string> ExtractGoogle(std::string& text);
std::optional<std::string> ExtractMsn(std::string& text);

// The reply up to its first NUL byte, markup removed, through the four routines in order.
// At most one report per routine, in the order they were made.
std::vector<LinkCountReport> ReadLinkCounts(std::string body);
