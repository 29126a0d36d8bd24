#pragma once
// Every host the program queries or opens, and the texts by which a keyword query URL is
// recognised. Built-in defaults, overridden key by key by the optional file "endpoints.ini"
// in the program folder (format: docs/endpoints.md). A missing or malformed file, or a bad
// value, leaves the defaults.
//
// Usage:
//   std::string url = "http://" + Endpoints().lycosSearch + "/main/default.asp?...";
// Endpoints() reads the file on first use. ReloadEndpoints() reads it again (a test that has
// written a new file into its data folder). References returned earlier stay valid for
// the whole run, so a worker may hold one while the UI thread reloads. Any thread.
//
// A host may carry a port ("127.0.0.1:8080"); it never holds a scheme or a path. The keys of
// [ranks] are whole addresses instead.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CEndpoints {
    // Keyword suggestion sources.
    std::string overtureInventory = "inventory.overture.com";
    std::string overtureInventoryUk = "inventory.uk.overture.com";
    std::string overtureSecure = "secure.overture.com"; // https backup server
    std::string lycosSearch = "search.lycos.com";       // also "Open in Lycos"
    std::string teomaSearch = "s.teoma.com";            // also "Open in Teoma"

    // Recognition of a keyword query URL ("contains", case-sensitive; tried Lycos, Overture,
    // Teoma in this order). Several texts per source may be given.
    std::vector<std::string> recognizeLycos = {"lycos.com"};
    std::vector<std::string> recognizeOverture = {"inventory.", "goto.com", "overture.com"};
    std::vector<std::string> recognizeTeoma = {"teoma.com"};

    // "Open in" search sites of the keyword actions (Lycos and Teoma: the hosts above).
    std::string openOverture = "www.overture.com";
    std::string openOvertureUk = "www.overture.co.uk";
    std::string openAltavista = "www.altavista.com";
    std::string openDmoz = "search.dmoz.org";
    std::string openExcite = "search.excite.com";
    std::string openGoogle = "www.google.com";
    std::string openLooksmart = "search.looksmart.com";
    std::string openYahoo = "search.yahoo.com";

    // Link popularity engines.
    std::string linkAltavista = "www.altavista.com";
    std::string linkLycos = "search.lycos.com";
    std::string linkMsn = "search.msn.com";
    std::string linkGoogle = "www.google.com";

    // Site popularity: the Alexa details server.
    std::string alexaDetails = "www.alexa.com";

    // Ranks: the top-site lists, as whole addresses (section [ranks]; http:// or https://).
    std::string ranksTranco = "https://tranco-list.eu/top-1m.csv.zip";
    std::string ranksTrancoId = "https://tranco-list.eu/top-1m-id";
    std::string ranksMajestic = "https://downloads.majestic.com/majestic_million.csv";
    // The web graph's releases, newest first; the domain-ranks file of a release ({id} is the
    // newest release's id; an address without it is the file itself).
    std::string ranksCommonCrawlIndex = "https://index.commoncrawl.org/graphinfo.json";
    std::string ranksCommonCrawl = "https://data.commoncrawl.org/projects/hyperlinkgraph/{id}/"
                                   "domain/{id}-domain-ranks.txt.gz";
    // The Chrome UX Report's monthly top list of origins.
    std::string ranksCrux =
        "https://raw.githubusercontent.com/zakird/crux-top-lists/main/data/global/current.csv.gz";

    // Every key of a section the table above does not know ("[live]", ...), in file order,
    // for the tabs that read sections of their own. Values are kept as written (trimmed).
    struct CExtraValue {
        std::string section; // lower case
        std::string key;
        std::string value;
    };
    std::vector<CExtraValue> extraValues;
};

inline constexpr std::string_view kEndpointsFileName = "endpoints.ini";

// The configuration in force (read from EndpointsFilePaths() on first use).
const CEndpoints& Endpoints();
// Reads the files again and makes them the configuration in force.
void ReloadEndpoints();
// Where "endpoints.ini" is looked for, the weakest first (the data folder's copy last).
std::vector<std::string> EndpointsFilePaths();

// Applies the INI text over base, key by key; unknown keys and malformed lines are ignored
// (the keys of unknown sections go to extraValues); so are empty values and hosts holding
// blanks, control bytes or "/", and addresses that are not http:// or https:// or hold
// blanks or control bytes.
CEndpoints ParseEndpoints(std::string_view iniText, const CEndpoints& base = CEndpoints());
// The keys and values of one extra section (name ignoring case), in file order; a key given
// twice appears twice, the later one meant to win.
std::vector<std::pair<std::string, std::string>> EndpointSection(const CEndpoints& ep,
                                                                 std::string_view section);
// ParseEndpoints over the file's text; the defaults when the file cannot be read.
CEndpoints LoadEndpointsFile(const std::string& path);
// The files applied one over the other in this order; unreadable ones are passed over.
CEndpoints LoadEndpointsFiles(const std::vector<std::string>& paths);
