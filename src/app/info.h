#pragma once
#include "platform/property_page.h"

class QString;
class QTextEdit;

// The help tab: the program's introduction and instructions as formatted, read-only text.
class CInfo : public CPropertyPage {
    Q_OBJECT
public:
    CInfo();
    bool OnInitDialog() override;
    // Whether the text below the first screen is laid out yet: it comes once the page has been
    // painted.
    bool IsTextComplete() const { return !m_bRestPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutFirstScreen(const QString& html);
    void LayOutRest();

    QTextEdit* m_edit = nullptr;
    bool m_bRestPending = false;
    int m_nLaidOutHeight = 0;
};
