/*
 * Tests the link label from its fitting arithmetic up to real clicks. Most tests build a Dialog,
 * attach a label to its static text and check geometry, text, tooltip or colours. Attaching gives
 * the label a parent, and the dialog then deletes it, so the tests allocate it with new and do not
 * free it. Click tests either inject a launcher that returns a code at once, or run against a
 * CFakeDesktop, where the outcome arrives later through the event loop. CScriptedPrompter collects
 * the beeps and messages of failed clicks.
 */
#include "controls/launch_url.h"
#include "controls/link_label.h"
#include "fake_desktop.h"
#include "platform/dialog_template.h"
#include "platform/text_conv.h"
#include "platform/worker_set.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog with the static text the label attaches to, between two other controls.
struct Dialog {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    // Becomes null by itself when the static is deleted, which is how a test sees that the label
    // has replaced it.
    QPointer<QLabel> pStatic;

    Dialog(const QString& text, Qt::Alignment align, const QRect& rc) {
        parent->resize(400, 200);
        new QLabel(QStringLiteral("before"), parent.get());
        pStatic = new QLabel(text, parent.get());
        // The object name carries the control's id; the label has to take it over to be found in
        // the static's place.
        pStatic->setObjectName(QStringLiteral("1054"));
        pStatic->setAlignment(align);
        pStatic->setGeometry(rc);
        new QLabel(QStringLiteral("after"), parent.get());
        parent->show();
    }
};

// Flag 0 means "&" is measured as a character and not as a mnemonic mark. The cast is unchecked,
// so w must be a QLabel.
QSize TextSize(const QWidget& w) {
    return QFontMetrics(w.font()).size(0, static_cast<const QLabel&>(w).text());
}

// Counts exact matches only. Antialiased glyph edges are blends and do not count, but a solid
// underline does.
int CountPixels(const QImage& img, const QColor& c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb())
                ++n;
    return n;
}

QImage Picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Sends the event directly, so the handler has run when this returns and the real pointer need not
// move.
void Enter(QWidget& w) {
    const QPointF pos(w.width() / 2.0, w.height() / 2.0);
    QEnterEvent e(pos, w.mapTo(w.window(), pos), w.mapToGlobal(pos));
    QApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

} // namespace

TEST(FitRectToText, KeepsTheEdgeOrCentreOfItsAlignment) {
    struct Case {
        unsigned style;
        QRect rc;
        QSize text;
        QRect fitted;
    };
    // Centring takes half the slack, truncated toward zero, off both sides. For width 100 and text
    // 41 the slack is 59 and the half 29, giving x 10 + 29 = 39 and width 100 - 58 = 42, one more
    // than the text. When the text is larger the slack is negative: 20 - 41 = -21, half -10, so x
    // is 50 - 10 = 40 and the width 40, one less than the text.
    const Case cases[] = {
        {0, {10, 20, 100, 30}, {40, 12}, {10, 20, 40, 12}},
        {SS_RIGHT, {10, 20, 100, 30}, {40, 12}, {70, 20, 40, 12}},
        {SS_CENTER, {10, 20, 100, 30}, {40, 12}, {40, 20, 40, 12}},
        {SS_CENTER, {10, 20, 100, 30}, {41, 12}, {39, 20, 42, 12}}, // odd: truncates
        {SS_CENTERIMAGE, {10, 20, 100, 30}, {40, 12}, {10, 29, 40, 12}},
        {SS_CENTERIMAGE, {10, 20, 100, 31}, {40, 12}, {10, 29, 40, 13}},
        {SS_CENTER | SS_CENTERIMAGE, {0, 0, 100, 30}, {40, 10}, {30, 10, 40, 10}},
        {SS_RIGHT | SS_CENTERIMAGE, {0, 0, 100, 30}, {40, 10}, {60, 10, 40, 10}},
        // text larger than the control: centred ones grow outward
        {SS_CENTER | SS_CENTERIMAGE, {50, 50, 20, 10}, {40, 20}, {40, 45, 40, 20}},
        {SS_CENTER, {50, 50, 20, 10}, {41, 10}, {40, 50, 40, 10}},
        {SS_RIGHT, {50, 50, 20, 10}, {40, 10}, {30, 50, 40, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.style << " " << c.text.width());
        EXPECT_EQ(FitRectToText(c.rc, c.text, c.style), c.fitted);
    }
}

TEST(CLinkLabel, AttachTakesTheStaticsPlace) {
    Dialog dlg(QStringLiteral("Tips & Tricks"), Qt::AlignLeft | Qt::AlignTop,
               QRect(10, 20, 200, 40));
    auto* link = new CLinkLabel;
    ASSERT_TRUE(link->Attach(dlg.pStatic));
    // The static need not be gone when Attach returns, only once pending events have run.
    ProcessEvents();
    EXPECT_TRUE(dlg.pStatic.isNull());
    EXPECT_EQ(dlg.parent->findChild<QWidget*>(QStringLiteral("1054"), Qt::FindDirectChildrenOnly),
              link);
    // same place in the stacking order: between "before" and "after"
    const QObjectList& kids = dlg.parent->children();
    // Three children, as before, show that the label replaced the static and was not added beside
    // it. Qt keeps child widgets in stacking order, so index 1 is the old place.
    ASSERT_EQ(kids.size(), 3);
    EXPECT_EQ(kids[1], link);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->IsAttached());

    EXPECT_EQ(link->text(), QStringLiteral("Tips & Tricks"));
    EXPECT_EQ(link->GetLinkUrl(), "Tips & Tricks");
    EXPECT_EQ(link->toolTip(), QStringLiteral("Tips & Tricks"));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    const QSize sz = TextSize(*link);
    // Left and top alignment keep the corner at (10, 20), while the 200 by 40 box shrinks to the
    // text.
    EXPECT_EQ(link->geometry(), QRect(QPoint(10, 20), sz));
    // The label needs no more room than it was given: "&" is drawn, not taken as a mnemonic.
    EXPECT_EQ(link->sizeHint(), sz);
}

