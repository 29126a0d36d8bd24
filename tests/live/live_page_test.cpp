// The Live tab in the real main window, end to end against the fixture server.
#include "app/sheet.h"
#include "live/live_cli.h"
#include "live/live_map_view.h"
#include "live/live_page.h"
#include "live/live_store.h"
#include "live_test_data.h"
#include "platform/clipboard.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"
#include "resources/endpoints.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/recording_opener.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <set>

#include <sqlite3.h>

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

namespace {

// Each key serves both as a name in the [live] section and as a path on the fixture server.
const char* const kKeys[] = {"google", "youtube", "bing", "duckduckgo", "wikipedia", "amazon"};

struct LivePageTest : ::testing::Test {
    CGate gate;     // outlive the server's handler threads
    CGate lastGate; // a second hold, for a run kept going past the first
    CTempProgramFolder folder;
    CScriptedPrompter prompter;
    CFixtureServer server;
    std::unique_ptr<CSheet> sheet;
    // What each path answers, by query; "*" for any query.
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> replies;
    // The page's message boxes: their texts, and the buttons to answer them with (No, or OK,
    // when none is queued). File dialogs go to onFileDialog (accepted as they are without it).
    Strings boxes;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<int(QFileDialog&)> onFileDialog;

    void SetUp() override {
        SetPrompter(&prompter);
        prompter.onModal = [this](QDialog& dlg) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(&dlg)) {
                boxes.push_back(box->text().toStdString());
                QMessageBox::StandardButton answer =
                    box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok;
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                return answer;
            }
            auto* fd = qobject_cast<QFileDialog*>(&dlg);
            EXPECT_NE(fd, nullptr);
            if (fd && onFileDialog)
                return onFileDialog(*fd);
            return static_cast<int>(QDialog::Accepted);
        };
        Profile().WriteProfileInt("Settings", "First Time", 0);
        Profile().WriteProfileInt("Live", "Privacy Notice Shown", 1);
        Profile().WriteProfileInt("Live", "Interval ms", 0);
        // Demand figures are asked of Wikipedia: only the tests that point it at the fixture.
        Profile().WriteProfileInt("Live", "Demand", 0);
        std::string ini = "[live]\n";
        for (const char* key : kKeys)
            ini += std::string(key) + " = " + server.BaseUrl() + "/" + key +
                   "?q={q}&hl={lang}&gl={country}\n";
        folder.WriteFile("endpoints.ini", ini);
        ReloadEndpoints();
        server.Fallback([this](const httplib::Request& req, httplib::Response& res) {
            std::pair<std::string, std::string> r;
            {
                std::lock_guard lock(mutex);
                auto& byQuery = replies[req.path.substr(1)];
                auto it = byQuery.find(req.get_param_value("q"));
                if (it == byQuery.end())
                    it = byQuery.find("*");
                if (it == byQuery.end()) {
                    res.set_content("[\"\",[]]", "application/json");
                    return;
                }
                r = it->second;
            }
            res.set_content(r.first, r.second);
        });
    }
    void TearDown() override {
        gate.Open();
        lastGate.Open();
        sheet.reset();
        AppWorkers().StopAndJoinAll();
        folder.WriteFile("endpoints.ini", "");
        ReloadEndpoints();
        SetPrompter(nullptr);
    }
    // Every service answers the queries in open at once with openBody, and any other only once
    // the gate opens, with gatedBody.
    void ServeGated(std::set<std::string> open, const std::string& openBody,
                    const std::string& gatedBody) {
        server.Fallback([this, open = std::move(open), openBody,
                         gatedBody](const httplib::Request& req, httplib::Response& res) {
            const bool now = open.count(req.get_param_value("q")) > 0;
            if (!now)
                gate.Wait();
            res.set_content(now ? openBody : gatedBody, "application/json");
        });
    }
    // The runs rows of the history, oldest first: finished (-1 while NULL) and aborted.
    std::vector<std::pair<long long, int>> Runs() {
        std::vector<std::pair<long long, int>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(folder.PathOf(kLiveDatabaseName).c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT finished, aborted FROM runs ORDER BY id", -1, &st,
                               nullptr);
            while (st && sqlite3_step(st) == SQLITE_ROW)
                rows.emplace_back(
                    sqlite3_column_type(st, 0) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 0),
                    sqlite3_column_int(st, 1));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }
    void Reply(const std::string& key, const std::string& query, const std::string& body,
               const std::string& type = "application/json") {
        std::lock_guard lock(mutex);
        replies[key][query] = {body, type};
    }
    CLivePage& Open() {
        sheet = std::make_unique<CSheet>();
        sheet->show();
        ProcessEvents();
        EXPECT_TRUE(sheet->SetActivePage(&sheet->m_live));
        return sheet->m_live;
    }
    template <class W> static W* Ctl(CLivePage& page, const char* name) {
        return page.findChild<W*>(QString::fromLatin1(name));
    }
    void Choose(CLivePage& page, const std::vector<std::string>& keys) {
        for (const CLiveSource& source : page.Sources()) {
            const bool on = std::find(keys.begin(), keys.end(), source.key) != keys.end();
            const std::string name = LiveNames::kSourcePrefix + source.key;
            Ctl<QCheckBox>(page, name.c_str())->setChecked(on);
        }
    }
    void SetExpansion(CLivePage& page, const char* mode) {
        auto* box = Ctl<QComboBox>(page, LiveNames::kExpansion);
        box->setCurrentIndex(box->findData(QString::fromLatin1(mode)));
    }
    bool Go(CLivePage& page, const std::string& seed) {
        Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText(QString::fromStdString(seed));
        Ctl<QPushButton>(page, LiveNames::kGo)->click();
        return WaitUntil([&] { return !page.IsRunning(); });
    }
    // The caption as read, without its mnemonic.
    static std::string GoText(CLivePage& page) {
        return Ctl<QPushButton>(page, LiveNames::kGo)
            ->text()
            .remove(QLatin1Char('&'))
            .toStdString();
    }
    // Keys go to the window as the user types them: it must be the active one.
    void Activate() {
        sheet->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    }
    static void Press(int key, Qt::KeyboardModifiers mods) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget()
                                                  : QApplication::activeWindow();
        QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
        ProcessEvents();
    }
    static Strings Column(CLivePage& page, int column) {
        Strings out;
        for (int i = 0; i < page.Proxy().rowCount(); ++i)
            out.push_back(page.Proxy().index(i, column).data().toString().toStdString());
        return out;
    }
};

} // namespace

