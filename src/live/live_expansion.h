#pragma once
// Turning one seed into the queries of a run, and the keyword rules of the merged list.
// Plain functions, any thread.
#include <string>
#include <string_view>
#include <vector>

enum class ELiveExpansion { Seed, AZ, Questions, Prepositions, All };

// "seed", "az", "questions", "prepositions", "all"; anything else reads as Seed.
ELiveExpansion ParseLiveExpansion(std::string_view setting);
const char* LiveExpansionSetting(ELiveExpansion mode);

// The seed first, then the mode's variants, without repeats (ignoring case and blanks).
std::vector<std::string> ExpandSeed(std::string_view seed, ELiveExpansion mode);

// The question words and prepositions a mode adds to the seed, in the order asked.
std::vector<std::string> LiveExpansionWords(ELiveExpansion mode);

// Blank runs (spaces, tabs, line ends) shrunk to one space, both ends trimmed.
std::string CollapseBlanks(std::string_view text);
// The merge key: CollapseBlanks, then folded to lower case under the locale.
std::string LiveKeywordKey(std::string_view text);
