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
    // Whether all of the text is laid out yet: the first screen comes from the event loop or at
    // the first paint, the rest once the page has been painted.
    bool IsTextComplete() const { return m_eWaiting == EWaiting::Nothing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetText(const QString& html);
    void LayOutFirstScreen();
    void LayOutRest();
    void Done();

    enum class EWaiting { Nothing, FirstScreen, Rest };
    QTextEdit* m_edit = nullptr;
    EWaiting m_eWaiting = EWaiting::Nothing;
    int m_nLaidOutHeight = 0;
};