TEST_F(LivePageTest, SixSourcesFillOneMergedListAndCopyReachesANeverOpenedPad) {
    Reply("google", "*", LiveFixture("google.json"), "text/javascript; charset=UTF-8");
    Reply("youtube", "*", LiveFixture("youtube.json"));
    Reply("bing", "*", LiveFixture("bing.json"));
    Reply("duckduckgo", "*", LiveFixture("duckduckgo.json"));
    Reply("wikipedia", "*", LiveFixture("wikipedia.json"));
    Reply("amazon", "*", LiveFixture("amazon.json"));
    CLivePage& page = Open();
    ASSERT_EQ(page.Sources().size(), 6u);
    // Enter on the tab is Go, as on the other lookup tabs.
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    QTest::keyClick(Ctl<QComboBox>(page, LiveNames::kSeed), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 6 && !page.IsRunning(); }));
    EXPECT_EQ(GoText(page), "Go!");
    const Strings keywords = Column(page, kColKeyword);
    // 4 + 3 + 3 + 3 + 3 + 3 suggestions; "seo tools" (4 sources), "seo meaning" (2) and
    // "SEO" / "seo" merge.
    EXPECT_EQ(keywords.size(), 13u);
    const auto tools = std::find(keywords.begin(), keywords.end(), "seo tools");
    ASSERT_NE(tools, keywords.end());
    const int row = static_cast<int>(tools - keywords.begin());
    EXPECT_EQ(page.Proxy().index(row, kColSources).data().toString().toStdString(),
              "Google; YouTube; Bing; Amazon");
    EXPECT_EQ(page.Proxy().index(row, kColPosition).data().toInt(), 1);
    EXPECT_EQ(page.Proxy().index(row, kColQuery).data().toString().toStdString(), "seo");
    EXPECT_EQ(page.SummaryText(), "13 keywords");
    EXPECT_EQ(page.ProgressText(), "Done: 6 queries.");
    EXPECT_EQ(page.PlannedText(), ""); // the plan is done: nothing repeats it
    EXPECT_TRUE(page.Messages().empty()) << page.Messages();

    ASSERT_FALSE(sheet->m_kpad.IsCreated());
    page.CopyAllToKpad();
    EXPECT_TRUE(sheet->m_kpad.IsCreated());
    EXPECT_EQ(sheet->GetActivePage(), &page);
    EXPECT_EQ(sheet->m_kpad.m_words.size(), 13u);
    page.List()->selectRow(row);
    sheet->m_kpad.m_words.clear();
    page.CopySelectionToKpad();
    EXPECT_EQ(sheet->m_kpad.m_words, Strings{"seo tools"});
    EXPECT_EQ(Profile().GetProfileString("Live", "1", ""), "seo");
}

TEST_F(LivePageTest, PrivacyNoticeOnceAndSourcesRemembered) {
    Profile().WriteProfileInt("Live", "Privacy Notice Shown", 0);
    Reply("bing", "*", LiveFixture("bing.json"));
    CLivePage& page = Open();
    Choose(page, {"bing", "wikipedia"});
    answers.push_back(QMessageBox::No);
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Bing, Wikipedia"), std::string::npos);
    EXPECT_FALSE(page.IsRunning());
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(Profile().GetProfileInt("Live", "Privacy Notice Shown", 0), 0);
    answers.push_back(QMessageBox::Yes);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Profile().GetProfileInt("Live", "Privacy Notice Shown", 0), 1);
    EXPECT_EQ(server.Requests().size(), 2u);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(boxes.size(), 2u); // once only
    EXPECT_EQ(Profile().GetProfileString("Live", "Sources", ""), "bing,wikipedia");
}

TEST_F(LivePageTest, AzExpansionWithinTheBudget) {
    Profile().WriteProfileInt("Live", "Budget", 10);
    Reply("google", "*", LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    EXPECT_EQ(page.PlannedText(), "10 of 37 planned within the budget of 10.");
    ASSERT_TRUE(Go(page, "seo"));
    Strings asked;
    for (const CRecordedRequest& r : server.Requests())
        asked.push_back(
            r.target.substr(r.target.find("q=") + 2, r.target.find('&') - r.target.find("q=") - 2));
    EXPECT_EQ(asked, (Strings{"seo", "seo%20a", "seo%20b", "seo%20c", "seo%20d", "seo%20e",
                              "seo%20f", "seo%20g", "seo%20h", "seo%20i"}));
    // Said after the run as well: the budget, not the services, ended it.
    EXPECT_EQ(page.ProgressText(), "Done: 10 queries.");
    EXPECT_EQ(page.PlannedText(), "10 of 37 planned within the budget of 10.");
    EXPECT_EQ(Profile().GetProfileString("Live", "Expansion", ""), "az");
    // Within the budget the plan is just its count.
    Profile().WriteProfileInt("Live", "Budget", 300);
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo x");
    EXPECT_EQ(page.PlannedText(), "37 queries planned");
}

TEST_F(LivePageTest, AbortKeepsTheRowsAndNoLateRowArrives) {
    ServeGated({"seo"}, LiveFixture("google.json"), LiveFixture("bing.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 4; }));
    EXPECT_EQ(GoText(page), "Abort!");
    EXPECT_EQ(Runs(), (std::vector<std::pair<long long, int>>{{-1, 0}})); // going
    const long long before = std::time(nullptr);
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    const long long after = std::time(nullptr);
    EXPECT_EQ(GoText(page), "Go!");
    EXPECT_EQ(page.ProgressText(), "Stopped after 1 of 37 queries.");
    EXPECT_EQ(page.PlannedText(), "");
    gate.Open(); // the answer in flight arrives now, too late
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(page.Proxy().rowCount(), 4);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(page.Messages().find("Aborted"), std::string::npos);
    // The history has the run as aborted, ended when Abort was pressed.
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, 1);
    EXPECT_GE(runs[0].first, before);
    EXPECT_LE(runs[0].first, after);
}

// Escape stops a run of the tab in front, as Abort does, and leaves the window open.
TEST_F(LivePageTest, EscapeStopsTheRun) {
    ServeGated({"seo"}, LiveFixture("google.json"), LiveFixture("bing.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 4; }));
    EXPECT_TRUE(page.IsBusy());
    QTest::keyClick(Ctl<QComboBox>(page, LiveNames::kSeed), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(page.IsBusy());
    EXPECT_EQ(GoText(page), "Go!");
    EXPECT_NE(page.Messages().find("Aborted"), std::string::npos);
    EXPECT_TRUE(sheet->isVisible());
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(page.Proxy().rowCount(), 4);
}

// The run's reports are queued to the window: a window that is busy elsewhere (here: not
// serving its events at all) holds no worker up, and what was queued arrives in order later.
TEST_F(LivePageTest, ARunNeverWaitsForTheWindow) {
    std::mutex m;
    std::condition_variable cv;
    size_t served = 0;
    server.Fallback([&](const httplib::Request& req, httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        res.set_content("[\"" + q + "\",[\"" + q + " one\",\"" + q + " two\"]]",
                        "application/json");
        std::lock_guard lock(m);
        ++served;
        cv.notify_all();
    });
    Profile().WriteProfileInt("Live", "Budget", 5);
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    {
        // Waiting on this thread, which is the window's: no event is served meanwhile.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return served == 5; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    EXPECT_EQ(page.ProgressText(), "Done: 5 queries.");
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"seo one", "seo two", "seo a one", "seo a two", "seo b one", "seo b two",
                       "seo c one", "seo c two", "seo d one", "seo d two"}));
}

// The filter applies as it is typed; Enter there neither aborts the run nor starts another.
TEST_F(LivePageTest, EnterInTheFilterKeepsTheRunGoing) {
    ServeGated({"seo"}, LiveFixture("google.json"), LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 4; }));
    auto* filter = Ctl<QLineEdit>(page, LiveNames::kFilter);
    filter->setFocus();
    QTest::keyClicks(filter, "tools");
    QTest::keyClick(filter, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(page.IsRunning());
    EXPECT_EQ(GoText(page), "Abort!");
    EXPECT_EQ(page.Proxy().rowCount(), 1);
    EXPECT_EQ(page.Messages().find("Aborted"), std::string::npos) << page.Messages();
    // Enter in the seed box is still Go, which aborts a run.
    Ctl<QComboBox>(page, LiveNames::kSeed)->setFocus();
    QTest::keyClick(Ctl<QComboBox>(page, LiveNames::kSeed), Qt::Key_Return);
    ProcessEvents();
    EXPECT_FALSE(page.IsRunning());
    EXPECT_NE(page.Messages().find("Aborted"), std::string::npos) << page.Messages();
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    const size_t asked = server.Requests().size();
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Return);
    ProcessEvents();
    EXPECT_FALSE(page.IsRunning());
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(LivePageTest, FilterIncludesAndExcludesWords) {
    Reply("google", "*",
          "[\"seo\",[\"seo tools\",\"free seo tools\",\"seo course\",\"SEO Tools pro\"]]");
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    auto* filter = Ctl<QLineEdit>(page, LiveNames::kFilter);
    struct Case {
        const char* text;
        Strings want;
    } cases[] = {{"", {"seo tools", "free seo tools", "seo course", "SEO Tools pro"}},
                 {"TOOLS", {"seo tools", "free seo tools", "SEO Tools pro"}},
                 {"tools -free", {"seo tools", "SEO Tools pro"}},
                 {"-tools", {"seo course"}},
                 {"seo pro", {"SEO Tools pro"}}};
    for (const Case& c : cases) {
        filter->setText(c.text);
        EXPECT_EQ(Column(page, kColKeyword), c.want) << c.text;
    }
    filter->setText("-tools");
    EXPECT_EQ(page.SummaryText(), "4 keywords (1 shown)");
    // Sorting by a column.
    filter->clear();
    page.List()->sortByColumn(kColKeyword, Qt::AscendingOrder);
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"free seo tools", "seo course", "seo tools", "SEO Tools pro"}));
    // A run into a sorted list is in order after every batch: the second answer's rows come
    // into their places among the first's, not after them.
    Profile().WriteProfileInt("Live", "Budget", 2);
    SetExpansion(page, "az"); // "seo", then "seo a"
    ServeGated({"seo"}, "[\"seo\",[\"zzz seo\",\"seo tools\",\"aaa seo\"]]",
               "[\"seo a\",[\"mmm seo\",\"bbb seo\",\"zzz seo\"]]");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 3; }));
    EXPECT_TRUE(page.IsRunning());
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"aaa seo", "seo tools", "zzz seo"}));
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"aaa seo", "bbb seo", "mmm seo", "seo tools", "zzz seo"}));
    // Another column, the other way; equal positions keep the order the rows came in.
    page.List()->sortByColumn(kColPosition, Qt::DescendingOrder);
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"aaa seo", "seo tools", "bbb seo", "zzz seo", "mmm seo"}));
}

