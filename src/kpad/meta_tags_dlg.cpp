/*
 * Builds the dialog from its template and passes m_text through the edit box. The caller sets
 * m_text before DoModal; it is replaced only on OK and otherwise stays as it was.
 */
#include "kpad/meta_tags_dlg.h"

#include "platform/dialog_template.h"
#include "platform/prompter.h"
#include "platform/text_conv.h"
#include "resources/dialog_134.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kTagEdit = 1021;

} // namespace

CMetaTagsDlg::CMetaTagsDlg(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()) {
    const DlgTemplate& t = DialogTemplate134();
    setWindowTitle(FromLocal(t.caption));
    setObjectName(QStringLiteral("dialog%1").arg(t.id));
    BuildDialog(t, this);
    // Controls are found by object name, the decimal id, so this must follow BuildDialog.
    if (auto* ok = findChild<QPushButton*>(QString::number(IDOK))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}

int CMetaTagsDlg::DoModal() {
    auto* edit = findChild<QLineEdit*>(QString::number(kTagEdit));
    if (edit) {
        // The typing limit of the box must not cut a long tag.
        const QString text = FromLocal(m_text);
        // The limit is only ever raised, and before setText, which would cut the text to the old
        // limit.
        edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
        edit->setText(text);
    }
    const int result = Prompter().RunModal(*this);
    if (result == QDialog::Accepted && edit)
        m_text = ToLocal(edit->text());
    return result;
}
