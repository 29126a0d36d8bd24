/*
 * Checks a link label inside a property page built from a dialog template, in the two ways a page
 * can get one. CTipsPage owns the label as a member and lets it replace the template's static text
 * during OnInitDialog. CBuiltPage creates the label in CreateControl, and OnInitDialog then
 * attaches it where it already stands. Both pages save the control's rectangle before attaching,
 * because attaching shrinks the label to its text, and the tests compare the centres of the two.
 */
#include "controls/link_label.h"
#include "platform/dialog_template.h"
#include "platform/property_page.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Item 1054 is the one the label takes over. Its "&&" is the template's escape for a single "&",
// so the page shows "Tips & Tricks".
DlgTemplate TipsTemplate() {
    return DlgTemplate{
        950,
        "Keywords",
        200,
        100,
        "MS Sans Serif",
        8,
        {{1001, DlgKind::Button, "Go!", 10, 10, 50, 14},
         {1054, DlgKind::Static, "Tips && Tricks", 60, 40, 120, 20, SS_CENTER | SS_CENTERIMAGE},
         {1002, DlgKind::Edit, "", 10, 70, 80, 12}}};
}

// The way a page uses the label: a member that takes the template's static text's place.
class CTipsPage : public CPropertyPage {
public:
    CTipsPage() : CPropertyPage(TipsTemplate()) {}
    bool OnInitDialog() override {
        m_rcTemplate = GetDlgItem(1054)->geometry();
        m_tips.Attach(Item<QLabel>(1054));
        // Set after Attach, so the label keeps the static's text and only the target and tooltip
        // change.
        m_tips.SetLinkUrl("http://tips.example.com/?a=1&b=2");
        return CPropertyPage::OnInitDialog();
    }
    // Once attached, this member is also a child widget of the page. It is destroyed before the
    // base class and leaves the parent's child list then, so Qt does not delete it a second time.
    CLinkLabel m_tips;
    QRect m_rcTemplate;
};

// A page that builds the label itself for the template item.
class CBuiltPage : public CPropertyPage {
public:
    CBuiltPage() : CPropertyPage(TipsTemplate()) {}
    bool OnInitDialog() override {
        m_rcTemplate = GetDlgItem(1054)->geometry();
        if (auto* link = Item<CLinkLabel>(1054))
            link->Attach();
        return CPropertyPage::OnInitDialog();
    }
    QRect m_rcTemplate;

protected:
    QWidget* CreateControl(const DlgItem& item, QWidget* parent) override {
        if (item.id != 1054)
            return nullptr;
        auto* link = new CLinkLabel(parent);
        // Alignment is set here because Attach() has no static to take it from. No text is set, so
        // the label ends up showing its URL.
        link->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        link->SetLinkUrl("http://built.example.com/");
        return link;
    }
};

// Twice the centre, to stay in whole numbers: x 10 and width 41 give 61, for a centre at 30.5. A
// difference of 1 is therefore half a pixel.
QPoint Centre2(const QRect& r) {
    return QPoint(2 * r.x() + r.width(), 2 * r.y() + r.height());
}

} // namespace

TEST(CLinkLabelOnAPage, MemberTakesTheTemplatesStaticText) {
    CScriptedPrompter prompter;
    auto page = std::make_unique<CTipsPage>();
    page->show();
    ASSERT_TRUE(page->Create());
    CLinkLabel& tips = page->m_tips;
    EXPECT_EQ(page->Item<CLinkLabel>(1054), &tips);
    EXPECT_EQ(page->GetDlgItemText(1054), "Tips & Tricks");
    EXPECT_EQ(tips.GetLinkUrl(), "http://tips.example.com/?a=1&b=2");
    EXPECT_EQ(tips.toolTip(), QStringLiteral("http://tips.example.com/?a=1&b=2"));
    EXPECT_EQ(tips.GetStyle(), SS_CENTER | SS_CENTERIMAGE);
    EXPECT_TRUE(tips.isVisible());
    const QSize sz = QFontMetrics(tips.font()).size(0, tips.text());
    EXPECT_LE(std::abs(tips.width() - sz.width()), 1);
    EXPECT_LE(std::abs(tips.height() - sz.height()), 1);
    const QPoint d = Centre2(tips.geometry()) - Centre2(page->m_rcTemplate);
    EXPECT_LE(std::abs(d.x()), 1);
    EXPECT_LE(std::abs(d.y()), 1);

    int nCalls = 0;
    // The comma expression counts the call and returns 33, the lowest code that means success.
    tips.SetLauncher([&](const std::string&, int) { return ++nCalls, 33; });
    QTest::mouseClick(&tips, Qt::LeftButton);
    EXPECT_EQ(nCalls, 1);
    EXPECT_TRUE(tips.IsVisited());
    page.reset(); // the member goes before the page's own children
}

TEST(CLinkLabelOnAPage, LabelBuiltByThePageIsAttachedOncePlaced) {
    CBuiltPage page;
    ASSERT_TRUE(page.Create());
    auto* link = page.Item<CLinkLabel>(1054);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsAttached());
    EXPECT_EQ(link->text(), QStringLiteral("http://built.example.com/"));
    EXPECT_TRUE(link->font().underline());
    const QPoint d = Centre2(link->geometry()) - Centre2(page.m_rcTemplate);
    EXPECT_LE(std::abs(d.x()), 1);
    EXPECT_LE(std::abs(d.y()), 1);
    EXPECT_LT(link->height(), page.m_rcTemplate.height() + 1);
}