TEST_F(LivePageTest, NewAndGoneAcrossRunsCacheAndRefresh) {
    Reply("google", "*", "[\"seo\",[\"seo tools\",\"seo meaning\",\"seo course\"]]");
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(page.SummaryText(), "3 keywords");
    EXPECT_EQ(server.Requests().size(), 1u);

    // Within a day the same query is served from the history without a request.
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Column(page, kColKeyword).size(), 3u);
    EXPECT_EQ(page.SummaryText().substr(0, 32), "3 keywords, 0 new, 0 gone since ");

    // Refresh asks again; the service's list has changed meanwhile.
    Reply("google", "*", "[\"seo\",[\"SEO Tools\",\"seo expert\",\"seo course\",\"seo jobs\"]]");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Column(page, kColNew), (Strings{"", "new", "", "new"}));
    EXPECT_EQ(page.SummaryText().substr(0, 32), "4 keywords, 2 new, 1 gone since ");
    Ctl<QCheckBox>(page, LiveNames::kShowGone)->setChecked(true);
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"SEO Tools", "seo expert", "seo course", "seo jobs", "seo meaning"}));
    EXPECT_EQ(Column(page, kColNew).back(), "gone");
    ASSERT_TRUE(page.ExportCsv(folder.PathOf("gone.csv")));
    EXPECT_EQ(folder.ReadFile("gone.csv").find("seo meaning"), std::string::npos);
    EXPECT_NE(folder.ReadFile("gone.csv").find("seo jobs,Google,4,seo,1,other,0.25,,,new\r\n"),
              std::string::npos);
    // Other settings are another comparison: nothing to compare with yet.
    Ctl<QCheckBox>(page, LiveNames::kShowGone)->setChecked(false);
    Ctl<QLineEdit>(page, LiveNames::kLanguage)->setText("de");
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(page.SummaryText(), "4 keywords");
    EXPECT_NE(server.Requests().back().target.find("hl=de"), std::string::npos);
}

TEST_F(LivePageTest, CsvExportOfNastyKeywords) {
    Reply("google", "*",
          "[\"x\",[\"say \\\"hi\\\"\",\"a,b\",\"=1+2\",\"caf\xC3\xA9\",\"-rm\",\"@home\"]]");
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "x"));
    const std::string path = folder.PathOf("out.csv");
    onFileDialog = [&](QFileDialog& fd) {
        fd.selectFile(QString::fromStdString(path));
        return static_cast<int>(QDialog::Accepted);
    };
    page.AskAndExportCsv();
    EXPECT_EQ(folder.ReadFile("out.csv"),
              "keyword,sources,best_position,query,new,group,score,wiki_title,wiki_views,change\r\n"
              "\"say \"\"hi\"\"\",Google,1,x,0,other,1,,,\r\n"
              "\"a,b\",Google,2,x,0,other,0.5,,,\r\n"
              "'=1+2,Google,3,x,0,other,0.3333,,,\r\n"
              "caf\xC3\xA9,Google,4,x,0,other,0.25,,,\r\n"
              "'-rm,Google,5,x,0,other,0.2,,,\r\n"
              "'@home,Google,6,x,0,other,0.1667,,,\r\n");
    // A folder that cannot take the file: said so, with the reason, nothing left behind.
    EXPECT_FALSE(page.ExportCsv(folder.PathOf("missing/dir/out.csv")));
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("could not be saved"), std::string::npos);
    EXPECT_NE(boxes.back().find("out.csv: No such file or directory."), std::string::npos)
        << boxes.back();
    // A folder where the file would go is not replaced, and the box says why.
    ASSERT_TRUE(QDir(QString::fromStdString(folder.Folder())).mkdir(QStringLiteral("taken.csv")));
    EXPECT_FALSE(page.ExportCsv(folder.PathOf("taken.csv")));
    EXPECT_NE(boxes.back().find("taken.csv: it is not a regular file"), std::string::npos)
        << boxes.back();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder.PathOf("taken.csv"))).isDir());
}

TEST_F(LivePageTest, BadRepliesAreCountedInTheServicesLineAndTheWindowStaysResponsive) {
    server.Fallback([this](const httplib::Request& req, httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        if (q == "seo") { // 100 MB, made as it is sent
            res.set_content_provider(100u * 1024 * 1024, "application/json",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const std::string chunk(std::min<size_t>(length, 65536),
                                                                 offset == 0 ? '[' : ' ');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        } else if (q == "seo a") {
            res.set_content(std::string(100000, '[') + std::string(100000, ']'),
                            "application/json");
        } else if (q == "seo b") {
            res.set_content("[\"seo\",[\"bad \xC3\x28 utf\"]]", "application/json");
        } else if (q == "seo c") {
            res.set_content(std::string("[\"seo\",[\"nul\0\"]]", 16), "application/json");
        } else {
            res.set_content(LiveFixture("google.json"), "application/json");
        }
    });
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Profile().WriteProfileInt("Live", "Budget", 5);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_GT(ticks, 0); // the event loop kept running
    // One line for the service, its counts and the last cause (the run's tests see each).
    EXPECT_EQ(page.Messages(),
              "Google: 1 answered, 4 failed; last: \"seo c\": malformed reply (NUL bytes in the "
              "reply)");
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u); // "seo d" answered
}

