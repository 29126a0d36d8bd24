#pragma once
// Turning a downloaded page's bytes into the program's text (UTF-8), the way a browser picks
// the page's encoding. Plain functions, safe on any thread.
//
//   const std::string charset = ReplyCharset(contentTypeHeader, body);
//   const std::string text = DecodeToUtf8(body, charset);
#include <string>
#include <string_view>

// The encoding a page that declares none is read in.
inline constexpr char kDefaultCharset[] = "windows-1252";

// The charset parameter of a Content-Type value ("text/html; charset=ISO-8859-1" gives
// "ISO-8859-1"), without quotes or blanks; empty when there is none.
std::string CharsetFromContentType(std::string_view contentType);

// The charset a page declares in its head: <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">; empty when there is none.
std::string CharsetFromMeta(std::string_view html);

// The charset to read a reply in: a byte order mark, else the Content-Type's charset, else
// the page's meta tags, else kDefaultCharset.
std::string ReplyCharset(std::string_view contentType, std::string_view body);

// The bytes read in the named charset, as UTF-8. Labels are matched as browsers match them
// (ignoring case and surrounding blanks; "iso-8859-1", "latin1" and "us-ascii" read as
// windows-1252); an unknown or empty label reads as kDefaultCharset. Every byte sequence that
// is invalid in the charset becomes U+FFFD; a leading byte order mark is dropped.
std::string DecodeToUtf8(std::string_view bytes, std::string_view charset);
