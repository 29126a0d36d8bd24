#pragma once
// Window messages between lookup workers and their pages (WM_USER plus an offset).
#include "platform/page_link.h"

// Any lookup page: wParam 4 carries a status or progress text.
inline constexpr unsigned WM_LOOKUP_STATUS = WM_USER;
inline constexpr intptr_t kStatusText = 4;
// Site popularity: wParam 1 = lookup succeeded ("site!page text"); 2 = row clicked (posted).
inline constexpr intptr_t kSitePopResult = 1;
inline constexpr intptr_t kSitePopRowClicked = 2;
// The site list's save, made on a thread of its own, failed.
inline constexpr intptr_t kSitePopSaveFailed = 3;
// Keyword tab: rows ready / show cached seed / no suggestions / fetch failed.
inline constexpr unsigned WM_KEYWORD_ROWS_READY = WM_USER + 1;
inline constexpr unsigned WM_KEYWORD_SHOW_CACHED = WM_USER + 3;
inline constexpr unsigned WM_KEYWORD_NO_SUGGESTIONS = WM_USER + 4;
inline constexpr unsigned WM_KEYWORD_TOOL_DOWN = WM_USER + 5;
// Link popularity: one engine's count / store in cache / show cached domain.
inline constexpr unsigned WM_LINKPOP_COUNT = WM_USER + 1;
inline constexpr unsigned WM_LINKPOP_STORE = WM_USER + 2;
inline constexpr unsigned WM_LINKPOP_SHOW_CACHED = WM_USER + 3;
// Main window relays.
inline constexpr unsigned WM_SHEET_ADD_TO_KPAD = WM_USER + 5;
inline constexpr unsigned WM_SHEET_LOOKUP_SELECTED = WM_USER + 6;
inline constexpr unsigned WM_TRAY_NOTIFY = WM_USER + 10;
