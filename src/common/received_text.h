#pragma once
// Text that came from outside (a download, a service's reply, a header) on its way to a
// label, a terminal, a file or a list. Such bytes may hold escape sequences that retitle a
// terminal, bidi overrides that turn "gnp.exe" into "exe.png", invisible separators and
// invalid UTF-8; nothing of that may reach the user as it came.
#include <cstddef>
#include <string>
#include <string_view>

// True for characters that must never be shown as received: C0 and C1 controls, DEL, the
// bidi embeddings, overrides, isolates and marks, zero-width characters, the line and
// paragraph separators and the byte-order mark.
bool IsUnsafeCodePoint(char32_t c);

// The text as one safe line: every unsafe character and every blank run becomes one blank,
// invalid UTF-8 becomes U+FFFD, and the ends are trimmed. For names, keywords and titles.
std::string CleanReceivedText(std::string_view bytes);

// A short quotation of received bytes for a message: unsafe characters and invalid UTF-8
// become U+FFFD (so the reader sees that something was there), and a text longer than
// maxChars characters is cut with "...".
std::string QuoteReceived(std::string_view bytes, size_t maxChars = 60);
