#pragma once
// A prompter that answers by script and records what was asked. Install it for a test's
// lifetime; it restores the interactive prompter when it goes.
#include "platform/prompter.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CScriptedPrompter : public IPrompter {
public:
    CScriptedPrompter();
    ~CScriptedPrompter() override;

    // Answers for message boxes, in order; when none is queued a box answers IDOK
    // (IDCANCEL for boxes with a Cancel button, IDNO for Yes/No boxes).
    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    // Answers for credentials requests; nullopt means cancel. Default: cancel.
    void QueueCredentials(std::optional<CCredentials> c) { m_credentials.push_back(std::move(c)); }
    // What to do with a modal dialog (fill it in, say); returns its result. Default: accept.
    std::function<int(QDialog&)> onModal;

    std::vector<std::string> m_messages; // texts of the boxes shown
    std::vector<unsigned> m_types;
    std::vector<std::string> m_credentialSites; // sites credentials were asked for
    int m_nBeeps = 0;
    int m_nModals = 0;

    int MessageBox(const std::string& strText, unsigned nType) override;
    std::optional<CCredentials> AskCredentials(const std::string& strSite,
                                               const std::string& strRealm) override;
    int RunModal(QDialog& dlg) override;
    void Beep() override { ++m_nBeeps; }

private:
    std::deque<int> m_answers;
    std::deque<std::optional<CCredentials>> m_credentials;
};
