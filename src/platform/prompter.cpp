/*
 * Shows message boxes and dialogs through Qt, or hands them to a substitute. AfxMessageBox goes
 * through Prompter(), which picks g_prompter when one is set and the built-in interactive prompter
 * otherwise. The interactive boxes and dialogs block their caller until they are answered, while
 * Qt's nested event loop keeps handling events.
 */
#include "platform/prompter.h"

#include "platform/text_conv.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

class CInteractivePrompter final : public IPrompter {
public:
    int MessageBox(const std::string& strText, unsigned nType) override {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QStringLiteral("Lexoria"));
        // Messages carry file names and servers' texts: shown as they are, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(FromLocal(strText));
        // nType packs two choices: bits 4 to 7 pick the icon, the low four bits the buttons. For
        // 0x34, the part 0x30 gives the warning icon and 0x4 the Yes and No buttons.
        switch (nType & 0xF0) {
        case MB_ICONSTOP:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        switch (nType & 0x0F) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        // Any other result counts as Cancel, except for a plain OK box, which has only one answer
        // to give.
        default:
            return (nType & 0x0F) == MB_OK ? IDOK : IDCANCEL;
        }
    }

    // Accepting with blank fields still returns a CCredentials; nullopt means the dialog was not
    // accepted.
    std::optional<CCredentials> AskCredentials(const std::string& strSite,
                                               const std::string& strRealm) override {
        QDialog dlg(QApplication::activeWindow());
        dlg.setWindowTitle(QStringLiteral("Enter Network Password"));
        auto* form = new QFormLayout(&dlg);
        form->addRow(new QLabel(QStringLiteral("Please type your user name and password.")));
        // The site and the realm come from the address and the server.
        const auto plain = [](const std::string& text) {
            auto* label = new QLabel(FromLocal(text));
            label->setTextFormat(Qt::PlainText);
            return label;
        };
        form->addRow(QStringLiteral("Site:"), plain(strSite));
        if (!strRealm.empty())
            form->addRow(QStringLiteral("Realm:"), plain(strRealm));
        // Created without a parent: addRow hands both fields to dlg, which deletes them when it
        // goes out of scope, so their texts are converted before the return.
        auto* user = new QLineEdit;
        auto* pass = new QLineEdit;
        pass->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("User Name"), user);
        form->addRow(QStringLiteral("Password"), pass);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // The button box only emits signals; these connections let its buttons end exec() with a
        // result.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        form->addRow(buttons);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return CCredentials{ToLocal(user->text()), ToLocal(pass->text())};
    }

    int RunModal(QDialog& dlg) override { return dlg.exec(); }

    void Beep() override { QApplication::beep(); }
};

// Has no data members, so it can be built at program start, before QApplication exists.
CInteractivePrompter g_interactive;
IPrompter* g_prompter = nullptr;

} // namespace

IPrompter& Prompter() {
    return g_prompter ? *g_prompter : g_interactive;
}

// Only the pointer is stored, so the prompter must stay alive until another one or nullptr is set.
void SetPrompter(IPrompter* prompter) {
    g_prompter = prompter;
}

int AfxMessageBox(const std::string& strText, unsigned nType) {
    return Prompter().MessageBox(strText, nType);
}