TEST_F(LivePageTest, DoubleClickLooksTheKeywordUp) {
    Reply("google", "*", LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    const QModelIndex second = page.Proxy().index(1, 0);
    // The signal is sent directly instead of clicking at a position, so the test does not depend
    // on where the row is drawn.
    emit page.List()->doubleClicked(second);
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2 && !page.IsRunning(); }));
    EXPECT_NE(server.Requests().back().target.find("q=seo%20meaning"), std::string::npos);
    // The looked-up keyword becomes the newest seed and moves the earlier one down to "2".
    EXPECT_EQ(Profile().GetProfileString("Live", "1", ""), "seo meaning");
    EXPECT_EQ(Profile().GetProfileString("Live", "2", ""), "seo");
}

TEST_F(LivePageTest, DamagedHistoryIsReportedAndTheTabStillWorks) {
    const std::string junk = "not a database at all\n" + std::string(4096, 'z');
    // Written before the window opens, so the page meets the damaged file the first time it uses
    // its history.
    folder.WriteFile(kLiveDatabaseName, junk);
    Reply("google", "*", LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_NE(page.Messages().find("cannot be used"), std::string::npos) << page.Messages();
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u);
    ASSERT_TRUE(Go(page, "seo"));
    // With a working history the second run would have been served from stored answers and the
    // count would have stayed at 1.
    EXPECT_EQ(server.Requests().size(), 2u); // no cache without history
    // The damaged file must keep its bytes; it may be something the user still wants.
    EXPECT_EQ(folder.ReadFile(kLiveDatabaseName), junk);
}

// Another copy of the program takes the history's write lock in the middle of a run: the run
// goes on, the tab says so at once and only once, and later runs work without history.
TEST_F(LivePageTest, HistoryLockedDuringARunIsSaidOnceAndTheTabGoesOn) {
    // "seo" at once, "seo for" at the gate, the other queries only at the last gate: the run
    // is still going when the answer to "seo for" finds the history locked.
    server.Fallback([this](const httplib::Request& req, httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        if (q == "seo for")
            gate.Wait();
        else if (q != "seo")
            lastGate.Wait();
        res.set_content(LiveFixture("google.json"), "application/json");
    });
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "prepositions");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 4; }));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.PathOf(kLiveDatabaseName).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] {
        return page.Messages().find("cannot be used") != std::string::npos;
    })) << page.Messages();
    EXPECT_TRUE(page.IsRunning()); // said while the run goes on
    lastGate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    EXPECT_EQ(server.Requests().size(), 9u);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(server.Requests().size(), 18u); // no history, no stored answers
    EXPECT_EQ(page.Proxy().rowCount(), 4);
    const std::string messages = page.Messages();
    const size_t first = messages.find("cannot be used");
    EXPECT_EQ(messages.find("cannot be used", first + 1), std::string::npos) << messages;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(LivePageTest, ClosingTheWindowDuringARunReturnsPromptly) {
    ServeGated({}, "", "[\"\",[]]");
    CLivePage& page = Open();
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 6; }));
    const long long before = std::time(nullptr);
    sheet->OnCommand(IDCANCEL);
    EXPECT_EQ(AppWorkers().Running(), 0u);
    EXPECT_FALSE(gate.IsOpen());
    // The run that the closing stopped is kept as aborted, ended then.
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, 1);
    EXPECT_GE(runs[0].first, before);
}

// Another copy of the program holds the history locked while Go is pressed: Go returns at once
// and the window goes on serving events while the run waits for the file on its worker.
TEST_F(LivePageTest, ALockedHistoryNeverHoldsUpTheWindow) {
    Reply("google", "*", LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo")); // the history exists now
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.PathOf(kLiveDatabaseName).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE runs SET seed = seed", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const size_t asked = server.Requests().size();
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo b");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    // Nothing of the history happened inside the click.
    EXPECT_TRUE(page.IsRunning());
    EXPECT_EQ(GoText(page), "Abort!");
    EXPECT_EQ(page.Messages().find("cannot be used"), std::string::npos) << page.Messages();
    bool served = false;
    QTimer::singleShot(0, &page, [&] { served = true; });
    ASSERT_TRUE(WaitUntil([&] { return served; }));
    // The run is still at its history's start: nothing was asked yet.
    EXPECT_EQ(server.Requests().size(), asked);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    EXPECT_EQ(server.Requests().size(), asked + 1);
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u);
}

// The tab after two runs, drawn offscreen. LEXORIA_LIVE_SCREENSHOT=<file.png> keeps the
// picture (docs/live-tab.png is made this way).
TEST_F(LivePageTest, DrawsTheListWithResults) {
    const char* const services[] = {"google", "youtube", "bing", "duckduckgo", "wikipedia"};
    for (const char* key : services)
        Reply(key, "*", LiveFixture(std::string(key) + ".json"));
    Reply("amazon", "*", LiveFixture("amazon.json"));
    CLivePage& page = Open();
    sheet->resize(980, 640);
    ASSERT_TRUE(Go(page, "seo"));
    Reply("google", "*",
          "[\"seo\",[\"seo tools\",\"seo checker free\",\"seo audit\",\"seo meaning\"]]");
    Reply("bing", "*", "[\"seo\",[\"seo tools\",\"seo agency near me\",\"seo audit\"]]");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(false);
    page.List()->sortByColumn(kColPosition, Qt::AscendingOrder);
    ProcessEvents();
    EXPECT_NE(page.SummaryText().find("new"), std::string::npos);
    const QPixmap shot = sheet->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), sheet->size());
    if (const char* path = std::getenv("LEXORIA_LIVE_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
    }
    // The same list by group and as a map (docs/live-groups.png, docs/live-map.png).
    const std::pair<int, const char*> views[] = {{1, "LEXORIA_LIVE_GROUPS_SCREENSHOT"},
                                                 {2, "LEXORIA_LIVE_MAP_SCREENSHOT"}};
    for (const auto& [view, variable] : views) {
        page.ShowView(view);
        ProcessEvents();
        const QPixmap picture = sheet->grab();
        ASSERT_FALSE(picture.isNull());
        if (const char* path = std::getenv(variable)) {
            EXPECT_TRUE(picture.save(QString::fromLocal8Bit(path), "PNG"));
        }
    }
    EXPECT_GT(page.MapView()->Layout().leavesShown, 0u);
}

// The list is what the tab is for: it takes the window's room at any size, its columns show
// their headers without a sideways scroll, and the message box appears only with a message.
TEST_F(LivePageTest, TheListTakesTheRoomOfTheWindow) {
    for (const char* key : kKeys)
        Reply(key, "*", LiveFixture(std::string(key) + ".json"));
    CLivePage& page = Open();
    ASSERT_TRUE(Go(page, "seo"));
    QTableView* list = page.List();
    auto* messages = Ctl<QWidget>(page, LiveNames::kMessages);
    ASSERT_NE(messages, nullptr);
    EXPECT_FALSE(messages->isVisible());
    const QSize sizes[] = {{980, 640}, {1400, 1000}, {800, 560}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        sheet->resize(size);
        const QWidget* holder = page.parentWidget();
        ASSERT_TRUE(WaitUntil([&] {
            return page.width() >= holder->width() - 2 && page.height() >= holder->height() - 2;
        })) << page.width()
            << "x" << page.height() << " in " << holder->width() << "x" << holder->height();
        EXPECT_GE(list->height(), page.height() * 6 / 10) << list->height();
        EXPECT_GE(list->width(), page.width() * 9 / 10) << list->width();
        QHeaderView* header = list->horizontalHeader();
        int total = 0;
        for (int c = 0; c < kLiveColumns; ++c) {
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c;
            total += header->sectionSize(c);
        }
        EXPECT_LE(total, list->viewport()->width());
        EXPECT_GE(header->sectionSize(kColKeyword), header->sectionSize(kColSources));
    }
    sheet->resize(980, 640);
    Choose(page, {"google"});
    Reply("google", "*", "{not json");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_FALSE(page.Messages().empty());
    ASSERT_TRUE(WaitUntil([&] { return messages->isVisible(); }));
    ProcessEvents();
    EXPECT_LE(messages->height() * 4, list->height());
}

