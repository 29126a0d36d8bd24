#include "kpad/my_words.h"

#include "common/list_marks.h"
#include "common/text.h"
#include "controls/striped_list.h"
#include "kpad/meta_tags_dlg.h"
#include "kpad/word_file.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/file_problem.h"
#include "platform/prompter.h"
#include "resources/dialog_131.h"

namespace {

constexpr int IDC_WORD_LIST = 1002;
constexpr int IDC_GOTO_BIDS = 1004;
constexpr int IDC_DELETE_SELECTION = 1009;
constexpr int IDC_META = 1021;
constexpr int IDC_MANUAL_ENTRY = 1022;
constexpr int IDC_ADD = 1023;
constexpr int IDC_UP = 1024;
constexpr int IDC_DOWN = 1025;
constexpr int IDC_COPY = 1027;

constexpr const char* kSelectToCopy =
    "Please select the words (entries in the list) you want to copy to clipboard.";

std::string WordFilePath() {
    return DataFolder() + kWordFileName;
}

std::vector<std::vector<std::string>> NumberedRows(const std::vector<std::string>& words) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(words.size());
    // Numbers come from the position, counted from 1, so each rebuild closes the gaps left by
    // moves and deletions.
    for (size_t i = 0; i < words.size(); ++i)
        rows.push_back({std::to_string(i + 1), words[i]});
    return rows;
}

} // namespace

CMyWords::CMyWords() : CPropertyPage(DialogTemplate131()) {
    MapCommand(IDC_ADD, [this] { OnAdd(); });
    MapCommand(IDC_UP, [this] { OnUp(); });
    MapCommand(IDC_DOWN, [this] { OnDown(); });
    MapCommand(IDC_DELETE_SELECTION, [this] { OnDeleteSelection(); });
    MapCommand(IDC_META, [this] { OnMeta(); });
    MapCommand(IDC_COPY, [this] { OnCopy(); });
    MapCommand(IDC_GOTO_BIDS, [this] { OnGoToBids(); });
}

CMyWords::~CMyWords() {
    // The main window ends without deactivating the page in front; keep what was added since
    // the tab was last left.
    if (IsCreated())
        SaveWords();
}

QWidget* CMyWords::CreateControl(const DlgItem& item, QWidget* parent) {
    if (item.id != IDC_WORD_LIST)
        return nullptr;
    m_list = new CStripedList(&EqualNoCase, item.style, parent);
    m_list->SetMarkRule(&ListMark);
    return m_list;
}

void CMyWords::DoDataExchange(CDataExchange& dx) {
    DDX_Text(dx, IDC_MANUAL_ENTRY, m_entry);
}

bool CMyWords::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_list->InsertColumn(0, "SlNo.", CStripedList::kLeft);
    m_list->InsertColumn(1, "Words", CStripedList::kLeft);
    m_list->SetExtendedStyle(CStripedList::kExFullRowSelect | CStripedList::kExSubItemImages);
    m_list->SetListFont(m_list->m_font, true);
    m_list->SetColumnWidth(0, 60);
    // The number column takes 60 and 5 stay spare: a client width of 300 leaves 235 for the words.
    m_list->SetColumnWidth(1, m_list->GetClientWidth() - 65);

    CWordFileRead read = ReadWordFile(WordFilePath());
    if (read.status == DataFileStatus::Ok) {
        m_words = std::move(read.words);
        m_list->SetRows(NumberedRows(m_words));
        // A file written by hand (commas, bare line ends) is written back in the pad's form.
        m_bChanged = !read.bFormatted;
    } else if (read.status != DataFileStatus::Missing) {
        // The page goes on with an empty list and m_bChanged still true, so without this flag
        // leaving the tab would overwrite the file with nothing.
        m_bKeepFile = true;
        ReportFileProblem(WordFilePath(), read.strProblem);
    }
    return true;
}

bool CMyWords::OnKillActive() {
    // The result is not used: a failed write does not hold the user on the tab. m_bChanged then
    // stays set, and the next leave tries again.
    SaveWords();
    return CPropertyPage::OnKillActive();
}

bool CMyWords::SaveWords() {
    // No message here, as the problem was reported when the file was loaded.
    if (m_bKeepFile)
        return false;
    if (!m_bChanged)
        return true;
    std::string problem;
    if (!SaveWordFile(WordFilePath(), m_words, &problem)) {
        ReportFileProblem(WordFilePath(), problem);
        return false;
    }
    m_bChanged = false;
    return true;
}

