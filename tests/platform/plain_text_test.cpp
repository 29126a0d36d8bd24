// Texts that show data (typed addresses, counts, servers' texts, file names) are shown as they
// are: a "<b>" in them is two characters, never formatting.
#include "platform/dialog_template.h"
#include "platform/prompter.h"
#include "platform/property_page.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Has tags and an entity, both of which Qt would interpret if a label took the text as rich.
const char kMarkup[] = "<b>example.com</b> &amp; <i>x</i>";

// Runs check on the modal window once it is up, then closes it; bounded by WaitUntil's limit.
class CModalWatcher {
public:
    // Must be constructed before the call that opens the window, since that call returns only when
    // the window closes. The timer fires inside the window's own event loop.
    explicit CModalWatcher(std::function<void(QWidget*)> check) : m_check(std::move(check)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopped before the check, so the check runs once even if it processes events itself.
            m_timer.stop();
            m_check(modal);
            m_bSeen = true;
            // Rejecting ends the modal loop and lets the blocked call in the test return.
            if (auto* dlg = qobject_cast<QDialog*>(modal))
                dlg->reject();
        });
        m_timer.start();
    }
    // Tells the test that a window really came up; otherwise the expectations inside the check
    // would be skipped unnoticed.
    bool Seen() const { return m_bSeen; }

private:
    std::function<void(QWidget*)> m_check;
    QTimer m_timer;
    bool m_bSeen = false;
};

TEST(PlainText, TemplateStaticsShowTheirTextsAsTheyAre) {
    const DlgTemplate t{990,
                        "Plain",
                        200,
                        100,
                        "MS Sans Serif",
                        8,
                        {{1001, DlgKind::Static, "<b>Tips</b> && more", 10, 10, 80, 10},
                         {1002, DlgKind::Static, "", 10, 30, 80, 10, SS_RIGHT | SS_CENTERIMAGE},
                         {1003, DlgKind::Static, "*", 10, 50, 80, 10, SS_CENTER | DS_HIDDEN},
                         {1004, DlgKind::Picture, "", 10, 70, 20, 20},
                         {1005, DlgKind::Animate, "", 40, 70, 20, 20}}};
    CPropertyPage page(t);
    ASSERT_TRUE(page.Create());
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    // The picture and the animation are labels too, so all five items count.
    ASSERT_EQ(labels.size(), 5);
    for (QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // The doubled ampersand in a template text stands for a single one, while the tags stay as
    // typed.
    EXPECT_EQ(page.GetDlgItemText(1001), "<b>Tips</b> & more");

    // A data text set later stays plain too.
    page.SetDlgItemText(1002, kMarkup);
    EXPECT_EQ(page.Item<QLabel>(1002)->textFormat(), Qt::PlainText);
    // A text set at run time comes back unchanged, "&amp;" included.
    EXPECT_EQ(page.GetDlgItemText(1002), kMarkup);
}

TEST(PlainText, MessageBoxesAndTheCredentialsRequestShowDataAsItIs) {
    // With no prompter set, the requests below open real windows for the watcher to inspect.
    SetPrompter(nullptr);
    // Starts as the wrong format, so PlainText can only have been read from the box.
    Qt::TextFormat boxFormat = Qt::RichText;
    std::string boxText;
    {
        CModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failure here leaves only the lambda; the watcher still closes the window, so the
            // test cannot hang.
            ASSERT_NE(box, nullptr);
            boxFormat = box->textFormat();
            boxText = box->text().toStdString();
        });
        AfxMessageBox(std::string("Could not save ") + kMarkup, MB_OK);
        EXPECT_TRUE(watcher.Seen());
    }
    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(boxText, std::string("Could not save ") + kMarkup);

    std::vector<std::pair<std::string, Qt::TextFormat>> shown;
    {
        CModalWatcher watcher([&](QWidget* modal) {
            for (QLabel* label : modal->findChildren<QLabel*>())
                shown.emplace_back(label->text().toStdString(), label->textFormat());
        });
        // The watcher's reject counts as a cancel, hence no credentials.
        EXPECT_FALSE(Prompter().AskCredentials("<u>site</u>", kMarkup).has_value());
        EXPECT_TRUE(watcher.Seen());
    }
    int data = 0;
    for (const auto& [text, format] : shown) {
        // Only the two texts passed in are checked; the window's other labels are free to use
        // another format.
        if (text == "<u>site</u>" || text == kMarkup) {
            ++data;
            EXPECT_EQ(format, Qt::PlainText) << text;
        }
    }
    // One for the site and one for the markup text. Without this count, a window showing neither
    // would pass.
    EXPECT_EQ(data, 2);
}

} // namespace
