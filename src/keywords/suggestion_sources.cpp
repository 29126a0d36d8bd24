/*
 * Builds the query URL for a source name and later chooses the reply rules from the URL alone, so
 * the name need not travel with the job. The configured hosts and recognition texts must therefore
 * agree: a URL that no text matches yields NoMessage, whatever its reply holds.
 */
#include "keywords/suggestion_sources.h"

#include "common/text.h"
#include "resources/endpoints.h"

bool IsOvertureSource(std::string_view sourceName) {
    return EqualNoCase(sourceName, kSourceOverture) || EqualNoCase(sourceName, kSourceOvertureUk);
}

std::string SuggestionQueryUrl(std::string_view sourceName, bool ukFlag, bool backupOn,
                               std::string_view seed) {
    const CEndpoints& ep = Endpoints();
    std::string url;
    if (IsOvertureSource(sourceName)) {
        if (backupOn) {
            url = "https://" + ep.overtureSecure +
                  "/s/dtc/center/sugKeywrd.jhtml;$sessionid$?function=search&width=610&origTerm=";
            url += seed;
            url += "&_D:origTerm=+&_DARGS=/s/dtc/center/sugKeywrd.jhtml.1";
        } else {
            // The flag alone picks the host; the name "Overture UK" does not.
            url = "http://" + (ukFlag ? ep.overtureInventoryUk : ep.overtureInventory) +
                  "/d/searchinventory/suggestion/?term=";
            url += seed;
        }
    } else if (EqualNoCase(sourceName, kSourceTeoma)) {
        url = "http://" + ep.teomaSearch + "/search?q=";
        url += seed;
        url += "&qcat=1&qsrc=0&search.x=1&search.y=1";
    } else {
        url = "http://" + ep.lycosSearch + "/main/default.asp?lpv=1&loc=searchhp&query=";
        url += seed;
        url += "&x=0&y=0";
    }
    return url;
}

SuggestionRecognition CurrentRecognition() {
    const CEndpoints& ep = Endpoints();
    // The lists are copied, so a result already handed out does not change with the configuration.
    return SuggestionRecognition{ep.recognizeLycos, ep.recognizeOverture, ep.recognizeTeoma};
}

SuggestionRules RulesForUrl(std::string_view url) {
    return RulesForUrl(url, CurrentRecognition());
}

SuggestionResult ReadSuggestionReply(std::string_view url, std::string reply) {
    return ApplySuggestionRules(RulesForUrl(url), std::move(reply), url);
}