bool CMyWords::Contains(const std::string& word) const {
    for (const std::string& w : m_words)
        if (EqualNoCase(w, word))
            return true;
    return false;
}

void CMyWords::Append(const std::string& word) {
    // Taken before the push: with three words present the new one gets row 3 and the label "4".
    const int n = static_cast<int>(m_words.size());
    m_list->InsertItem(n, std::to_string(n + 1));
    m_list->SetItemText(n, 1, word);
    m_words.push_back(word);
    m_bChanged = true;
}

void CMyWords::OnAdd() {
    UpdateData(true);
    if (!Contains(m_entry))
        Append(m_entry);
}

void CMyWords::AddWord(const std::string& word) {
    // Before creation there is no list to append to, and m_list is still null.
    if (!IsCreated() || Contains(word))
        return;
    Append(word);
}

void CMyWords::OnDown() {
    std::vector<std::string> sel;
    const int n = m_list->GetSelectedWords(sel);
    const int last = static_cast<int>(m_words.size()) - 1;
    // Selected words are taken from the last one back so that neighbours move together. With A B C
    // D and B, C selected, C moves first (A B D C), then B (A D B C); the other way round the two
    // would only swap twice and end where they began.
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
        // Scans against the direction of the move: a word swapped down to j + 1 is already behind
        // the scan, so it moves one row and not to the end.
        for (int j = last; j >= 0; --j) {
            if (j < last && EqualNoCase(m_words[static_cast<size_t>(j)], *it)) {
                std::swap(m_words[static_cast<size_t>(j)], m_words[static_cast<size_t>(j) + 1]);
                m_bChanged = true;
            }
        }
    }
    if (n > 0) {
        RefillList();
        m_list->SelectWords(sel);
    }
}

void CMyWords::OnUp() {
    std::vector<std::string> sel;
    const int n = m_list->GetSelectedWords(sel);
    const int count = static_cast<int>(m_words.size());
    for (const std::string& word : sel) {
        // Mirror of OnDown: the scan and the selection run forwards, so a word swapped up to j - 1
        // is not met again. With B, C selected, A B C D becomes B A C D and then B C A D.
        for (int j = 0; j < count; ++j) {
            if (j > 0 && EqualNoCase(m_words[static_cast<size_t>(j)], word)) {
                std::swap(m_words[static_cast<size_t>(j)], m_words[static_cast<size_t>(j) - 1]);
                m_bChanged = true;
            }
        }
    }
    if (n > 0) {
        // Rows are rebuilt first, then the selection is set by word, so it follows the words to
        // their new places and the button can be pressed again.
        RefillList();
        m_list->SelectWords(sel);
    }
}

void CMyWords::OnDeleteSelection() {
    std::vector<std::string> sel;
    m_list->GetSelectedWords(sel);
    for (const std::string& word : sel) {
        m_list->DeleteWord(word);
        RemoveWord(word);
    }
    // Renumbers the rows that are left.
    RefillList();
}

void CMyWords::RemoveWord(const std::string& word) {
    // The decrement in the condition keeps the unsigned index in range: the body sees size - 1
    // down to 0 and is skipped for an empty list. Only the match nearest the end is removed.
    for (size_t i = m_words.size(); i-- > 0;) {
        if (EqualNoCase(m_words[i], word)) {
            m_words.erase(m_words.begin() + static_cast<std::ptrdiff_t>(i));
            m_bChanged = true;
            return;
        }
    }
}

void CMyWords::RefillList() {
    m_list->SetRows(NumberedRows(m_words));
}

void CMyWords::OnMeta() {
    std::string content;
    for (const std::string& w : m_words) {
        content += w;
        // The separator follows the last word too: shoes and boots give CONTENT="shoes, boots, ".
        content += ", ";
    }
    CMetaTagsDlg dlg(window());
    dlg.m_text = "<META NAME=\"KEYWORDS\" CONTENT=\"" + content + "\">";
    // Whatever the user edits in the box ends with dlg; m_words is not changed by it.
    dlg.DoModal();
}

void CMyWords::OnCopy() {
    std::vector<std::string> sel;
    m_list->GetSelectedWords(sel);
    if (sel.empty()) {
        AfxMessageBox(kSelectToCopy, MB_OK);
        return;
    }
    std::string text;
    for (const std::string& w : sel) {
        text += w;
        text += "\r\n";
    }
    SetClipboardText(text);
}

void CMyWords::OnGoToBids() {}
