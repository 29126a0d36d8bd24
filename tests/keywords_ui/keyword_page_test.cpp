// The keyword tab's own behaviour: initialisation, menus, actions, keyboard and mouse.
#include "controls/link_label.h"
#include "keywords/big_list.h"
#include "keywords_ui_env.h"
#include "platform/clipboard.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "resources/cobrand.h"
#include "resources/menu_options.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// Prepares a running window for the tests below: the base class aims the endpoints at the local
// servers, ServeAll makes them answer with the Lycos page on the known paths, and then the window
// opens. A test that needs another reply overrides one path afterwards.
struct KeywordPage : KeywordUiFixture {
    void SetUp() override {
        KeywordUiFixture::SetUp();
        ServeAll("lycos.html");
        OpenWindow();
    }
    // Lycos rows "cheap flights" and "flights & hotels" on the tab.
    void LoadRows(CKeywordPage& page) {
        // Goes through a real lookup, so the seed also lands in the tab's history and cache; later
        // checks count on that one entry. A failed ASSERT here leaves this helper only, and the
        // calling test carries on.
        Go(page, "cheap flights");
        ASSERT_TRUE(WaitIdle(page));
        ASSERT_EQ(page.List()->GetItemCount(), 2);
    }
    // Index 1 is the Words column. visualRect answers in viewport coordinates, so the point must
    // be sent to list->viewport(), not to the list itself.
    QPoint RowCentre(CBigList* list, int row) {
        return list->visualRect(list->Model().index(row, 1)).center();
    }
    // Maps command id to enabled state so a whole menu can be checked in one loop. Separators are
    // left out because they carry no command id and would show up as id 0.
    static std::map<int, bool> Enabled(QMenu* menu) {
        std::map<int, bool> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out[a->data().toInt()] = a->isEnabled();
        return out;
    }
    // Gives null when no item carries the id. Callers trigger the result directly, so the id has
    // to be in the menu.
    static QAction* ActionOf(QMenu* menu, int id) {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id)
                return a;
        return nullptr;
    }
};

} // namespace

// Runs the same checks over the four keyword tabs. The table holds pointers to members, so it
// names the tabs without needing a live window, and (*tabs).*(c.page) picks the real page inside
// the loop.
TEST_F(KeywordPage, InitialisationSetsTitlesColumnsAndHiddenBoxes) {
    struct Case {
        CRecordingPage CKeywordTabs::*page;
        const char* title;
        int uk;
    };
    const Case cases[] = {
        {&CKeywordTabs::overture, "Related Searches (Overture)", 0},
        {&CKeywordTabs::overtureUk, "Related Searches (Overture UK)", 1},
        {&CKeywordTabs::lycos, "Related Searches (Lycos)", 0},
        {&CKeywordTabs::teoma, "Related Searches (Teoma)", 0},
    };
    for (const Case& c : cases) {
        CRecordingPage& page = (*tabs).*(c.page);
        sheet->SetActivePage(&page);
        SCOPED_TRACE(page.SourceName());
        EXPECT_EQ(page.GetDlgItemText(1047), c.title);
        EXPECT_EQ(page.m_nUk, c.uk);
        EXPECT_EQ(page.Item<QCheckBox>(1062)->isChecked(), c.uk != 0);
        // isHidden is true only for a widget that was itself hidden. Testing !isVisible() instead
        // would also pass when a parent is not showing.
        for (int id : {1051, 1052, 1062})
            EXPECT_TRUE(page.GetDlgItem(id)->isHidden()) << id;
        CBigList* list = page.List();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Model().columnCount(), 3);
        EXPECT_EQ(list->Model().headerData(0, Qt::Horizontal, Qt::DisplayRole), "SlNo.");
        EXPECT_EQ(list->Model().headerData(1, Qt::Horizontal, Qt::DisplayRole), "Words");
        EXPECT_EQ(list->Model().headerData(2, Qt::Horizontal, Qt::DisplayRole), "Count");
        EXPECT_EQ(list->columnWidth(0), 60);
        EXPECT_EQ(list->columnWidth(2), 60);
        // Words takes what the other columns leave: 130 is the two 60-pixel columns plus 10 more.
        // With a list 400 wide and a frame of 1, that makes 400 - 2 - 130 = 268.
        EXPECT_EQ(list->columnWidth(1), list->width() - 2 * list->frameWidth() - 130);
        EXPECT_EQ(page.GoButton()->text(), "Go!");
        EXPECT_TRUE(page.TipsLink().IsAttached());
        EXPECT_EQ(page.TipsLink().text(), "Tips & Tricks");
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // the address has this prefix.
        EXPECT_EQ(page.TipsLink().GetLinkUrl().rfind("http://", 0), 0u);
    }
}