TEST_F(LivePageTest, CopyAndOpenInTheSelectedKeyword) {
    Reply("google", "*", LiveFixture("google.json"));
    CRecordingOpener opener(folder);
    folder.WriteFile("endpoints.ini", folder.ReadFile("endpoints.ini") +
                                          "[live_open]\nbing = https://www.bing.example/s?q={q}\n");
    ReloadEndpoints();
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    page.CopyAll();
    EXPECT_EQ(GetClipboardText(), "seo tools\r\nseo meaning\r\nseo course\r\nseo expert\r\n");
    page.List()->selectRow(2);
    page.CopySelection();
    EXPECT_EQ(GetClipboardText(), "seo course\r\n");
    page.OpenIn(1); // Bing, from [live_open]
    page.OpenIn(4); // Wikipedia in the tab's language
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 2; }));
    EXPECT_EQ(opener.Opened(),
              (Strings{"https://www.bing.example/s?q=seo%20course",
                       "https://en.wikipedia.org/w/index.php?search=seo%20course"}));
}

// Services that are down: a line each, updated in place, instead of a line per query; the
// unresolvable and the refusing one are asked once and paused.
TEST_F(LivePageTest, ServicesThatAreDownGetOneLineEach) {
    const std::string port = std::to_string(CFixtureServer::RefusedPort());
    folder.WriteFile(
        "endpoints.ini",
        "[live]\ngoogle = http://nowhere.invalid/g?q={q}\nyoutube = http://127.0.0.1:" + port +
            "/y?q={q}\nbing = " + server.BaseUrl() +
            "/bing?q={q}\nduckduckgo = " + server.BaseUrl() + "/duckduckgo?q={q}\n");
    ReloadEndpoints();
    server.On("/bing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("down", "text/plain");
    });
    Reply("duckduckgo", "*", LiveFixture("duckduckgo.json"));
    Profile().WriteProfileInt("Live", "Budget", 20);
    CLivePage& page = Open();
    Choose(page, {"google", "youtube", "bing", "duckduckgo"});
    SetExpansion(page, "az");
    ASSERT_TRUE(Go(page, "seo"));
    const std::string m = page.Messages();
    const QStringList lines = QString::fromStdString(m).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << m;
    EXPECT_EQ(lines[0].toStdString(), "Google paused: its host cannot be found (Could not resolve "
                                      "host: nowhere.invalid); 0 answered, 1 failed");
    EXPECT_TRUE(lines[1].startsWith("YouTube paused: the connection is refused (")) << m;
    EXPECT_TRUE(lines[1].endsWith("); 0 answered, 1 failed")) << m;
    EXPECT_EQ(lines[2].toStdString(), "Bing: 0 answered, 5 failed; last: \"seo d\": HTTP 503");
    EXPECT_EQ(server.CountRequests("/bing"), 5u);
    EXPECT_EQ(server.CountRequests("/duckduckgo"), 5u);
    // Five each planned; the paused ones' other four were not asked.
    EXPECT_EQ(page.ProgressText(), "Done: 12 queries.");
}

// Every button has a mnemonic of its own, none the window's; Ctrl+F is the filter's while the
// tab is in front, and nobody's otherwise.
TEST_F(LivePageTest, MnemonicsAndTheFilterShortcut) {
    CLivePage& page = Open();
    std::map<QChar, std::string> letters;
    const auto take = [&](const QString& text) {
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        if (at < 0)
            return false;
        const QChar c = text[at + 1].toLower();
        EXPECT_TRUE(letters.emplace(c, text.toStdString()).second)
            << text.toStdString() << " takes the letter of " << letters[c];
        return true;
    };
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == "&Tray" || b->text() == "&Quit")
            take(b->text());
    ASSERT_EQ(letters.size(), 2u);
    int buttons = 0;
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QCheckBox*>(b))
            continue;
        ++buttons;
        EXPECT_TRUE(take(b->text())) << b->text().toStdString() << " has no mnemonic";
    }
    EXPECT_EQ(buttons, 4 + 6 + 3); // Go, Menu, Back, Past runs; the services; the three options
    EXPECT_TRUE(take(QString::fromLatin1(kLiveAbortText))); // Go's caption while a run goes
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->buddy()) {
            EXPECT_TRUE(take(l->text())) << l->text().toStdString();
        }
    EXPECT_EQ(GoText(page), "Go!");

    Activate();
    auto* filter = Ctl<QLineEdit>(page, LiveNames::kFilter);
    auto* seed = Ctl<QComboBox>(page, LiveNames::kSeed);
    seed->setFocus();
    filter->setText("seo");
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter);
    EXPECT_EQ(filter->selectedText(), "seo"); // typing replaces it
    // Another tab in front: the page's keys do nothing.
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_kpad));
    ProcessEvents();
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), filter);
    ASSERT_TRUE(sheet->SetActivePage(&page));
    ProcessEvents();
    seed->setFocus();
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter);
}

// The list's menu sorts by any column, either way, and back to the order of arrival; the
// list copies its selected rows with a heading row, in the columns it shows.
TEST_F(LivePageTest, SortFromTheMenuAndCopyRowsWithHeadings) {
    Reply("google", "*", LiveFixture("google.json"));
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    const Strings arrived = Column(page, kColKeyword);
    ASSERT_EQ(arrived, (Strings{"seo tools", "seo meaning", "seo course", "seo expert"}));
    const auto choose = [&](const QString& path) {
        Ctl<QPushButton>(page, LiveNames::kMenu)->click();
        QMenu* menu = page.OpenMenu();
        ASSERT_NE(menu, nullptr);
        for (const QString& step : path.split(QLatin1Char('/'))) {
            QAction* found = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == step)
                    found = a;
            ASSERT_NE(found, nullptr) << step.toStdString();
            if (found->menu()) {
                menu = found->menu();
                continue;
            }
            ASSERT_TRUE(found->isEnabled()) << step.toStdString();
            found->trigger();
        }
        page.OpenMenu()->close();
        ProcessEvents();
    };
    const struct {
        const char* path;
        Strings want;
    } cases[] = {
        {"Sort &by/&Keyword", {"seo course", "seo expert", "seo meaning", "seo tools"}},
        {"Sort &by/&Descending", {"seo tools", "seo meaning", "seo expert", "seo course"}},
        {"Sort &by/Best &position", {"seo expert", "seo course", "seo meaning", "seo tools"}},
        {"Sort &by/&Ascending", {"seo tools", "seo meaning", "seo course", "seo expert"}},
        {"Sort &by/&Unsorted (as they came)", arrived},
    };
    for (const auto& c : cases) {
        choose(QString::fromLatin1(c.path));
        EXPECT_EQ(Column(page, kColKeyword), c.want) << c.path;
    }
    EXPECT_EQ(page.Model().SortColumn(), -1);

    page.List()->horizontalHeader()->setSectionHidden(kColSources, true);
    page.List()->horizontalHeader()->moveSection(kColQuery, 0);
    page.List()->selectRow(2);
    page.List()->selectionModel()->select(page.Proxy().index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    SetClipboardText("before");
    choose(QStringLiteral("Copy rows with &headings"));
    EXPECT_EQ(GetClipboardText(),
              "Query\tKeyword\tBest position\tChange\tGroup\tScore\tWiki views\tTrend\r\n"
              "seo\tseo tools\t1\t\tother\t1\t\t\r\n"
              "seo\tseo course\t3\t\tother\t0.3333\t\t\r\n");
    page.CopySelection(); // as it always was
    EXPECT_EQ(GetClipboardText(), "seo tools\r\nseo course\r\n");
}

