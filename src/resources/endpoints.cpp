#include "resources/endpoints.h"

#include "common/data_file.h"
#include "platform/data_folder.h"
#include "resources/cobrand.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <list>
#include <mutex>
#include <sstream>

namespace {

using HostField = std::string CEndpoints::*;
using TextsField = std::vector<std::string> CEndpoints::*;

// Ties an ini key to the member it sets, so a further host or address needs only a member and a
// table row.
struct HostKey {
    std::string_view section, key;
    HostField field;
};
struct TextsKey {
    std::string_view section, key;
    TextsField field;
};

// Values here must pass ValidHost: a host without scheme or path.
constexpr HostKey kHostKeys[] = {
    {"keywords", "overture_inventory", &CEndpoints::overtureInventory},
    {"keywords", "overture_inventory_uk", &CEndpoints::overtureInventoryUk},
    {"keywords", "overture_secure", &CEndpoints::overtureSecure},
    {"keywords", "lycos", &CEndpoints::lycosSearch},
    {"keywords", "teoma", &CEndpoints::teomaSearch},
    {"open_in", "overture", &CEndpoints::openOverture},
    {"open_in", "overture_uk", &CEndpoints::openOvertureUk},
    {"open_in", "altavista", &CEndpoints::openAltavista},
    {"open_in", "dmoz", &CEndpoints::openDmoz},
    {"open_in", "excite", &CEndpoints::openExcite},
    {"open_in", "google", &CEndpoints::openGoogle},
    {"open_in", "looksmart", &CEndpoints::openLooksmart},
    {"open_in", "yahoo", &CEndpoints::openYahoo},
    {"linkpop", "altavista", &CEndpoints::linkAltavista},
    {"linkpop", "lycos", &CEndpoints::linkLycos},
    {"linkpop", "msn", &CEndpoints::linkMsn},
    {"linkpop", "google", &CEndpoints::linkGoogle},
    {"sitepop", "alexa", &CEndpoints::alexaDetails},
};

// Whole addresses.
constexpr HostKey kUrlKeys[] = {
    {"ranks", "tranco", &CEndpoints::ranksTranco},
    {"ranks", "tranco_id", &CEndpoints::ranksTrancoId},
    {"ranks", "majestic", &CEndpoints::ranksMajestic},
    {"ranks", "commoncrawl_index", &CEndpoints::ranksCommonCrawlIndex},
    {"ranks", "commoncrawl", &CEndpoints::ranksCommonCrawl},
    {"ranks", "crux", &CEndpoints::ranksCrux},
};

constexpr TextsKey kTextsKeys[] = {
    {"recognize", "lycos", &CEndpoints::recognizeLycos},
    {"recognize", "overture", &CEndpoints::recognizeOverture},
    {"recognize", "teoma", &CEndpoints::recognizeTeoma},
};

// Bigger files are not endpoint lists; they leave the defaults.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// Line feeds need no handling, as the parser splits on them; the carriage return is trimmed for
// files with CRLF line ends.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed since tolower is undefined for negative char values.
bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Bytes from 0x80 up pass, so UTF-8 text is not taken for control bytes.
bool IsControlOrBlank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

bool ValidHost(std::string_view v) {
    return !v.empty() && std::none_of(v.begin(), v.end(), [](char c) {
        return IsControlOrBlank(c) || c == '/' || c == '\\' || c == '?' || c == '#';
    });
}

bool ValidUrl(std::string_view v) {
    const bool scheme = (v.size() > 7 && SameAscii(v.substr(0, 7), "http://")) ||
                        (v.size() > 8 && SameAscii(v.substr(0, 8), "https://"));
    return scheme && std::none_of(v.begin(), v.end(), IsControlOrBlank);
}

// Blank-separated texts; empty when any of them holds a control byte.
std::vector<std::string> SplitTexts(std::string_view v) {
    // One bad text discards the whole value, and ApplyValue then keeps the list it had. Runs of
    // blanks count as one separator, so "a  b" gives two texts.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t')
            ++j;
        if (j > i) {
            std::string_view t = v.substr(i, j - i);
            if (std::any_of(t.begin(), t.end(), IsControlOrBlank))
                return {};
            out.emplace_back(t);
        }
        i = j;
    }
    return out;
}

// Decides between a built-in setting and an extra value: a section named in one of the three
// tables does not reach extraValues.
bool KnownSection(std::string_view section) {
    for (const HostKey& k : kHostKeys)
        if (SameAscii(section, k.section))
            return true;
    for (const HostKey& k : kUrlKeys)
        if (SameAscii(section, k.section))
            return true;
    for (const TextsKey& k : kTextsKeys)
        if (SameAscii(section, k.section))
            return true;
    return false;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A refused value leaves the one already in force, whether default or from an earlier file. An
// unknown key in a known section is dropped without notice.
void ApplyValue(CEndpoints& ep, std::string_view section, std::string_view key,
                std::string_view value) {
    if (!KnownSection(section)) {
        // Extra values are appended, not replaced, so a key given twice is kept twice, in reading
        // order.
        if (!key.empty() && !value.empty())
            ep.extraValues.push_back({LowerAscii(section), std::string(key), std::string(value)});
        return;
    }
    for (const HostKey& k : kHostKeys) {
        if (SameAscii(section, k.section) && SameAscii(key, k.key)) {
            if (ValidHost(value))
                ep.*k.field = std::string(value);
            return;
        }
    }
    for (const HostKey& k : kUrlKeys) {
        if (SameAscii(section, k.section) && SameAscii(key, k.key)) {
            if (ValidUrl(value))
                ep.*k.field = std::string(value);
            return;
        }
    }
    for (const TextsKey& k : kTextsKeys) {
        if (SameAscii(section, k.section) && SameAscii(key, k.key)) {
            std::vector<std::string> texts = SplitTexts(value);
            if (!texts.empty())
                ep.*k.field = std::move(texts);
            return;
        }
    }
}

// Guards g_configs and g_current; Install takes no lock itself, so its callers must hold this one.
std::mutex g_mutex;
// Every configuration ever in force stays alive, so references handed out stay valid.
std::list<CEndpoints> g_configs;
// Null until the first load. It points into the list, whose elements do not move when more are
// added, as a vector's could.
const CEndpoints* g_current = nullptr;

const CEndpoints& Install(CEndpoints ep) {
    g_configs.push_back(std::move(ep));
    g_current = &g_configs.back();
    return *g_current;
}

} // namespace

