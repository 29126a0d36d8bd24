#pragma once
// Text helpers shared by the whole program. Texts are bytes in the user's locale encoding.
#include <string>
#include <string_view>

// Compares ignoring case: each character decoded under the current locale and folded with
// towlower. Bytes that do not decode compare as themselves.
bool EqualNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
std::string ToLowerLocale(std::string_view s);
// The characters of s as EqualNoCase and CompareNoCase see them (folded, bytes that do not
// decode above every real character): equal keys are equal texts, and keys order as the
// texts compare. For indexes and sorts that would otherwise decode at every comparison.
std::u32string FoldedKey(std::string_view s);

// Blanks, tabs, CR and LF off both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Replaces every occurrence of from (non-empty) with to; returns the count.
int ReplaceAll(std::string& s, std::string_view from, std::string_view to);

// The integer at the start of s after leading blanks (atoi rules); 0 when there is none.
int LeadingInt(std::string_view s);

// A text of 256 bytes or more is cut to its first 254 bytes (the limit of the program's list
// fields); a UTF-8 character the cut would split is dropped whole.
void CutLongText(std::string& s);