// A double-click looks a keyword up at once; Back (the button, Alt+B or Alt+Left) returns to
// the lists before, also from a run still going, which stops.
TEST_F(LivePageTest, BackReturnsToTheListsBefore) {
    Reply("google", "seo", LiveFixture("google.json"));
    Reply("google", "seo meaning", "[\"seo meaning\",[\"seo meaning in hindi\"]]");
    Reply("google", "seo meaning in hindi", "[\"x\",[\"a\",\"b\"]]");
    CLivePage& page = Open();
    Choose(page, {"google"});
    auto* back = Ctl<QPushButton>(page, LiveNames::kBack);
    EXPECT_FALSE(back->isEnabled());
    ASSERT_TRUE(Go(page, "seo"));
    const std::string summary = page.SummaryText();
    emit page.List()->doubleClicked(page.Proxy().index(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning() && server.Requests().size() == 2; }));
    EXPECT_EQ(Column(page, kColKeyword), Strings{"seo meaning in hindi"});
    emit page.List()->doubleClicked(page.Proxy().index(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning() && server.Requests().size() == 3; }));
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"a", "b"}));
    EXPECT_TRUE(back->isEnabled());

    Activate();
    page.List()->setFocus();
    Press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Column(page, kColKeyword), Strings{"seo meaning in hindi"});
    EXPECT_EQ(Ctl<QComboBox>(page, LiveNames::kSeed)->currentText().toStdString(), "seo meaning");
    Press(Qt::Key_B, Qt::AltModifier); // a mnemonic clicks the button a moment later
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 4; }));
    EXPECT_EQ(Column(page, kColKeyword),
              (Strings{"seo tools", "seo meaning", "seo course", "seo expert"}));
    EXPECT_EQ(Ctl<QComboBox>(page, LiveNames::kSeed)->currentText().toStdString(), "seo");
    EXPECT_EQ(page.SummaryText(), summary);
    EXPECT_EQ(page.ProgressText(), "Done: 1 query.");
    EXPECT_FALSE(back->isEnabled());
    Press(Qt::Key_Left, Qt::AltModifier); // nothing before the first
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u);

    // From a run going: it stops, and the list before it is back.
    ServeGated({}, "", "[\"x\",[\"late\"]]");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("other");
    back->click(); // nothing to go back to yet: the list stays
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 4; }));
    EXPECT_EQ(page.Proxy().rowCount(), 0);
    back->click();
    EXPECT_FALSE(page.IsRunning());
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u);
    EXPECT_EQ(Ctl<QComboBox>(page, LiveNames::kSeed)->currentText().toStdString(), "seo");
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(Column(page, kColKeyword).size(), 4u);
}

// At the window's smallest the keyword column keeps room for a typical keyword.
TEST_F(LivePageTest, TheKeywordColumnStaysReadableAtTheSmallestWindow) {
    for (const char* key : kKeys)
        Reply(key, "*", LiveFixture(std::string(key) + ".json"));
    CLivePage& page = Open();
    ASSERT_TRUE(Go(page, "seo"));
    sheet->resize(1, 1);
    ProcessEvents();
    QHeaderView* header = page.List()->horizontalHeader();
    const int readable = page.List()->fontMetrics().averageCharWidth() * 20;
    ASSERT_TRUE(WaitUntil([&] { return sheet->width() == sheet->minimumSize().width(); }))
        << sheet->width();
    ProcessEvents();
    EXPECT_GE(header->sectionSize(kColKeyword), readable) << sheet->width();
    int total = 0;
    for (int c = 0; c < kLiveColumns; ++c) {
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c;
        total += header->sectionSize(c);
    }
    EXPECT_LE(total, page.List()->viewport()->width()); // no sideways scroll
}

namespace {

// The month before this one as the pageviews API stamps it ("YYYYMM0100").
std::string LastMonthStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    int y = tm.tm_year + 1900, m = tm.tm_mon; // 0-based: the month before
    if (m == 0) {
        m = 12;
        --y;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d0100", y, m);
    return buf;
}

} // namespace

// A finished run's list: each keyword's group, score and Wikipedia views, sortable by views,
// with the twelve months drawn beside; demand is told once in a line to a user who saw the
// services' notice before.
TEST_F(LivePageTest, AFinishedRunShowsGroupsScoresAndWikipediaViews) {
    std::string ini = folder.ReadFile("endpoints.ini");
    ini += "wikipedia_titles = " + server.BaseUrl() + "/wt?titles={titles}\n";
    ini += "wikipedia_pageviews = " + server.BaseUrl() + "/pv?a={article}&s={start}&e={end}\n";
    folder.WriteFile("endpoints.ini", ini);
    ReloadEndpoints();
    Profile().WriteProfileInt("Live", "Demand", 1);
    Reply("google", "*", R"(["seo",["seo tools","seo tools free","seo audit"]])");
    Reply("bing", "*", R"(["seo",["seo audit","seo tools"]])");
    Reply("wt", "*",
          R"({"query":{"normalized":[{"from":"seo audit","to":"Seo audit"}],)"
          R"("pages":{"1":{"ns":0,"title":"Seo audit"}}}})");
    Reply("pv", "*", R"({"items":[{"timestamp":")" + LastMonthStamp() + R"(","views":2500}]})");
    CLivePage& page = Open();
    Choose(page, {"google", "bing"});
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo tools free", "seo audit"}));
    EXPECT_EQ(Column(page, kColGroup), (Strings{"tools", "tools", "other"}));
    EXPECT_EQ(Column(page, kColScore), (Strings{"1.5", "0.5", "1.3333"}));
    EXPECT_EQ(Column(page, kColViews), (Strings{"", "", QLocale().toString(2500).toStdString()}));
    const QList<QVariant> months = page.Proxy().index(2, kColTrend).data(kLiveMonthsRole).toList();
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.back().toLongLong(), 2500);
    EXPECT_TRUE(months.front().isNull());
    EXPECT_EQ(page.Proxy().index(2, kColTrend).data(Qt::AccessibleTextRole).toString(),
              "2500 views last month");
    // Sorted by views, figures first whichever way.
    page.Proxy().sort(kColViews, Qt::DescendingOrder);
    EXPECT_EQ(Column(page, kColKeyword).front(), "seo audit");
    page.Proxy().sort(kColViews, Qt::AscendingOrder);
    EXPECT_EQ(Column(page, kColKeyword).front(), "seo audit");
    const std::string notice = LiveDemandNoticeLine();
    EXPECT_NE(page.Messages().find(notice), std::string::npos) << page.Messages();
    ASSERT_TRUE(Go(page, "seo"));
    const std::string messages = page.Messages();
    EXPECT_EQ(messages.find(notice), messages.rfind(notice)) << messages;
    EXPECT_TRUE(boxes.empty());
}

