#pragma once
// Every message box, credentials request and modal dialog of the program goes through one
// replaceable prompter, so tests can answer them by script and read what was asked.
// UI thread only (workers reach it through CPageLink::Invoke).
#include <optional>
#include <string>

class QDialog;
class QWidget;

// Message box types and answers, with the values the program's tables use.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct CCredentials {
    std::string strUser;
    std::string strPassword;
};

class IPrompter {
public:
    virtual ~IPrompter() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const std::string& strText, unsigned nType) = 0;
    // Asks for a user name and password for a site; nullopt when cancelled.
    virtual std::optional<CCredentials> AskCredentials(const std::string& strSite,
                                                       const std::string& strRealm) = 0;
    // Runs a dialog modally; returns its result code (QDialog::Accepted / Rejected).
    virtual int RunModal(QDialog& dlg) = 0;
    virtual void Beep() = 0;
};

IPrompter& Prompter();
// Replaces the prompter (not owned); nullptr restores the interactive one.
void SetPrompter(IPrompter* prompter);

// The application's message box (caption "Lexoria").
int AfxMessageBox(const std::string& strText, unsigned nType = MB_OK | MB_ICONEXCLAMATION);
