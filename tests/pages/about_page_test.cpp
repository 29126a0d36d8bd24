/*
 * Builds the about page from a made-up partner configuration and checks which controls show, what
 * they say and which address a click opens. The fixture keeps a temporary program folder for
 * decoration files and a fake desktop that records what the URL opener was given. A test writes
 * its files and sets up the recorder first and builds the page afterwards, because decorations are
 * taken up while the page is being built. The opener's arguments arrive with a delay, so the tests
 * poll for them instead of reading them once.
 */
#include "fake_desktop.h"
#include "pages/about.h"
#include "pages_test_data.h"
#include "platform/animate_ctrl.h"
#include "platform/bitmap_button.h"
#include "resources/cobrand.h"
#include "support/test_env.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

using namespace pagesdata;

namespace {

constexpr int IDC_SLOGAN = 1007, IDC_HOME = 1008, IDC_PARTNER = 1031, IDC_NOTICE = 1033,
              IDC_PRODUCT = 1034, IDC_NOTICE_LINE = 1042, IDC_PUBLISHER = 1045, IDC_ANIM1 = 1048,
              IDC_ANIM3 = 1049, IDC_ANIM2 = 1050;

// A file that cannot be opened gives an empty string, not an error, so a missing fixture shows up
// later as a decoration that fails to load.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LEXORIA_TEST_DATA) + "/pages/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A single space classifies as a caption, so Config() decorates nothing. Decoration and link share
// an index: s1 and links[0] go with the partner button, s2 and links[1] with the product button,
// s3 and links[2] with the slogan button.
CCobrandConfig Config(const std::string& s1 = " ", const std::string& s2 = " ",
                      const std::string& s3 = " ") {
    CCobrandConfig c;
    c.partnerName = "Acme Widgets";
    c.slogan = "Widgets for everyone";
    c.homeAddress = "http://acme.example/";
    c.links[0] = "http://acme.example/1";
    c.links[1] = "http://acme.example/2";
    c.links[2] = "http://acme.example/3";
    c.decorations[0] = s1;
    c.decorations[1] = s2;
    c.decorations[2] = s3;
    return c;
}

class AboutPageTest : public ::testing::Test {
protected:
    // The fixture owns the page and a second call destroys the first one, so a reference from an
    // earlier call must not be used after it.
    CAbout& Make(const CCobrandConfig& config) {
        page = std::make_unique<CAbout>(config);
        page->Create();
        page->OnSetActive();
        return *page;
    }
    // The URL the opener was last given.
    std::string Opened() {
        if (!desktop.HasRun("xdg-open"))
            return {};
        const auto args = desktop.Recorded("xdg-open");
        // A recording with more or fewer than one argument becomes "?", which matches none of the
        // expected addresses.
        return args && args->size() == 1 ? (*args)[0] : "?";
    }
    // Members are destroyed in reverse order, so the page goes first, while the desktop and the
    // folder still exist.
    CTempProgramFolder folder;
    CFakeDesktop desktop;
    std::unique_ptr<CAbout> page;
};

// The extension counts in upper or lower case and at any position but 0, and .bmp wins when both
// occur: "a.bmp.avi" is a bitmap, while ".BMP" is only a caption.
TEST(SlotKinds, ByNameAnywhereButTheStart) {
    const struct {
        const char* slot;
        SlotKind kind;
    } cases[] = {
        {"logo.bmp", SlotKind::Bitmap},  {"LOGO.BmP", SlotKind::Bitmap},
        {".BMP", SlotKind::Caption},     {"x.avi", SlotKind::Clip},
        {"a.avi.bmp", SlotKind::Bitmap}, {"a.bmp.avi", SlotKind::Bitmap},
        {".avi", SlotKind::Caption},     {" ", SlotKind::Caption},
        {"", SlotKind::Caption},         {"Visit us", SlotKind::Caption},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifySlot(c.slot), c.kind) << c.slot;
}

TEST_F(AboutPageTest, PlainSlotsShowTheTwoPartnerButtons) {
    desktop.AddRecordingProgram("xdg-open");
    CAbout& p = Make(Config());
    EXPECT_EQ(p.GetCaption(), "More");
    EXPECT_EQ(p.GetDlgItemText(IDC_PUBLISHER), "Acme Widgets");
    EXPECT_EQ(p.GetDlgItemText(IDC_NOTICE_LINE), "Lexoria 1.0 - keyword research for site owners");
    EXPECT_EQ(p.GetDlgItemText(IDC_NOTICE), NoticeText());
    // The page puts a space after the configured name and slogan, so the expected captions end in
    // one.
    EXPECT_EQ(p.GetDlgItemText(IDC_HOME), "Acme Widgets ");
    EXPECT_EQ(p.GetDlgItemText(IDC_SLOGAN), "Widgets for everyone ");
    EXPECT_TRUE(p.GetDlgItem(IDC_PARTNER)->isHidden());
    EXPECT_TRUE(p.GetDlgItem(IDC_PRODUCT)->isHidden());
    EXPECT_FALSE(p.GetDlgItem(IDC_SLOGAN)->isHidden());
    EXPECT_FALSE(p.GetDlgItem(IDC_HOME)->isHidden());
    for (int id : {IDC_ANIM1, IDC_ANIM2, IDC_ANIM3})
        EXPECT_TRUE(p.GetDlgItem(id)->isHidden()) << id;
    EXPECT_EQ(p.GetDlgItem(IDC_SLOGAN)->font().pixelSize(), 14);
    EXPECT_EQ(p.GetDlgItem(IDC_PUBLISHER)->font().pixelSize(), 18);
    EXPECT_TRUE(p.GetDlgItem(IDC_PUBLISHER)->font().bold());
    // Clicks where the hidden clips would be do nothing.
    p.OnLButtonUp(p.GetDlgItem(IDC_ANIM1)->geometry().center());
    // Run whatever the click may have queued before checking that nothing was opened.
    ProcessEvents();
    EXPECT_FALSE(desktop.HasRun("xdg-open"));
}

TEST_F(AboutPageTest, NoticeIsShownAgainAtEveryActivation) {
    CAbout& p = Make(Config());
    p.SetDlgItemText(IDC_NOTICE, "something else");
    p.OnSetActive();
    EXPECT_EQ(p.GetDlgItemText(IDC_NOTICE), NoticeText());
}

TEST_F(AboutPageTest, ButtonsOpenTheirLinks) {
    const struct {
        int id;
        std::string url;
    } cases[] = {
        {IDC_HOME, "http://acme.example/"},
        {IDC_SLOGAN, "http://acme.example/3"},
        {IDC_PARTNER, "http://acme.example/1"},
        {IDC_PRODUCT, "http://acme.example/2"},
    };
    // The partner and product buttons are hidden with this configuration, but their commands must
    // still open the links.
    CAbout& p = Make(Config());
    for (const auto& c : cases) {
        desktop.AddRecordingProgram("xdg-open");
        ASSERT_TRUE(p.OnCommand(c.id));
        // The four addresses differ, so what an earlier case recorded cannot satisfy this wait.
        EXPECT_TRUE(WaitUntil([&] { return Opened() == c.url; })) << c.id;
    }
}

TEST_F(AboutPageTest, EmptyLinksOpenTheProgramsOwnSite) {
    desktop.AddRecordingProgram("xdg-open");
    CCobrandConfig config = Config();
    for (auto& l : config.links)
        l.clear();
    CAbout& p = Make(config);
    QTest::mouseClick(p.GetDlgItem(IDC_SLOGAN), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Opened() == SiteLink("more"); }));
    p.OnPartnerLink();
    EXPECT_TRUE(WaitUntil([&] { return Opened() == SiteLink("partner"); }));
    p.OnProductLink();
    EXPECT_TRUE(WaitUntil([&] { return Opened() == SiteLink(kOtherProductPage); }));
}

