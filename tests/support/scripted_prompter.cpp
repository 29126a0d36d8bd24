/*
 * Stands in for the user while it is installed: calls are recorded, then answered from queues the
 * test filled beforehand, or with defaults when a queue is empty. Constructor and destructor
 * switch the global prompter, so instances must not overlap.
 */
#include "support/scripted_prompter.h"

#include <QDialog>

CScriptedPrompter::CScriptedPrompter() {
    SetPrompter(this);
}

CScriptedPrompter::~CScriptedPrompter() {
    SetPrompter(nullptr);
}

int CScriptedPrompter::MessageBox(const std::string& strText, unsigned nType) {
    m_messages.push_back(strText);
    m_types.push_back(nType);
    if (!m_answers.empty()) {
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // The low four bits select the button set; masking drops icon and other flags, so 0x24 is
    // treated as 0x04.
    switch (nType & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

std::optional<CCredentials> CScriptedPrompter::AskCredentials(const std::string& strSite,
                                                              const std::string&) {
    m_credentialSites.push_back(strSite);
    if (m_credentials.empty())
        return std::nullopt;
    auto c = m_credentials.front();
    m_credentials.pop_front();
    return c;
}

int CScriptedPrompter::RunModal(QDialog& dlg) {
    ++m_nModals;
    if (onModal)
        return onModal(dlg);
    dlg.accept();
    return QDialog::Accepted;
}