TEST(CLinkLabel, TextAndUrlFillEachOtherIn) {
    {
        // The static is empty and the URL is set before attaching, so the URL becomes the visible
        // text. The next block goes the other way: the text becomes the URL.
        Dialog dlg(QString(), Qt::AlignLeft, QRect(10, 10, 300, 20));
        CLinkLabel* link = new CLinkLabel;
        link->SetLinkUrl("http://a.com/?x=1&y=2");
        link->Attach(dlg.pStatic);
        EXPECT_EQ(link->text(), QStringLiteral("http://a.com/?x=1&y=2"));
        EXPECT_EQ(link->toolTip(), QStringLiteral("http://a.com/?x=1&y=2"));
        EXPECT_EQ(link->width(), TextSize(*link).width());
    }
    {
        Dialog dlg(QStringLiteral("http://b.com/"), Qt::AlignLeft, QRect(10, 10, 300, 20));
        CLinkLabel* link = new CLinkLabel;
        link->Attach(dlg.pStatic);
        EXPECT_EQ(link->GetLinkUrl(), "http://b.com/");
    }
}

TEST(CLinkLabel, SetLinkUrlKeepsTheTextAndShowsTheUrlInTheTooltip) {
    Dialog dlg(QStringLiteral("Tips & Tricks"), Qt::AlignLeft, QRect(10, 10, 300, 20));
    CLinkLabel* link = new CLinkLabel;
    link->Attach(dlg.pStatic);
    link->SetLinkUrl("http://a.com/tips?x=1&y=2&&z");
    EXPECT_EQ(link->text(), QStringLiteral("Tips & Tricks"));
    EXPECT_EQ(link->GetLinkUrl(), "http://a.com/tips?x=1&y=2&&z");
    // Qt tooltips draw "&" as it is: the user sees exactly the URL.
    EXPECT_EQ(link->toolTip(), QStringLiteral("http://a.com/tips?x=1&y=2&&z"));

    // A URL that looks like markup still shows as its own characters.
    const QString markup = QStringLiteral("<b>http://a.com/?a=<i>&amp;</i></b>");
    link->SetLinkUrl(ToLocal(markup));
    // Qt renders a tooltip that looks like HTML as rich text. Parsing it the same way must give
    // back the URL's own characters, including "&amp;" as five characters and not as "&".
    QTextDocument doc;
    doc.setHtml(link->toolTip());
    EXPECT_EQ(doc.toPlainText(), markup);
}

