#pragma once
// What a keyword tab does with its suggestions: the OPTIONS menu, copying to the clipboard,
// sending words to the keyword pad through the main window, and opening the selected word in
// a search site. UI thread only.
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class CBigList;
class CPropertySheet;
class QMenu;
class QWidget;

// Opens the OPTIONS menu at pos (screen coordinates), owned by owner; a chosen item calls
// onCommand with its id. With bGreySelectionItems the items that need a selected row are
// disabled. The menu deletes itself when closed; the returned pointer is for the caller to
// watch while it is open.
QMenu* PopupOptionsMenu(QWidget* owner, const QPoint& pos, bool bGreySelectionItems,
                        std::function<void(int)> onCommand);

// The list as text: each row's word, a comma, the count unless it is "-", then CR LF.
std::string ListText(const std::vector<std::string>& words, const std::vector<std::string>& counts);

// The path and query of an "Open in" command, with "%s" for the word; empty for other ids.
std::string SearchSitePath(int nCommand);
// The template's own "%" escapes survive; the word goes in verbatim, unescaped.
std::string FormatSearchUrl(const std::string& strTemplate, const std::string& strWord);
// The full address an "Open in" command opens for word; bUk picks the UK Overture site.
std::string SearchSiteUrl(int nCommand, const std::string& strWord, bool bUk);

void CopyTheList(const CBigList& list);
void CopySelection(const CBigList& list);
// Each word reaches the keyword pad through the main window's relay, synchronously.
void CopyToKpad(const CBigList& list, CPropertySheet* sheet);
void CopyAllToKpad(const CBigList& list, CPropertySheet* sheet);
// Nothing happens without a selected row.
void OpenInSearchSite(int nCommand, const CBigList& list, bool bUk);