TEST_F(KeywordPage, OvertureTabsSetTheWindowTitleOthersDoNot) {
    CloseWindow();
    // Lycos in front first: the title stays plain until an Overture tab is opened.
    OpenWindow();
    EXPECT_EQ(sheet->GetTitle(), "Lexoria [" + CobrandLabel() + "]");
    CloseWindow();
    // BuildWindow creates the sheet without showing it, which leaves room to put Lycos in front
    // first. OpenWindow would show it at once, and the check above finds the label already in the
    // title by then.
    BuildWindow();
    sheet->SetActivePage(&tabs->lycos);
    sheet->show();
    ProcessEvents();
    EXPECT_EQ(sheet->GetTitle(), "Lexoria");
    sheet->SetActivePage(&tabs->overtureUk);
    EXPECT_EQ(sheet->GetTitle(), "Lexoria [" + CobrandLabel() + "]");
}

TEST_F(KeywordPage, MenuButtonGreysTheSelectionItemsWithoutASelectedRow) {
    CKeywordPage& page = tabs->lycos;
    LoadRows(page);
    page.OnCommand(1006);
    QMenu* menu = page.OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parentWidget(), &page);
    // Without a selected row just the two commands that work on the whole list may be enabled; the
    // id goes into the failure text to tell which item is wrong.
    for (const auto& [id, enabled] : Enabled(menu))
        EXPECT_EQ(enabled, id == ID_COPY_LIST || id == ID_COPY_ALL_TO_KPAD) << id;
    menu->close();
    // The closed menu may linger for a moment. Unless the page has let go of it, the next
    // OpenMenu() could hand back the old greyed menu instead of a new one.
    ASSERT_TRUE(WaitUntil([&] { return page.OpenMenu() == nullptr; }));

    page.List()->SelectRow(1);
    page.OnCommand(1006);
    menu = page.OpenMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& [id, enabled] : Enabled(menu))
        EXPECT_TRUE(enabled) << id;
    // A chosen item is carried out by the page.
    ActionOf(menu, ID_COPY_SELECTION)->trigger();
    // Copying a selection gives the bare word, with no count and no line end, unlike copying the
    // list.
    EXPECT_EQ(GetClipboardText(), "flights & hotels");
    menu->close();
}

TEST_F(KeywordPage, RightClickSelectsTheRowAndOpensTheMainWindowsMenuUngreyed) {
    CKeywordPage& page = tabs->lycos;
    LoadRows(page);
    CBigList* list = page.List();
    EXPECT_FALSE(list->HasSelectedRow());
    // The press alone must both select the row and open the menu; no release is sent. Row 1 is
    // used because a wrong default of row 0 would then be noticed.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, RowCentre(list, 1));
    EXPECT_EQ(list->SelectedRow(), 1);
    QMenu* menu = list->OpenMenu();
    ASSERT_NE(menu, nullptr);
    // The parent shows which menu this is: the one from the menu button belongs to the page, this
    // one to the sheet.
    EXPECT_EQ(menu->parentWidget(), sheet.get());
    for (const auto& [id, enabled] : Enabled(menu))
        EXPECT_TRUE(enabled) << id;
    // Its commands go through the main window to the tab in front.
    ActionOf(menu, ID_COPY_TO_KPAD)->trigger();
    EXPECT_EQ(tabs->pad.m_words, std::vector<std::string>{"flights & hotels"});
    menu->close();
    ProcessEvents();

    // With no rows nothing is greyed either, and the selection items do nothing.
    list->SetRows({}, {});
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    menu = list->OpenMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& [id, enabled] : Enabled(menu))
        EXPECT_TRUE(enabled) << id;
    // A known text on the clipboard makes "does nothing" visible: if the command wrote even an
    // empty string, the comparison below would fail.
    SetClipboardText("before");
    ActionOf(menu, ID_COPY_SELECTION)->trigger();
    EXPECT_EQ(GetClipboardText(), "before");
    menu->close();
}