TEST(CLinkLabel, FitKeepsTheRightEdgeOrTheCentre) {
    {
        Dialog dlg(QStringLiteral("right"), Qt::AlignRight | Qt::AlignTop, QRect(10, 10, 300, 40));
        CLinkLabel* link = new CLinkLabel;
        link->Attach(dlg.pStatic);
        // 10 + 300 = 310. The edge is x plus width, because QRect::right() would give one less.
        EXPECT_EQ(link->geometry().x() + link->width(), 310);
        EXPECT_EQ(link->geometry().size(), TextSize(*link));
        EXPECT_EQ(link->y(), 10);
        // Refitting after a longer text keeps the right edge too.
        link->setText(QStringLiteral("a much longer right text"));
        // SetLinkUrl also refits the label, so the edge is checked after it and not straight after
        // setText.
        link->SetLinkUrl("http://r.com/");
        EXPECT_EQ(link->geometry().x() + link->width(), 310);
        EXPECT_EQ(link->width(), TextSize(*link).width());
    }
    {
        const QRect rc(10, 10, 301, 41);
        Dialog dlg(QStringLiteral("centred"), Qt::AlignHCenter | Qt::AlignVCenter, rc);
        CLinkLabel* link = new CLinkLabel;
        link->Attach(dlg.pStatic);
        const QSize sz = TextSize(*link);
        EXPECT_EQ(link->geometry(), FitRectToText(rc, sz, SS_CENTER | SS_CENTERIMAGE));
        // Both sides are twice the centre, so a difference of 1 means half a pixel. The width may
        // exceed the text by one pixel when the slack is odd, which the last check allows for.
        EXPECT_LE(std::abs(2 * link->x() + link->width() - (2 * rc.x() + rc.width())), 1);
        EXPECT_LE(std::abs(2 * link->y() + link->height() - (2 * rc.y() + rc.height())), 1);
        EXPECT_LE(link->width() - sz.width(), 1);
    }
}

TEST(CLinkLabel, ColoursFollowHoverAndVisited) {
    Dialog dlg(QStringLiteral("Tips & Tricks"), Qt::AlignLeft, QRect(10, 10, 300, 20));
    CLinkLabel* link = new CLinkLabel;
    link->Attach(dlg.pStatic);
    const QColor link_(0, 0, 238), visited(85, 26, 139);
    const QColor hover = QApplication::palette().color(QPalette::Highlight);
    // The pixel counts below can tell the two states apart only if the palette's highlight differs
    // from the link colour.
    ASSERT_NE(hover.rgb(), link_.rgb());
    EXPECT_EQ(link->HoverColour(), hover);

    EXPECT_EQ(link->palette().color(QPalette::WindowText), link_);
    QImage img = Picture(*link);
    EXPECT_GT(CountPixels(img, link_), 0); // the underline at least
    EXPECT_EQ(CountPixels(img, hover), 0);

    Enter(*link);
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), hover);
    img = Picture(*link);
    EXPECT_GT(CountPixels(img, hover), 0);
    EXPECT_EQ(CountPixels(img, link_), 0);

    Leave(*link);
    EXPECT_FALSE(link->IsHovering());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), link_);

    link->SetVisited(true);
    img = Picture(*link);
    EXPECT_GT(CountPixels(img, visited), 0);
    EXPECT_EQ(CountPixels(img, link_), 0);
    // Hovering wins over visited, and the visited colour returns when the pointer leaves.
    Enter(*link);
    EXPECT_EQ(link->TextColour(), hover);
    Leave(*link);
    EXPECT_EQ(link->TextColour(), visited);
}

TEST(CLinkLabel, ClickThatOpensTurnsVisited) {
    CScriptedPrompter prompter;
    Dialog dlg(QStringLiteral("Tips"), Qt::AlignLeft, QRect(10, 10, 300, 20));
    CLinkLabel* link = new CLinkLabel;
    link->Attach(dlg.pStatic);
    link->SetLinkUrl("http://a.com/tips");
    std::vector<std::pair<std::string, int>> calls;
    // Takes the place of the real opener. Its 42 is above 32 and so counts as success, which turns
    // the label visited during the click itself.
    link->SetLauncher([&](const std::string& url, int show) {
        calls.emplace_back(url, show);
        return 42;
    });
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("http://a.com/tips"), SW_SHOW));
    EXPECT_TRUE(link->IsVisited());
    // The click may leave the label hovering, and the hover colour would hide the visited one.
    Leave(*link);
    EXPECT_EQ(link->TextColour(), QColor(85, 26, 139));
    EXPECT_TRUE(prompter.m_messages.empty());
    EXPECT_EQ(prompter.m_nBeeps, 0);

    // Pressed on the label but released off it: no click.
    QTest::mousePress(link, Qt::LeftButton);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 5));
    EXPECT_EQ(calls.size(), 1u);
}

