#pragma once
// CMetaTagsDlg: the modal "Meta Tags" dialog showing the META KEYWORDS tag in an edit box the
// user copies from. UI thread only.
#include <QDialog>

#include <string>

class CMetaTagsDlg : public QDialog {
    Q_OBJECT
public:
    // Without a parent the dialog is owned by the active window.
    explicit CMetaTagsDlg(QWidget* parent = nullptr);

    // Shows m_text, runs the dialog through the prompter, and takes the text back on OK.
    int DoModal();

    std::string m_text;
};