TEST_F(KeywordPage, CopyTheListAndTheSelection) {
    CKeywordPage& page = tabs->overture;
    // Replaces the Lycos reply that SetUp installed on this path, since the Overture page is the
    // one that brings counts.
    server.Page(kOverturePath, 200, ReadFixture("overture.html"));
    LoadRows(page);
    sheet->OnCommand(ID_COPY_LIST);
    // Each row becomes word, comma, count and CRLF, the last row included. Lycos rows have no
    // counts, so below the comma stays and nothing follows it.
    EXPECT_EQ(GetClipboardText(), "cheap flights,1520\r\nflights & hotels,880\r\n");

    CKeywordPage& lycos = tabs->lycos;
    LoadRows(lycos);
    sheet->OnCommand(ID_COPY_LIST);
    EXPECT_EQ(GetClipboardText(), "cheap flights,\r\nflights & hotels,\r\n");

    SetClipboardText("unchanged");
    sheet->OnCommand(ID_COPY_SELECTION);
    EXPECT_EQ(GetClipboardText(), "unchanged");
    lycos.List()->SelectRow(0);
    sheet->OnCommand(ID_COPY_SELECTION);
    EXPECT_EQ(GetClipboardText(), "cheap flights");

    // An empty list still writes to the clipboard: the result is an empty text, not the "cheap
    // flights" left from before. Copying a selection with no row selected leaves the old text
    // alone.
    lycos.List()->SetRows({}, {});
    sheet->OnCommand(ID_COPY_LIST);
    EXPECT_EQ(GetClipboardText(), "");
}

TEST_F(KeywordPage, CopyToKpadBeforeThePadWasOpenedAddsTheWordAndKeepsTheTab) {
    CKeywordPage& page = tabs->lycos;
    LoadRows(page);
    // Makes sure the test starts from the hard case. CTestSheet has to bring the pad to the front
    // once to create it and then return to this tab, which the active page check below confirms.
    ASSERT_FALSE(tabs->pad.IsCreated());
    page.List()->SelectRow(0);
    sheet->OnCommand(ID_COPY_TO_KPAD);
    EXPECT_EQ(tabs->pad.m_words, std::vector<std::string>{"cheap flights"});
    EXPECT_EQ(sheet->GetActivePage(), &page);

    // Emptied by hand because the pad appends; otherwise the word from the first copy would come
    // before the two expected here.
    tabs->pad.m_words.clear();
    sheet->OnCommand(ID_COPY_ALL_TO_KPAD);
    EXPECT_EQ(tabs->pad.m_words, (std::vector<std::string>{"cheap flights", "flights & hotels"}));

    tabs->pad.m_words.clear();
    page.List()->SetRows({}, {});
    sheet->OnCommand(ID_COPY_ALL_TO_KPAD);
    sheet->OnCommand(ID_COPY_TO_KPAD);
    EXPECT_TRUE(tabs->pad.m_words.empty());
}

TEST_F(KeywordPage, OpenInHandsTheOpenerTheUrlWithTheWordRawAndTheEscapesIntact) {
    // Takes the place of the real opener for the rest of the test, so it has to exist before the
    // first open command.
    CRecordingOpener opener(folder);
    sheet->SetActivePage(&tabs->overtureUk);
    CKeywordPage& uk = tabs->overtureUk;
    // Rows are put in directly, without a lookup. "a b" has a space, which shows whether the word
    // is escaped on its way into the address.
    uk.List()->SetRows({"flights", "a b"}, {"1", "2"});

    sheet->OnCommand(ID_OPEN_GOOGLE); // no selected row: nothing opens
    uk.List()->SelectRow(1);
    sheet->OnCommand(ID_OPEN_GOOGLE);
    sheet->OnCommand(ID_OPEN_OVERTURE);
    sheet->SetActivePage(&tabs->overture);
    tabs->overture.List()->SetRows({"x"}, {"1"});
    tabs->overture.List()->SelectRow(0);
    sheet->OnCommand(ID_OPEN_OVERTURE);
    // Four commands are sent but three addresses are expected, because the first came without a
    // selected row. The list is compared in order, so an address opened by that first command
    // would show up as a mismatch.
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 3; }));
    const std::vector<std::string> expected = {
        "http://google.example.test/search?q=a b&meta=lr%3D%26hl%3Den&btnG=Google+Search",
        "http://uk.ov.example.test/d/search/?type=home&Keywords=a b",
        "http://ov.example.test/d/search/?type=home&Keywords=x",
    };
    EXPECT_EQ(opener.Opened(), expected);
}