TEST(CLinkLabel, ClickThatFailsBeepsAndSaysWhy) {
    // All of these codes count as failures: 32 is the highest one, and 0 and negative codes are
    // included.
    const std::pair<int, std::string> cases[] = {
        {26, "A sharing violation occurred. "},
        {7, "Unknown Error (7) occurred."},
        {-2, "Unknown Error (-2) occurred."},
        {32, "The specified dynamic-link library was not found."},
        {0, "The operating system is out\nof memory or resources."},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        CScriptedPrompter prompter;
        Dialog dlg(QStringLiteral("Tips"), Qt::AlignLeft, QRect(10, 10, 300, 20));
        CLinkLabel* link = new CLinkLabel;
        link->Attach(dlg.pStatic);
        // The init-capture copies the value, because C++17 does not let a lambda capture a
        // structured binding by name.
        link->SetLauncher([code = code](const std::string&, int) { return code; });
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(prompter.m_nBeeps, 1);
        ASSERT_EQ(prompter.m_messages.size(), 1u);
        EXPECT_EQ(prompter.m_messages[0], "Unable to open hyperlink:\n\n" + text);
        EXPECT_EQ(prompter.m_types[0], MB_OK | MB_ICONEXCLAMATION);
        EXPECT_FALSE(link->IsVisited());
    }
}

TEST(CLinkLabel, ClickOpensThroughTheDesktopOpener) {
    CScriptedPrompter prompter;
    Dialog dlg(QStringLiteral("Tips & Tricks"), Qt::AlignLeft, QRect(10, 10, 300, 20));
    CLinkLabel* link = new CLinkLabel;
    link->Attach(dlg.pStatic);
    const std::string url = "http://a.com/tips?x=1&y=$(id);z";
    link->SetLinkUrl(url);
    {
        CFakeDesktop desk;
        desk.AddRecordingProgram("xdg-open");
        QTest::mouseClick(link, Qt::LeftButton);
        // The opener's result comes back through the event loop, so the label is not yet visited
        // when mouseClick returns. The wait has to end inside this block, as the fake desktop goes
        // away with it.
        ASSERT_TRUE(WaitUntil([&] { return link->IsVisited(); }));
        EXPECT_EQ(desk.Recorded("xdg-open"), std::vector<std::string>{url});
    }
    {
        // This desktop has neither an opener nor an xdg-mime, so the launch ends with the
        // file-not-found code.
        CFakeDesktop nothing;
        CLinkLabel* other = new CLinkLabel(dlg.parent.get());
        other->SetLinkUrl(url);
        // Attach without an argument is for a label that already sits in the dialog and replaces
        // no static. Having no text, it shows its URL.
        other->Attach();
        QTest::mouseClick(other, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !prompter.m_messages.empty(); }));
        ASSERT_EQ(prompter.m_messages.size(), 1u);
        EXPECT_EQ(prompter.m_messages[0],
                  "Unable to open hyperlink:\n\nThe specified file was not found.");
        EXPECT_EQ(prompter.m_nBeeps, 1);
        EXPECT_FALSE(other->IsVisited());
    }
}

// The click returns while the opener decides; an opener that fails after a while is a failure
// (beep and message, not visited), and a label gone before the verdict hears nothing.
TEST(CLinkLabel, ClickWaitsForTheOpenersVerdictWithoutHoldingTheWindow) {
    CScriptedPrompter prompter;
    Dialog dlg(QStringLiteral("Tips"), Qt::AlignLeft, QRect(10, 10, 300, 20));
    CLinkLabel* link = new CLinkLabel;
    link->Attach(dlg.pStatic);
    link->SetLinkUrl("http://a.com/tips");
    {
        CFakeDesktop desk;
        // Exit code 3 with no registered browser becomes SE_ERR_NOASSOC, whose text is expected in
        // the message below.
        desk.AddGatedProgram("xdg-open", 3);
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
        // A verdict delivered too early would be handled here and fail the two checks that follow.
        ProcessEvents();
        EXPECT_FALSE(link->IsVisited());
        EXPECT_TRUE(prompter.m_messages.empty());
        ASSERT_TRUE(desk.OpenGate("xdg-open"));
        ASSERT_TRUE(WaitUntil([&] { return !prompter.m_messages.empty(); }));
        EXPECT_EQ(prompter.m_messages[0], "Unable to open hyperlink:\n\nThere is no application "
                                          "associated\nwith the given filename extension.");
        EXPECT_EQ(prompter.m_nBeeps, 1);
        EXPECT_FALSE(link->IsVisited());
    }
    {
        CFakeDesktop desk;
        desk.AddGatedProgram("xdg-open", 0);
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
        // The program is still at its gate, so its result will arrive for a label that no longer
        // exists.
        delete link;
        ASSERT_TRUE(desk.OpenGate("xdg-open"));
        // Waits for the worker to end and then runs the queued events, so a late callback would
        // have had its chance before the count is checked. The one message is from the block
        // above, as both share the prompter.
        ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
        ProcessEvents();
        EXPECT_EQ(prompter.m_messages.size(), 1u);
    }
}
