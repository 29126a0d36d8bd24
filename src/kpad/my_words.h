#pragma once
// CMyWords: the keyword pad tab ("kPad"). UI thread only.
//
// Holds the user's words (m_words, mirrored by the list) in "mywords.txt" of the program
// folder: loaded when the page window is created, written by atomic replace each time the tab
// is left and once more when the page goes (so quitting with the tab in front keeps them).
// The main window hands it words from the keyword tabs with AddWord, after making sure the
// page window exists.
#include "platform/property_page.h"

#include <string>
#include <vector>

class CStripedList;

class CMyWords : public CPropertyPage {
    Q_OBJECT
public:
    CMyWords();
    // Saves the words if the page window was ever created.
    ~CMyWords() override;

    // Adds word unless an equal one (ignoring case) is present. Only on a created page.
    void AddWord(const std::string& word);

    bool OnInitDialog() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange& dx) override;

    void OnAdd();
    void OnUp();
    void OnDown();
    void OnDeleteSelection();
    void OnMeta();
    void OnCopy();
    void OnGoToBids();

    void RefillList();
    void RemoveWord(const std::string& word);
    // Writes the word file unless it already holds the words as saving writes them; false when it
    // could not be written (the words stay in memory, the user is told once).
    bool SaveWords();

    std::vector<std::string> m_words;
    CStripedList* m_list = nullptr;
    std::string m_entry;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override;

private:
    bool Contains(const std::string& word) const;
    void Append(const std::string& word);

    bool m_bChanged = true;   // a missing file is created when the tab is left
    bool m_bKeepFile = false; // there but unreadable: never replaced in this run
};