TEST_F(KeywordPage, DoubleClickLooksUpTheRowAndEnterPressesGo) {
    CRecordingPage& page = tabs->lycos;
    LoadRows(page);
    // Drops the request made by LoadRows, so that Requests()[0] below is the one caused by the
    // double click.
    server.ClearLog();
    CBigList* list = page.List();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    EXPECT_EQ(sheet->m_nLookupRelays, 1);
    // In a lookup the spaces of the word are sent as %20 while its & goes out as it is. The
    // open-in addresses differ: there the space stays raw too.
    EXPECT_NE(server.Requests()[0].target.find("query=flights%20&%20hotels"), std::string::npos)
        << server.Requests()[0].target;
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.SeedBox()->currentText(), "flights & hotels");

    // A double click outside the rows still reaches the main window; with no selected row
    // (new rows forget it) nothing is looked up.
    server.ClearLog();
    ASSERT_FALSE(list->HasSelectedRow());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(5, list->viewport()->height() - 3));
    // Waiting for the relay count proves that the click arrived. Checking for an empty request log
    // without it could pass simply because nothing had been handled yet.
    ASSERT_TRUE(WaitUntil([&] { return sheet->m_nLookupRelays == 2; }));
    ProcessEvents();
    EXPECT_TRUE(server.Requests().empty());

    page.SeedBox()->setEditText("by enter");
    QTest::keyClick(page.SeedBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    EXPECT_NE(server.Requests()[0].target.find("by%20enter"), std::string::npos);
    ASSERT_TRUE(WaitIdle(page));
    // Enter in the seed box must act as Go and not close the window; CTestSheet::OnOK posts the Go
    // command and does not call the base class.
    EXPECT_TRUE(sheet->isVisible());
}

// Keeps a lookup running for as long as the test wants by holding back the server's reply, then
// tries three ways of aborting it. Requests whose target contains "slow" wait for the gate; others
// are answered at once.
TEST_F(KeywordPage, WhileALookupRunsEnterDoubleClickAndAChosenSeedEachAbortIt) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    server.On(kLycosPath, [&](const httplib::Request& req, httplib::Response& res) {
        if (req.target.find("slow") != std::string::npos) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return open; });
        }
        res.set_content(ReadFixture("lycos.html"), "text/html");
    });
    CRecordingPage& page = tabs->lycos;
    LoadRows(page);
    // Puts "other" into the history and cache, because the ChosenSeed case needs to find it in the
    // box. It also leaves the two rows that must survive each abort.
    Go(page, "other");
    ASSERT_TRUE(WaitIdle(page));
    CBigList* list = page.List();

    enum Trigger { Enter, DoubleClick, ChosenSeed };
    for (Trigger t : {Enter, DoubleClick, ChosenSeed}) {
        SCOPED_TRACE(t);
        Go(page, "slow");
        ASSERT_TRUE(page.IsRunning());
        switch (t) {
        case Enter:
            QTest::keyClick(page.SeedBox(), Qt::Key_Return);
            break;
        case DoubleClick:
            list->SelectRow(0);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
            break;
        case ChosenSeed: {
            // "other" is cached; choosing it posts WM_USER+3, which posts Go.
            QComboBox* box = page.SeedBox();
            const int index = box->findText("other");
            ASSERT_GE(index, 0);
            box->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is raised by hand to imitate one.
            emit box->activated(index);
            break;
        }
        }
        // Waits for the page alone and not with WaitIdle: the reply is still held back, so a
        // worker of the aborted lookup may still be counted as running.
        ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
        EXPECT_EQ(page.GetDlgItemText(1010), "aborted");
        EXPECT_EQ(list->GetItemCount(), 2);
    }
    {
        // The flag changes under the mutex, so a handler between testing it and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    // Lets the workers of the aborted lookups run out now that their replies can come.
    ASSERT_TRUE(WaitUntil([] { return AppWorkers().Running() == 0; }));
}

