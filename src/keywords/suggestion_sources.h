#pragma once
// The four suggestion sources: their query URLs and which reply rules a URL selects. Hosts
// and recognition texts come from the endpoint configuration (resources/endpoints.h), read
// at each call, so a reloaded configuration applies to the next lookup.
//
// Usage:
//   page, on Go:   std::string url = SuggestionQueryUrl(m_strSourceName, m_bUk,
//                                         Profile().GetProfileInt("Settings",
//                                                                 "GoTo Backup URL", 0) != 0,
//                                         seed);
//   worker:        if (OvertureUnavailable(body)) fetch once more;
//                  SuggestionResult r = ReadSuggestionReply(job->m_strUrl, body);
// Any thread may call these.
#include "keywords/suggestion_rules.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kSourceOverture = "Overture";
inline constexpr std::string_view kSourceOvertureUk = "Overture UK";
inline constexpr std::string_view kSourceLycos = "Lycos";
inline constexpr std::string_view kSourceTeoma = "Teoma";

// True for "Overture" and "Overture UK", ignoring case.
bool IsOvertureSource(std::string_view sourceName);

// The query URL for a seed, inserted exactly as typed (no escaping). Source names compare
// ignoring case; a name that is neither Overture nor Teoma gets the Lycos URL.
//   Overture, Overture UK: http://<inventory or UK inventory>/d/searchinventory/suggestion/?term=
//                          (ukFlag picks the UK host); while backupOn, the secure server:
//                          https://<secure>/s/dtc/center/sugKeywrd.jhtml;$sessionid$?...
//   Teoma:                 http://<teoma>/search?q=%s&qcat=1&qsrc=0&search.x=1&search.y=1
//   Lycos:                 http://<lycos>/main/default.asp?lpv=1&loc=searchhp&query=%s&x=0&y=0
std::string SuggestionQueryUrl(std::string_view sourceName, bool ukFlag, bool backupOn,
                               std::string_view seed);

// The recognition texts of the current endpoint configuration.
SuggestionRecognition CurrentRecognition();
// Rules for a job URL under the current configuration.
SuggestionRules RulesForUrl(std::string_view url);
// RulesForUrl + ApplySuggestionRules.
SuggestionResult ReadSuggestionReply(std::string_view url, std::string reply);
