#include "app/info.h"

#include "platform/text_conv.h"
#include "resources/dialog_132.h"
#include "resources/help_text.h"

#include <QTextDocument>
#include <QTextEdit>

CInfo::CInfo() : CPropertyPage(DialogTemplate132()) {}

bool CInfo::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    auto* edit = Item<QTextEdit>(1026);
    if (!edit)
        return true;
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An inner margin, unless the control is too small to spare it.
    if (edit->viewport()->width() > 100 && edit->viewport()->height() > 100)
        edit->document()->setDocumentMargin(edit->document()->documentMargin() + 10);
    const std::string text = HelpText();
    if (!text.empty())
        edit->setHtml(FromLocal(text));
    return true;
}