TEST_F(KeywordPage, WipeCacheAskedAndOnlyYesClears) {
    CRecordingPage& page = tabs->lycos;
    LoadRows(page);
    // No and Cancel must both leave everything in place: the cached result, the entry in the box
    // and the count stored in the profile. The answer is queued before the command because the
    // prompt is answered from that queue.
    for (int answer : {IDNO, IDCANCEL}) {
        prompter.QueueAnswer(answer);
        page.OnCommand(1016);
        EXPECT_EQ(prompter.m_messages.back(), "Clear all cache?");
        EXPECT_EQ(page.Cache().Count(), 1);
        EXPECT_EQ(page.SeedBox()->count(), 1);
        // The default of -1 tells a missing entry from a stored 0, which matters after the wipe
        // below.
        EXPECT_EQ(Profile().GetProfileInt("Lycos", "Count", -1), 1);
    }
    prompter.QueueAnswer(IDYES);
    page.OnCommand(1016);
    EXPECT_EQ(page.Cache().Count(), 0);
    EXPECT_EQ(page.SeedBox()->count(), 0);
    EXPECT_EQ(Profile().GetProfileInt("Lycos", "Count", -1), 0);
    // The rows shown stay; the next Go fetches again.
    server.ClearLog();
    Go(page, "cheap flights");
    ASSERT_TRUE(WaitIdle(page));
    // The same seed was looked up before, so one request here shows that its cached result is
    // really gone.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(KeywordPage, SharedListReachesOtherTabsOnTheirNextActivation) {
    // The setting is written straight to the profile with the window open. Tabs take it up when
    // they are next activated, hence the tab changes after each write.
    Profile().WriteProfileInt("Settings", "Shared DDL", 1);
    Go(tabs->lycos, "shared seed");
    ASSERT_TRUE(WaitIdle(tabs->lycos));
    sheet->SetActivePage(&tabs->teoma);
    ASSERT_EQ(tabs->teoma.SeedBox()->count(), 1);
    EXPECT_EQ(tabs->teoma.SeedBox()->currentText(), "shared seed");

    Profile().WriteProfileInt("Settings", "Shared DDL", 0);
    sheet->SetActivePage(&tabs->overture);
    EXPECT_EQ(tabs->overture.SeedBox()->count(), 0);
    // Activation refills the box from the tab's own list again, dropping the typed text.
    tabs->teoma.SeedBox()->setEditText("typed");
    // Teoma is in the background while its text is changed, and coming back to it is what refills
    // the box. Its own list is empty, so the shared entry disappears along with the typed text.
    sheet->SetActivePage(&tabs->lycos);
    sheet->SetActivePage(&tabs->teoma);
    EXPECT_EQ(tabs->teoma.SeedBox()->count(), 0);
}

// Wiping clears the tab's own list only: with the shared list on, the next Go adds to the
// shared entries instead of replacing them with the one new seed.
TEST_F(KeywordPage, WipeWithTheSharedListOnKeepsTheSharedEntries) {
    Profile().WriteProfileInt("Settings", "Shared DDL", 1);
    CRecordingPage& page = tabs->teoma;
    sheet->SetActivePage(&page);
    // Newest entries come first, so looking up s3, s2, s1 in this order stores them as s1, s2, s3.
    for (const char* seed : {"s3", "s2", "s1"}) {
        Go(page, seed);
        ASSERT_TRUE(WaitIdle(page));
    }
    ASSERT_EQ(Profile().GetProfileInt("Shared List", "Count", 0), 3);
    prompter.QueueAnswer(IDYES);
    page.OnCommand(1016);
    // The tab's own count drops to 0 while the box goes on showing the three shared seeds, with
    // its text emptied.
    EXPECT_EQ(Profile().GetProfileInt("Teoma", "Count", -1), 0);
    EXPECT_EQ(page.SeedBox()->count(), 3);
    EXPECT_EQ(page.SeedBox()->currentText(), "");
    Go(page, "t1");
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(Profile().GetProfileInt("Shared List", "Count", 0), 4);
    // The list now reads t1, s1, s2, s3: the new seed moved the others down by one and s3 went
    // from 3 to 4.
    EXPECT_EQ(Profile().GetProfileString("Shared List", "1", ""), "t1");
    EXPECT_EQ(Profile().GetProfileString("Shared List", "4", ""), "s3");
}

