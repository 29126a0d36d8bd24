#pragma once
// The string table and resource ids.

inline constexpr int IDR_MAINFRAME_ICON = 130; // window and notification-area icon
inline constexpr int IDR_TRAY = 129;           // tray icon id and its menu
inline constexpr int IDS_SOCKETS_INIT_FAILED = 103;
inline constexpr int IDS_SHEET_CAPTION = 104;

inline constexpr const char* kSocketsInitFailed = "Windows sockets initialization failed.";
inline constexpr const char* kSheetCaption = "Lexoria";

// Commands of the main window.
inline constexpr int ID_MINIMIZE_TO_TRAY = 32771;
inline constexpr int ID_SHOW = 32772;
inline constexpr int ID_EXIT = 32773;
inline constexpr int ID_HELP_FILE = 32774;
// The Go button of every lookup tab.
inline constexpr int IDC_GO = 1001;
