#pragma once
// The link popularity page's text rules: address normalisation, the engines' query URLs,
// reading count texts, routing status texts and the drop-down history. Plain C++, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "Altavista", "Lycos", "MSN", "Google" for engine 0..3 (empty for any other index).
std::string_view EngineName(int engine);
// The first of the four names found anywhere in text (tried in index order), or -1.
int EngineOfText(std::string_view text);
// The progress format of an engine's job: "Altavista: %d bytes transferred." and so on.
std::string EngineProgressFormat(int engine);

// White space off both ends, lower case, and only what follows the first "http://".
std::string NormaliseAddress(std::string_view address);

// "http://" + host + the engine's path and query with every {D} replaced by the address.
// Bytes that would change the query's structure ('#', '&', '+', a '%' that starts no escape) are
// percent-encoded; an escape already in the address ("%7E") is kept as it is.
std::string LinkPopQueryUrl(int engine, std::string_view host, std::string_view address);

// Commas removed, then the leading integer (0 when there is none).
int CountValue(std::string_view countText);
// The comma-free text when it reads back as the same decimal integer ("1234", not "01234",
// "Aborted!" or a progress text); nullopt otherwise. value gets the number.
std::optional<std::string> PlainCount(std::string_view countText, int& value);

// A count message's text is the count, "&" and the site. A count may itself hold "&" (an
// "&nbsp;" the rules keep), so the sender gives the count's length: the split is there when
// that place holds the "&", else at the first "&". False when there is no "&" at all.
bool SplitCountMessage(std::string_view text, intptr_t countLength, std::string& count,
                       std::string& site);

// What a status text shows: the part after the first ':' and the character after it, or the
// whole text without a ':'.
std::string StatusPart(std::string_view text);

// Bars: the range is the low 16 bits of the Bar Range; the position is n within 0..range.
int BarRangeOf(int nBarRange);
int BarPositionOf(int n, int range);

// The drop-down history rule: the trimmed text goes to the top, an equal entry (ignoring
// case) is removed first, else the last entry when the list holds more than historySize.
// False, list unchanged, when the trimmed text is empty.
bool AddToLinkPopHistory(std::vector<std::string>& list, std::string_view text, int historySize);