TEST_F(KeywordPage, StatusTextsShowInTheStatusLine) {
    CKeywordPage& page = tabs->lycos;
    sheet->SetActivePage(&page);
    page.SendMessage(CPageMessage{WM_LOOKUP_STATUS, kStatusText, 0, "Connecting to server"});
    EXPECT_EQ(page.GetDlgItemText(1010), "Connecting to server");
    // A status message with another wParam must not touch the line, even though it carries a text.
    page.SendMessage(CPageMessage{WM_LOOKUP_STATUS, 3, 0, "ignored"});
    EXPECT_EQ(page.GetDlgItemText(1010), "Connecting to server");

    // A burst of progress texts: the line catches up with the newest within a frame, and a
    // data exchange in between reads the newest, never an older one.
    for (int i = 1; i <= 200; ++i)
        page.SendMessage(CPageMessage{WM_LOOKUP_STATUS, kStatusText, 0,
                                      std::to_string(i * 512) + " bytes transferred"});
    // The last message has i = 200, and 200 * 512 = 102400. The member holds the newest text at
    // once, while the control may lag behind, so the control is waited for.
    EXPECT_EQ(page.m_strStatus, "102400 bytes transferred");
    EXPECT_TRUE(WaitUntil([&] { return page.GetDlgItemText(1010) == page.m_strStatus; }));
    for (int i = 1; i <= 200; ++i)
        page.SendMessage(
            CPageMessage{WM_LOOKUP_STATUS, kStatusText, 0, "burst " + std::to_string(i)});
    // UpdateData(true) reads the controls into the members. If the line had not caught up first,
    // an older text would overwrite m_strStatus here.
    page.UpdateData(true);
    EXPECT_EQ(page.m_strStatus, "burst 200");
    EXPECT_EQ(page.GetDlgItemText(1010), "burst 200");
}

TEST_F(KeywordPage, UnequalArraysShowNoSuggestions) {
    CKeywordPage& page = tabs->lycos;
    LoadRows(page);
    // Two words against one count cannot be paired into rows. The page must then show none,
    // dropping even the two rows loaded before, and report that there are no suggestions.
    page.m_words = {"a", "b"};
    page.m_counts = {"1"};
    page.SendMessage(CPageMessage{WM_KEYWORD_ROWS_READY, 0, 0, "seed"});
    EXPECT_EQ(page.List()->GetItemCount(), 0);
    EXPECT_EQ(page.GetDlgItemText(1010),
              "Sorry!, the Lycos search engine has no suggestions for this word(s)");
    EXPECT_EQ(page.GetDlgItemText(1030), "seed");
}

TEST_F(KeywordPage, TypedSeedIsNotCompletedFromTheHistory) {
    CRecordingPage& page = tabs->lycos;
    LoadRows(page);
    server.ClearLog();
    QComboBox* box = page.SeedBox();
    box->clearEditText();
    box->setFocus();
    // "chea" is the start of "cheap flights", which LoadRows left in the history, so a completing
    // box would have something to fill in.
    QTest::keyClicks(box, "chea");
    // The box completes nothing: the seed is what was typed, not a history entry.
    EXPECT_EQ(box->currentText().toStdString(), "chea");
    page.GoButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    // The & after the word matters: without it, "query=cheap..." would match as well.
    EXPECT_NE(server.Requests()[0].target.find("query=chea&"), std::string::npos)
        << server.Requests()[0].target;
    ASSERT_TRUE(WaitIdle(page));
}

namespace {
// Adds nothing to the fixture; it gives the test below a suite name of its own with the same
// SetUp.
struct KeywordPageToolDown : KeywordPage {};
} // namespace

// The tool-down message changes the status line only: the rows of the last lookup stay.
TEST_F(KeywordPageToolDown, KeepsTheRowsShown) {
    CRecordingPage& page = tabs->lycos;
    LoadRows(page);
    // A copy, so it still holds the old rows if the list changes.
    const std::vector<std::string> words = page.List()->Words();
    page.SendMessage(CPageMessage{WM_KEYWORD_TOOL_DOWN, 0, 0, {}});
    EXPECT_EQ(page.List()->Words(), words);
    // Compares the beginning only, so further text may follow the tool-down message.
    EXPECT_EQ(page.GetDlgItemText(1010).rfind(page.ToolDownText(), 0), 0u);
    // The same after a real failed fetch of another seed.
    const std::string refused = "127.0.0.1:" + std::to_string(CFixtureServer::RefusedPort());
    // Both hosts now point at a port that refuses connections. The seed must be a new one, since
    // "cheap flights" is cached and might not need a fetch.
    PointEndpointsAt(folder, refused, refused);
    Go(page, "other seed");
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.GetDlgItemText(1010).rfind(page.ToolDownText(), 0), 0u)
        << page.GetDlgItemText(1010);
    EXPECT_EQ(page.List()->Words(), words);
    EXPECT_EQ(page.List()->GetItemCount(), 2);
}
