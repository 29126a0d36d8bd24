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
        LayOutFirstScreen(FromLocal(text));
    return true;
}

// Shaping the whole text in every face it uses is most of what the window's first picture
// would wait for on a first run, when this tab is in front; the toolkit lays a text this short
// out whole. So only the blocks that fill the first screen are laid out now, and the rest once
// the page has been painted: the first picture is the same, sooner.
void CInfo::LayOutFirstScreen(const QString& html) {
    QTextDocument* doc = m_edit->document();
    const QSizeF page = doc->pageSize();
    // A page of no size is not laid out: the text goes in with every block hidden.
    doc->setPageSize(QSizeF(0, 0));
    m_edit->setHtml(html);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.setVisible(false);
    doc->setPageSize(page);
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
    if (!block.isValid())
        return;
    m_bRestPending = true;
    m_edit->viewport()->installEventFilter(this);
}

void CInfo::LayOutRest() {
    if (!m_bRestPending || !m_edit)
        return;
    m_bRestPending = false;
    m_edit->viewport()->removeEventFilter(this);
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
}

bool CInfo::eventFilter(QObject* watched, QEvent* event) {
    if (m_bRestPending && m_edit && watched == m_edit->viewport()) {
        // After the paint, not in it: the picture on screen is the one already laid out.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { LayOutRest(); }, Qt::QueuedConnection);
        // A taller screen than the one laid out would show the gap.
        else if (event->type() == QEvent::Resize && m_edit->viewport()->height() > m_nLaidOutHeight)
            LayOutRest();
    }
    return CPropertyPage::eventFilter(watched, event);
}