// A service that fails in the next run takes none of its keywords away; the summary says the
// comparison is partial. The workbook export writes both sheets.
TEST_F(LivePageTest, AFailedServiceMakesNoKeywordGoneAndTheWorkbookIsWritten) {
    Reply("google", "*", R"(["seo",["seo tools"]])");
    Reply("bing", "*", R"(["seo",["seo bing"]])");
    CLivePage& page = Open();
    Choose(page, {"google", "bing"});
    ASSERT_TRUE(Go(page, "seo"));
    Reply("bing", "*", "{not json");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    const std::string summary = page.SummaryText();
    EXPECT_EQ(summary.rfind("1 keywords, 0 new, 0 gone since ", 0), 0u) << summary;
    EXPECT_NE(summary.find("1 query was not answered in both runs"), std::string::npos) << summary;
    Ctl<QCheckBox>(page, LiveNames::kShowGone)->setChecked(true);
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools"}));

    const std::string path = folder.PathOf("out.xlsx");
    onFileDialog = [&](QFileDialog& fd) {
        fd.selectFile(QString::fromStdString(path));
        return static_cast<int>(QDialog::Accepted);
    };
    page.AskAndExportXlsx();
    EXPECT_EQ(folder.ReadFile("out.xlsx").substr(0, 2), "PK");
    EXPECT_NE(page.Messages().find("Saved 1 keywords to " + path), std::string::npos);
}

// Back shows a list with the note of its own comparison: a partial one stays said, and a
// later run's partial comparison is not said of a list compared in full.
TEST_F(LivePageTest, BackShowsTheNoteOfTheRunsItsListCompared) {
    Reply("google", "*", R"(["seo",["seo tools"]])");
    Reply("bing", "*", R"(["seo",["seo bing"]])");
    CLivePage& page = Open();
    Choose(page, {"google", "bing"});
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    ASSERT_TRUE(Go(page, "seo"));
    const std::string full = page.SummaryText(); // compared in full with the first
    const int64_t fullRun = page.ShownRunId();
    EXPECT_EQ(full.rfind("2 keywords, 0 new, 0 gone since ", 0), 0u) << full;
    EXPECT_EQ(full.find("not answered"), std::string::npos) << full;
    ASSERT_TRUE(Go(page, "ads"));
    Reply("bing", "*", "{not json");
    ASSERT_TRUE(Go(page, "ads"));
    const std::string note = "(compared on 1 queries; 1 query was not answered in both runs)";
    EXPECT_NE(page.SummaryText().find(note), std::string::npos) << page.SummaryText();
    page.GoBack();
    page.GoBack();
    EXPECT_EQ(Ctl<QComboBox>(page, LiveNames::kSeed)->currentText().toStdString(), "seo");
    EXPECT_EQ(page.SummaryText(), full);
    EXPECT_EQ(page.ShownRunId(), fullRun); // what Past runs compares the list with

    ASSERT_TRUE(Go(page, "ads")); // bing fails again
    const std::string partial = page.SummaryText();
    EXPECT_NE(partial.find(note), std::string::npos) << partial;
    Reply("bing", "*", R"(["seo",["seo bing"]])");
    ASSERT_TRUE(Go(page, "other")); // no run before it: no comparison
    EXPECT_EQ(page.SummaryText(), "2 keywords");
    page.GoBack();
    EXPECT_EQ(page.SummaryText(), partial);
}

// A run stopped before its end is compared on what both runs asked: the keywords of the query
// it never asked are not gone, and the summary says the comparison is partial. The same when
// the stopped run is opened again from Past runs, and compared from there.
TEST_F(LivePageTest, AStoppedRunCountsNoKeywordOfAQueryItNeverAskedAsGone) {
    Reply("google", "seo", R"(["seo",["seo tools","seo audit"]])");
    Reply("google", "ads", R"(["ads",["ads manager"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo\nads"));
    EXPECT_EQ(page.SummaryText(), "3 keywords");
    const int64_t first = page.ShownRunId();

    // "seo" is answered at once, with one keyword changed; "ads" never gets its answer.
    ServeGated({"seo"}, R"(["seo",["seo tools","seo news"]])", R"(["ads",["late"]])");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("seo\nads");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 4; })); // "ads" waits
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 2; }));
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_FALSE(page.IsRunning());
    const std::string note = "(compared on 1 queries; 1 query was not answered in both runs)";
    const std::string stopped = page.SummaryText();
    EXPECT_EQ(stopped.rfind("2 keywords, 1 new, 1 gone since ", 0), 0u) << stopped;
    EXPECT_NE(stopped.find(note), std::string::npos) << stopped;
    EXPECT_EQ(Column(page, kColNew), (Strings{"", "new"}));
    Ctl<QCheckBox>(page, LiveNames::kShowGone)->setChecked(true);
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo news", "seo audit"}));
    Ctl<QCheckBox>(page, LiveNames::kShowGone)->setChecked(false);
    const int64_t second = page.ShownRunId();
    ASSERT_NE(second, 0);
    ASSERT_NE(second, first);
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(page.SummaryText(), stopped);

    // Kept as stopped: read back from the file, it is compared alike.
    server.ClearLog();
    page.OpenPastRun(first);
    ASSERT_TRUE(WaitUntil([&] { return page.ShownRunId() == first; }));
    page.OpenPastRun(second);
    ASSERT_TRUE(WaitUntil([&] { return page.ShownRunId() == second; }));
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo news"}));
    EXPECT_EQ(page.SummaryText(), stopped);
    page.ComparePastRuns(first, second);
    ASSERT_TRUE(WaitUntil([&] {
        return page.Messages().find(": 1 new, 1 gone " + note) != std::string::npos;
    })) << page.Messages();
    EXPECT_TRUE(server.Requests().empty());
}

// Back to a stopped run's list shows it without the group and score of the list after it.
TEST_F(LivePageTest, BackToAStoppedListShowsNoFiguresOfAnotherList) {
    ServeGated({"ads"}, R"(["ads",["ads manager","ads tools"]])", R"(["x",["late"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    SetExpansion(page, "az");
    Ctl<QComboBox>(page, LiveNames::kSeed)->setEditText("ads");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Proxy().rowCount() == 2; }));
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_FALSE(page.IsRunning());
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(Column(page, kColGroup), (Strings{"", ""}));

    server.Fallback([this](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(["seo",["seo tools","seo tools free"]])", "application/json");
    });
    SetExpansion(page, "seed");
    ASSERT_TRUE(Go(page, "seo"));
    EXPECT_EQ(Column(page, kColGroup), (Strings{"tools", "tools"}));
    page.GoBack();
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"ads manager", "ads tools"}));
    EXPECT_EQ(Column(page, kColGroup), (Strings{"", ""}));
    EXPECT_EQ(Column(page, kColScore), (Strings{"", ""}));
    EXPECT_EQ(Column(page, kColViews), (Strings{"", ""}));
}