TEST_F(AboutPageTest, BitmapSlotDressesTheButton) {
    // Where the button stands without a decoration.
    const QRect plain = Make(Config()).GetDlgItem(IDC_SLOGAN)->geometry();
    // The rectangle is a copy, because the next Make destroys this page. If the plain size were
    // already 3 x 2, the size check below would prove nothing.
    ASSERT_NE(plain.size(), QSize(3, 2));
    folder.WriteFile("Logo.bmp", Fixture("logo.bmp"));
    desktop.AddRecordingProgram("xdg-open");
    CAbout& p = Make(Config(" ", " ", "Logo.bmp"));
    auto* b = p.Item<CBitmapButton>(IDC_SLOGAN);
    EXPECT_TRUE(b->IsOwnerDraw());
    EXPECT_EQ(b->size(), QSize(3, 2));
    EXPECT_EQ(b->geometry().topLeft(), plain.topLeft());
    EXPECT_EQ(b->NormalBitmap().pixel(0, 0), 0xFF0000FFu);
    EXPECT_FALSE(b->isHidden());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(WaitUntil([&] { return Opened() == "http://acme.example/3"; }));
}

TEST_F(AboutPageTest, BrokenBitmapLeavesTheButtonAlone) {
    // The file has the BM signature but no valid headers behind it, so the slot falls back to the
    // slogan text.
    folder.WriteFile("bad.bmp", "BM not really");
    CAbout& p = Make(Config(" ", " ", "bad.bmp"));
    auto* b = p.Item<CBitmapButton>(IDC_SLOGAN);
    EXPECT_FALSE(b->IsOwnerDraw());
    EXPECT_EQ(p.GetDlgItemText(IDC_SLOGAN), "Widgets for everyone ");
}

