#include "app/info.h"

#include "platform/text_conv.h"
#include "resources/dialog_132.h"
#include "resources/help_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

CInfo::CInfo() : CPropertyPage(DialogTemplate132()) {}

bool CInfo::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_edit = Item<QTextEdit>(1026);
    if (!m_edit)
        return true;
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An inner margin, unless the control is too small to spare it.
    if (m_edit->viewport()->width() > 100 && m_edit->viewport()->height() > 100)
        m_edit->document()->setDocumentMargin(m_edit->document()->documentMargin() + 10);
    const std::string text = HelpText();
    if (!text.empty())
        SetText(FromLocal(text));
    return true;
}

// Shaping the whole text in every face it uses is most of what the window's first picture
// would wait for on a first run, when this tab is in front; the toolkit lays a text this short
// out whole. So the text goes in unlaid, the blocks that fill the first screen are laid out from
// the event loop, while the display maps the window, or at the page's first paint if that comes
// first, and the rest once the page has been painted: the same first picture, sooner.
void CInfo::SetText(const QString& html) {
    QTextDocument* doc = m_edit->document();
    const QSizeF page = doc->pageSize();
    // A page of no size is not laid out.
    doc->setPageSize(QSizeF(0, 0));
    m_edit->setHtml(html);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.setVisible(false);
    doc->setPageSize(page);
    m_eWaiting = EWaiting::FirstScreen;
    m_edit->viewport()->installEventFilter(this);
    QMetaObject::invokeMethod(
        this, [this] { LayOutFirstScreen(); }, Qt::QueuedConnection);
}

void CInfo::LayOutFirstScreen() {
    if (m_eWaiting != EWaiting::FirstScreen)
        return;
    QTextDocument* doc = m_edit->document();
    const qreal screen = m_edit->viewport()->height();
    QTextBlock block = doc->begin();
    while (block.isValid()) {
        block.setVisible(true);
        doc->markContentsDirty(block.position(), block.length());
        const qreal bottom = doc->documentLayout()->blockBoundingRect(block).bottom();
        block = block.next();
        if (bottom >= screen) {
            m_nLaidOutHeight = static_cast<int>(bottom);
            break;
        }
    }
    m_eWaiting = EWaiting::Rest;
    if (!block.isValid())
        Done();
}

void CInfo::LayOutRest() {
    if (m_eWaiting != EWaiting::Rest)
        return;
    QTextDocument* doc = m_edit->document();
    int from = -1;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.isVisible())
            continue;
        if (from < 0)
            from = block.position();
        block.setVisible(true);
    }
    if (from >= 0)
        doc->markContentsDirty(from, doc->characterCount() - from);
    Done();
}

void CInfo::Done() {
    m_eWaiting = EWaiting::Nothing;
    m_edit->viewport()->removeEventFilter(this);
}

bool CInfo::eventFilter(QObject* watched, QEvent* event) {
    if (m_eWaiting != EWaiting::Nothing && watched == m_edit->viewport()) {
        if (event->type() == QEvent::Paint) {
            LayOutFirstScreen();
            // After the paint, not in it: the picture on screen is the one already laid out.
            if (m_eWaiting == EWaiting::Rest)
                QMetaObject::invokeMethod(
                    this, [this] { LayOutRest(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize && m_eWaiting == EWaiting::Rest &&
                   m_edit->viewport()->height() > m_nLaidOutHeight) {
            // A taller screen than the one laid out would show the gap.
            LayOutRest();
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}
