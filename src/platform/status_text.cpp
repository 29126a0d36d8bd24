/*
 * Limits how often a control is rewritten: Set writes at once or leaves the text to a single-shot
 * timer that ends in Flush.
 */
#include "platform/status_text.h"

#include "platform/property_page.h"

CStatusText::CStatusText(CPropertyPage* page, int nId) : m_pPage(page), m_nId(nId) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Flush(); });
}

void CStatusText::Set(std::string text) {
    m_strPending = std::move(text);
    m_bPending = true;
    if (m_timer.isActive())
        return;
    if (!m_sinceWrite.isValid() || m_sinceWrite.elapsed() >= kFrameMs) {
        Write();
        return;
    }
    // A Set 5 ms after a write waits 11 ms; later ones only replace the pending text.
    m_timer.start(static_cast<int>(kFrameMs - m_sinceWrite.elapsed()));
}

void CStatusText::Flush() {
    m_timer.stop();
    if (m_bPending)
        Write();
}

void CStatusText::Write() {
    m_bPending = false;
    m_sinceWrite.start();
    m_pPage->SetDlgItemText(m_nId, m_strPending);
}
