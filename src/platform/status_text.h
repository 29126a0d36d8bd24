#pragma once
// CStatusText: one control of a page that shows the newest of a stream of status texts (a
// lookup sends one per 512 bytes read) at most once per display frame, so the texts cost the
// UI thread almost nothing and the worker waiting on each send is released at once.
//
// UI thread only. The page calls Set() from its status handler (after storing the text in its
// member) and Flush() at the start of DoDataExchange, so a data exchange never reads or
// overwrites an older text than the newest one.
#include <QElapsedTimer>
#include <QTimer>

#include <string>

class CPropertyPage;

class CStatusText {
public:
    CStatusText(CPropertyPage* page, int nId);
    CStatusText(const CStatusText&) = delete;
    CStatusText& operator=(const CStatusText&) = delete;

    // Shown now when the control was last written a frame ago or more, else when the frame
    // is over (only the newest waiting text is shown).
    void Set(std::string text);
    // Writes a waiting text now.
    void Flush();
    bool Pending() const { return m_bPending; }

    static constexpr int kFrameMs = 16;

private:
    void Write();

    CPropertyPage* m_pPage;
    int m_nId;
    std::string m_strPending;
    bool m_bPending = false;
    QElapsedTimer m_sinceWrite;
    QTimer m_timer;
};