TEST_F(AboutPageTest, ClipSlotPlaysRightAlignedAndClicksThrough) {
    folder.WriteFile("spin.AVI", Fixture("spin.avi"));
    desktop.AddRecordingProgram("xdg-open");
    CAbout& p = Make(Config(" ", "spin.AVI", " "));
    auto* anim = p.Item<CAnimateCtrl>(IDC_ANIM2);
    EXPECT_FALSE(anim->isHidden());
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_EQ(anim->FrameCount(), 3);
    EXPECT_EQ(anim->size(), QSize(4, 2));
    // The clip keeps its own 4 x 2 size, so it is placed by its right edge and its top, each taken
    // from a different button.
    EXPECT_EQ(anim->geometry().right(), p.GetDlgItem(IDC_HOME)->geometry().right());
    EXPECT_EQ(anim->y(), p.GetDlgItem(IDC_PRODUCT)->y());
    EXPECT_TRUE(WaitUntil([&] { return anim->CurrentFrame() > 0; }));
    // A real click on the clip reaches the page and opens link 2.
    p.show();
    QTest::mouseClick(&p, Qt::LeftButton, {}, anim->geometry().center());
    EXPECT_TRUE(WaitUntil([&] { return desktop.HasRun("xdg-open"); }));
    EXPECT_TRUE(WaitUntil([&] { return Opened() == "http://acme.example/2"; }));
}

TEST_F(AboutPageTest, MissingClipStillTakesClicks) {
    desktop.AddRecordingProgram("xdg-open");
    CAbout& p = Make(Config("gone.avi", " ", " "));
    auto* anim = p.Item<CAnimateCtrl>(IDC_ANIM1);
    // The slot is judged by its name alone, so a clip that was never written still gets a visible
    // control. With no frame size to go by, it takes the partner button's rectangle, and a click
    // there opens link 1.
    EXPECT_FALSE(anim->isHidden());
    EXPECT_FALSE(anim->IsOpen());
    EXPECT_EQ(anim->geometry(), p.GetDlgItem(IDC_PARTNER)->geometry());
    p.OnLButtonUp(anim->geometry().center());
    EXPECT_TRUE(WaitUntil([&] { return desktop.HasRun("xdg-open"); }));
    EXPECT_TRUE(WaitUntil([&] { return Opened() == "http://acme.example/1"; }));
}

TEST_F(AboutPageTest, BuildSettingsReachTheDefaultPage) {
    // Make is not used here: without an activation, these captions must be in place after Create
    // alone.
    CAbout p;
    p.Create();
    EXPECT_EQ(p.GetDlgItemText(IDC_PUBLISHER), CobrandPartnerName());
    EXPECT_EQ(p.GetDlgItemText(IDC_HOME), CobrandPartnerName() + " ");
    EXPECT_EQ(p.GetDlgItemText(IDC_SLOGAN), CobrandSlogan() + " ");
}

} // namespace
