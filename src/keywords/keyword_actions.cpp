/*
 * Carries out the commands of a keyword list: it opens their menu, copies text to the clipboard,
 * sends words to the sheet and opens a word in a search site. Commands for one word use the list's
 * remembered row and do nothing without it, while those for the whole list take its stored rows. A
 * search address is put together from a host and a path template chosen by the same command
 * number, with the word filled in by FormatSearchUrl.
 */
#include "keywords/keyword_actions.h"

#include "controls/launch_url.h"
#include "keywords/big_list.h"
#include "net/messages.h"
#include "platform/clipboard.h"
#include "platform/menu.h"
#include "platform/property_sheet.h"
#include "resources/endpoints.h"
#include "resources/menu_options.h"

#include "common/text.h"

#include <QAction>
#include <QMenu>

// Returns while the menu is still open, so onCommand is copied into each action and must stay
// callable until the menu closes. The menu deletes itself on closing; a caller that keeps the
// pointer needs a QPointer.
QMenu* PopupOptionsMenu(QWidget* owner, const QPoint& pos, bool bGreySelectionItems,
                        std::function<void(int)> onCommand) {
    QMenu* menu = BuildPopupMenu(OptionsMenu(), owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const int id = a->data().toInt();
        if (bGreySelectionItems && OptionsItemNeedsSelection(id))
            a->setEnabled(false);
        QObject::connect(a, &QAction::triggered, menu, [onCommand, id] { onCommand(id); });
    }
    menu->popup(pos);
    return menu;
}

// Writes one line per word and keeps the comma even when the count is missing or "-": words "red
// car" and "blue" with counts "12" and "-" give "red car,12" and "blue,", each ended by CR LF.
std::string ListText(const std::vector<std::string>& words,
                     const std::vector<std::string>& counts) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += words[i];
        text += ',';
        if (i < counts.size() && counts[i] != "-")
            text += counts[i];
        text += "\r\n";
    }
    return text;
}

std::string SearchSitePath(int nCommand) {
    switch (nCommand) {
    case ID_OPEN_OVERTURE:
        return "/d/search/?type=home&Keywords=%s";
    case ID_OPEN_LYCOS:
        return "/main/default.asp?lpv=1&loc=searchhp&query=%s&x=0&y=0";
    case ID_OPEN_TEOMA:
        return "/search?q=%s&qcat=1&qsrc=0&search.x=1&search.y=1";
    case ID_OPEN_ALTAVISTA:
        return "/cgi-bin/query?pg=q&sc=on&hl=on&act=2006&par=0&q=%s&kl=XX&stype=stext&search.x="
               "30&search.y=14";
    case ID_OPEN_DMOZ:
        return "/cgi-bin/search?search=%s";
    case ID_OPEN_EXCITE:
        return "/search.gw?search=%s";
    case ID_OPEN_GOOGLE:
        // The escapes %3D and %26 must reach the address as written, which is why FormatSearchUrl
        // hides each "%" that is not part of "%s".
        return "/search?q=%s&meta=lr%3D%26hl%3Den&btnG=Google+Search";
    case ID_OPEN_LOOKSMART:
        return "/r_search?look=&key=%s";
    case ID_OPEN_YAHOO:
        return "/bin/search?p=%s";
    default:
        return {};
    }
}

std::string FormatSearchUrl(const std::string& strTemplate, const std::string& strWord) {
    std::string t = strTemplate;
    // The order matters: "%s" is hidden first so that the next step changes only the other percent
    // signs. For "/search?q=%s&meta=lr%3D" and "red", the escape becomes "~!@#3D", the word goes
    // in, and the last step restores it: "/search?q=red&meta=lr%3D".
    ReplaceAll(t, "%s", "^&^&");
    ReplaceAll(t, "%", "~!@#");
    ReplaceAll(t, "^&^&", "%s");
    // The template takes one argument: its first "%s".
    std::string url;
    const size_t at = t.find("%s");
    if (at == std::string::npos)
        url = t;
    else
        url = t.substr(0, at) + strWord + t.substr(at + 2);
    ReplaceAll(url, "~!@#", "%");
    return url;
}

namespace {

// The commands here must match those of SearchSitePath; one known only there would give an address
// without a host. Only ID_OPEN_OVERTURE heeds bUk.
std::string SearchSiteHost(int nCommand, bool bUk) {
    const CEndpoints& e = Endpoints();
    switch (nCommand) {
    case ID_OPEN_OVERTURE:
        return bUk ? e.openOvertureUk : e.openOverture;
    case ID_OPEN_LYCOS:
        return e.lycosSearch;
    case ID_OPEN_TEOMA:
        return e.teomaSearch;
    case ID_OPEN_ALTAVISTA:
        return e.openAltavista;
    case ID_OPEN_DMOZ:
        return e.openDmoz;
    case ID_OPEN_EXCITE:
        return e.openExcite;
    case ID_OPEN_GOOGLE:
        return e.openGoogle;
    case ID_OPEN_LOOKSMART:
        return e.openLooksmart;
    case ID_OPEN_YAHOO:
        return e.openYahoo;
    default:
        return {};
    }
}

} // namespace

std::string SearchSiteUrl(int nCommand, const std::string& strWord, bool bUk) {
    // An unknown command has no path, and the empty result tells OpenInSearchSite to launch
    // nothing.
    const std::string path = SearchSitePath(nCommand);
    if (path.empty())
        return {};
    return "http://" + SearchSiteHost(nCommand, bUk) + FormatSearchUrl(path, strWord);
}

void CopyTheList(const CBigList& list) {
    SetClipboardText(ListText(list.Words(), list.Counts()));
}

// Without a selected row the clipboard keeps what it held.
void CopySelection(const CBigList& list) {
    if (list.HasSelectedRow())
        SetClipboardText(list.SelectedWord());
}

void CopyToKpad(const CBigList& list, CPropertySheet* sheet) {
    if (!sheet || !list.HasSelectedRow())
        return;
    sheet->SendMessage(CPageMessage{WM_SHEET_ADD_TO_KPAD, 0, 0, list.SelectedWord()});
}

void CopyAllToKpad(const CBigList& list, CPropertySheet* sheet) {
    if (!sheet)
        return;
    // A copy: the relay runs other pages' code while this loop walks the rows.
    const std::vector<std::string> words = list.Words();
    // One message goes out per word, top down, and repeated words are sent again.
    for (const std::string& word : words)
        sheet->SendMessage(CPageMessage{WM_SHEET_ADD_TO_KPAD, 0, 0, word});
}

void OpenInSearchSite(int nCommand, const CBigList& list, bool bUk) {
    if (!list.HasSelectedRow())
        return;
    const std::string url = SearchSiteUrl(nCommand, list.SelectedWord(), bUk);
    if (!url.empty())
        LaunchUrl(url, SW_SHOW);
}