// Opening a past run keeps the list shown for Back, as a new run does; opening the run shown
// replaces nothing.
TEST_F(LivePageTest, OpeningAPastRunKeepsTheListShownForBack) {
    Reply("google", "*", R"(["seo",["seo tools","seo audit"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    const int64_t first = page.ShownRunId();
    Reply("google", "*", R"(["seo",["seo news"]])");
    ASSERT_TRUE(Go(page, "seo"));
    const int64_t second = page.ShownRunId();
    const std::string summary = page.SummaryText();
    ASSERT_NE(first, second);

    page.OpenPastRun(first);
    ASSERT_TRUE(WaitUntil([&] { return page.ShownRunId() == first; }));
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo audit"}));
    EXPECT_TRUE(Ctl<QPushButton>(page, LiveNames::kBack)->isEnabled());
    page.GoBack();
    EXPECT_EQ(page.ShownRunId(), second);
    EXPECT_EQ(Column(page, kColKeyword), Strings{"seo news"});
    EXPECT_EQ(page.SummaryText(), summary);

    page.OpenPastRun(second);
    ASSERT_TRUE(WaitUntil([&] { return AppWorkers().Running() == 0; }));
    ProcessEvents();
    EXPECT_EQ(page.ShownRunId(), second);
    page.GoBack(); // the first run's list, as its run left it
    EXPECT_EQ(page.ShownRunId(), first);
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo audit"}));
    EXPECT_FALSE(page.CanGoBack());
}

// A user of "lexoria --live" who opens the tab later still gets the tab's notice, with
// Wikipedia in it: the command line's line is its own, said once there.
TEST_F(LivePageTest, TheCommandLinesLineLeavesTheTabsNoticeDue) {
    std::string ini = folder.ReadFile("endpoints.ini");
    ini += "wikipedia_titles = " + server.BaseUrl() + "/wt?titles={titles}\n";
    ini += "wikipedia_pageviews = " + server.BaseUrl() + "/pv?a={article}&s={start}&e={end}\n";
    folder.WriteFile("endpoints.ini", ini);
    ReloadEndpoints();
    Profile().WriteProfileInt("Live", "Demand", 1);
    Profile().WriteProfileInt("Live", "Privacy Notice Shown", 0);
    Profile().WriteProfileString("Live", "Sources", "google");
    Reply("google", "*", R"(["seo",["seo tools"]])");
    EXPECT_EQ(LiveCommand({"seo", "--csv", folder.PathOf("cli.csv")}), 0);
    EXPECT_EQ(Profile().GetProfileInt("Live", "Command Line Notice Shown", 0), 1);

    CLivePage& page = Open();
    Choose(page, {"google"});
    answers.push_back(QMessageBox::Yes);
    ASSERT_TRUE(Go(page, "seo"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("sends your seed and its expansions to these services: Google"),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("Wikipedia (Wikimedia Foundation)"), std::string::npos) << boxes[0];
    ASSERT_TRUE(Go(page, "seo")); // once
    EXPECT_EQ(boxes.size(), 1u);
}

// Seeds pasted one per line are one run.
TEST_F(LivePageTest, SeveralSeedsOnePerLineAreOneRun) {
    Reply("google", "*", R"(["x",["a"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo\nads"));
    size_t google = 0;
    for (const CRecordedRequest& r : server.Requests())
        google += r.path == "/google";
    EXPECT_EQ(google, 2u);
    EXPECT_EQ(page.SummaryText(), "1 keywords");
}

// The q= of a request as it was sent.
std::string QueryOf(const CRecordedRequest& r) {
    const size_t q = r.target.find("?q=");
    return q == std::string::npos ? std::string()
                                  : r.target.substr(q + 3, r.target.find('&', q) - q - 3);
}

// A real paste into the seed box (Ctrl+V): several lines are several seeds, blank lines
// dropped, CRLF or LF alike; one line is inserted where the cursor is, as always.
TEST_F(LivePageTest, SeedsPastedOnePerLineArePlannedAsSeveralSeeds) {
    Reply("google", "*", R"(["x",["a"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    auto* seed = Ctl<QComboBox>(page, LiveNames::kSeed);
    QLineEdit* edit = seed->lineEdit();
    const auto paste = [&](const std::string& clip) {
        SetClipboardText(clip);
        Activate();
        edit->setFocus();
        ProcessEvents();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        ProcessEvents();
    };
    seed->setEditText(QString());
    paste("a\nb\r\nc\n\n");
    EXPECT_EQ(page.PlannedText(), "3 seeds: 3 queries planned");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    Strings queries;
    for (const CRecordedRequest& r : server.Requests())
        if (r.path == "/google")
            queries.push_back(QueryOf(r));
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (Strings{"a", "b", "c"}));
    EXPECT_EQ(Profile().GetProfileString("Live", "1", ""), "a\nb\nc"); // the history's entry

    // One line goes in at the cursor, the rest of the text kept.
    server.ClearLog();
    seed->setEditText(QStringLiteral("seo  free"));
    edit->setCursorPosition(4);
    paste("tools");
    EXPECT_EQ(seed->currentText().toStdString(), "seo tools free");
    EXPECT_EQ(page.PlannedText(), "1 queries planned");
    Ctl<QPushButton>(page, LiveNames::kGo)->click();
    ASSERT_TRUE(WaitUntil([&] { return !page.IsRunning(); }));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(QueryOf(server.Requests()[0]), "seo%20tools%20free");
}

// The list by group and as a map; past runs of the seed listed and opened from the history
// without asking anyone; two runs compared; the last run shown again at the next start.
TEST_F(LivePageTest, GroupsMapAndPastRunsWithoutTheNetwork) {
    Reply("google", "*", R"(["seo",["seo tools","seo tools free","seo audit"]])");
    CLivePage& page = Open();
    Choose(page, {"google"});
    ASSERT_TRUE(Go(page, "seo"));
    page.ShowView(1);
    QStandardItemModel& groups = page.GroupsModel();
    ASSERT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(groups.item(0)->text(), "tools (2)");
    EXPECT_EQ(groups.item(0)->rowCount(), 2);
    EXPECT_EQ(groups.item(0)->child(1)->text(), "seo tools free");
    EXPECT_EQ(groups.item(1)->text(), "other (1)");
    EXPECT_EQ(Ctl<QComboBox>(page, LiveNames::kView)->currentIndex(), 1);
    page.ShowView(2);
    EXPECT_EQ(page.MapView()->Layout().leavesShown, 3u);
    ASSERT_TRUE(page.SaveMap(folder.PathOf("map.svg")));
    EXPECT_NE(folder.ReadFile("map.svg").find("seo tools free"), std::string::npos);
    page.CopyMap();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    const int64_t first = page.ShownRunId();

    Reply("google", "*", R"(["seo",["seo tools","seo news"]])");
    Ctl<QCheckBox>(page, LiveNames::kRefresh)->setChecked(true);
    ASSERT_TRUE(Go(page, "seo"));
    const int64_t second = page.ShownRunId();
    ASSERT_NE(first, second);
    server.ClearLog();
    page.ListPastRuns();
    ASSERT_TRUE(WaitUntil([&] { return page.PastRuns().size() == 2; }));
    EXPECT_EQ(page.PastRuns()[0].id, second);
    EXPECT_EQ(page.PastRuns()[1].keywords, 3u);
    if (page.OpenMenu())
        page.OpenMenu()->close();
    page.OpenPastRun(first);
    ASSERT_TRUE(WaitUntil([&] { return page.ShownRunId() == first; }));
    EXPECT_EQ(Column(page, kColKeyword), (Strings{"seo tools", "seo tools free", "seo audit"}));
    EXPECT_EQ(page.SummaryText(), "3 keywords");
    page.ComparePastRuns(first, second);
    ASSERT_TRUE(WaitUntil([&] {
        return page.Messages().find(": 1 new, 2 gone") != std::string::npos;
    })) << page.Messages();
    EXPECT_TRUE(server.Requests().empty());

    // A new start shows the last run again, read from the file.
    sheet.reset();
    AppWorkers().StopAndJoinAll();
    CLivePage& again = Open();
    ASSERT_TRUE(WaitUntil([&] { return again.ShownRunId() == second; }));
    EXPECT_EQ(Column(again, kColKeyword), (Strings{"seo tools", "seo news"}));
    EXPECT_EQ(again.SummaryText().rfind("2 keywords, 1 new, 2 gone since ", 0), 0u)
        << again.SummaryText();
    EXPECT_TRUE(server.Requests().empty());
}