// Starts from a copy of base, so whatever the text does not mention, or gives wrongly, keeps its
// value. Errors are not reported; faulty lines are passed over.
CEndpoints ParseEndpoints(std::string_view text, const CEndpoints& base) {
    CEndpoints ep = base;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line feed ends at the end of the text; pos then becomes size + 1
        // and the loop stops.
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::string_view line = TrimView(text.substr(pos, eol - pos));
        pos = eol + 1;
        // Comments are recognized only at the start of a line; a later ';' or '#' is part of the
        // value.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A broken header ends the previous section, so its keys cannot leak elsewhere.
            section = close == std::string_view::npos
                          ? std::string()
                          : std::string(TrimView(line.substr(1, close - 1)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || section.empty())
            continue;
        ApplyValue(ep, section, TrimView(line.substr(0, eq)), TrimView(line.substr(eq + 1)));
    }
    return ep;
}

// Gives the pairs in reading order, duplicates included. With several files the strongest comes
// last, so a caller wanting one value per key should take the last match.
std::vector<std::pair<std::string, std::string>> EndpointSection(const CEndpoints& ep,
                                                                 std::string_view section) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CEndpoints::CExtraValue& v : ep.extraValues)
        if (SameAscii(v.section, section))
            out.emplace_back(v.key, v.value);
    return out;
}

namespace {
// The file's text; false when it cannot be read or is too big to be an endpoint list.
// Read on whichever thread asks first, so a FIFO or device here must not wait: anything but a
// readable regular file counts as no file.
bool ReadEndpointsText(const std::string& path, std::string& text) {
    CDataFileRead read = ReadDataFile(path, kMaxFileBytes);
    if (read.status != DataFileStatus::Ok)
        return false;
    text = std::move(read.bytes);
    return true;
}

// A relative path counts as unset, as the XDG base directory rules ask.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : std::string();
}

CEndpoints LoadInForce() {
    return LoadEndpointsFiles(EndpointsFilePaths());
}
} // namespace

// An unreadable or oversized file gives the defaults, just as an empty one would.
CEndpoints LoadEndpointsFile(const std::string& path) {
    std::string text;
    return ReadEndpointsText(path, text) ? ParseEndpoints(text) : CEndpoints();
}

// Each readable file is laid over the result so far, so a later path wins key by key, and a
// missing one changes nothing.
CEndpoints LoadEndpointsFiles(const std::vector<std::string>& paths) {
    CEndpoints ep;
    std::string text;
    for (const std::string& path : paths)
        if (ReadEndpointsText(path, text))
            ep = ParseEndpoints(text, ep);
    return ep;
}

std::vector<std::string> EndpointsFilePaths() {
    const std::string tail = "/" + CompanyKey() + "/" + std::string(kEndpointsFileName);
    std::vector<std::string> paths;
    // XDG_CONFIG_DIRS lists the most important folder first; it is read last.
    std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "";
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::vector<std::string> system;
    // For "/a:/b" this takes "/a", then "/b"; pos then becomes 6, past the length of 5, and the
    // loop ends. Empty and relative entries are skipped.
    for (size_t pos = 0; pos <= dirs.size();) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = dirs.substr(pos, colon - pos);
        if (!dir.empty() && dir.front() == '/')
            system.push_back(dir + tail);
        pos = colon + 1;
    }
    // Reversed, so "/a:/b" is read as /b, then /a, and /a prevails.
    paths.insert(paths.end(), system.rbegin(), system.rend());
    std::string configHome = AbsoluteEnv("XDG_CONFIG_HOME");
    if (configHome.empty() && !AbsoluteEnv("HOME").empty())
        configHome = AbsoluteEnv("HOME") + "/.config";
    if (!configHome.empty())
        paths.push_back(configHome + tail);
    // Last, so the file in the data folder overrides the system's and the user's. No slash is
    // added, so DataFolder() has to end with one.
    paths.push_back(DataFolder() + std::string(kEndpointsFileName));
    return paths;
}

// The first call reads the files with the lock held, so other threads asking meanwhile wait for
// that result instead of loading again. The reference may be used after the lock is released.
const CEndpoints& Endpoints() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current)
        Install(LoadInForce());
    return *g_current;
}

// Reads the files before locking, so that other threads are not held up by the disk. References
// obtained earlier go on showing the old values; callers see the new ones by asking Endpoints()
// again.
void ReloadEndpoints() {
    CEndpoints ep = LoadInForce();
    std::lock_guard<std::mutex> lock(g_mutex);
    Install(std::move(ep));
}
