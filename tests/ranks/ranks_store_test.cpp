// The lists database: import, snapshots, lookups, and every failure leaving the old lists.
#include "ranks/ranks_import.h"
#include "ranks/ranks_lookup.h"
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "support/sqlite_files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Serves a string as an import source, at most piece bytes a call, and returns 0 at the end. With
// 150000 bytes and a large enough buffer the calls give 65536, 65536, 18928 and then 0.
CByteSource SourceOf(const std::string& bytes, size_t piece = 64 * 1024) {
    // The position is shared so that copies of the returned function go on from the same place. It
    // also lets the lambda advance it without being mutable.
    auto pos = std::make_shared<size_t>(0);
    return [bytes, pos, piece](char* buf, size_t cap, std::string&) -> int64_t {
        const size_t n = std::min({cap, piece, bytes.size() - *pos});
        std::memcpy(buf, bytes.data() + *pos, n);
        *pos += n;
        return static_cast<int64_t>(n);
    };
}

// Imports a list from memory. keep is the number of snapshots of that list to hold afterwards, 2
// by default: the current one and the one that the change is reckoned from.
CImportResult ImportText(CRanksStore& store, EList list, const std::string& bytes,
                         const std::string& date, const std::string& listId = {}, int keep = 2) {
    return store.Import(list, {date, listId, static_cast<int64_t>(bytes.size())}, SourceOf(bytes),
                        keep);
}

// Gives each test an empty folder of its own. Stores are locals of the tests, so they are closed
// before the folder goes.
class RanksStore : public ::testing::Test {
protected:
    std::string DbPath() const { return m_folder.PathOf("ranks.sqlite"); }
    // Returns null when the open fails, after recording the reason, so a test that cannot go on
    // without a store has to check the pointer itself.
    std::unique_ptr<CRanksStore> OpenStore() {
        std::string error;
        auto store = CRanksStore::Open(DbPath(), error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // A Tranco list where blog.example.co.uk is absent and example.co.uk is rank 7.
    std::string Tranco(int rows, int exampleRank = 7) {
        return TrancoCsv(
            rows,
            {{exampleRank, "example.co.uk"}, {3, "xn--bcher-kva.example"}, {1, "google.com"}});
    }
    CTempProgramFolder m_folder;
};

TEST_F(RanksStore, ImportsAndLooksUp) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const CImportResult t = ImportText(*store, EList::Tranco, Tranco(2000), "2026-12-17", "Z2XKG");
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.snapshot.rows, 2000);
    EXPECT_EQ(t.snapshot.date, "2026-12-17");
    EXPECT_EQ(t.snapshot.listId, "Z2XKG");
    const CImportResult m = ImportText(
        *store, EList::Majestic, MajesticCsv(1500, {{4, "blog.example.co.uk"}}), "2026-12-18");
    ASSERT_TRUE(m.ok) << m.error;

    // One result per name in the order asked, also for names that are in no list. site1999.example
    // lies within the 2000 Tranco rows but past the 1500 Majestic ones, so it has one rank and not
    // the other.
    const std::vector<CDomainFigures> f =
        store->Lookup({"google.com", "blog.example.co.uk", "nowhere.example", "site1999.example"});
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].trancoRank, 1);
    EXPECT_FALSE(f[0].majesticRank);
    // Lookup matches names exactly. example.co.uk is in this list at rank 7, but a fallback to it
    // is left to LookupSites.
    EXPECT_FALSE(f[1].trancoRank);
    EXPECT_EQ(f[1].majesticRank, 4);
    EXPECT_EQ(f[1].refSubnets, 999996);
    EXPECT_EQ(f[1].refIps, 1999996);
    EXPECT_FALSE(f[2].trancoRank);
    EXPECT_FALSE(f[2].majesticRank);
    EXPECT_EQ(f[3].trancoRank, 1999);
    EXPECT_EQ(f[3].majesticRank, std::nullopt);
    // With a single snapshot there is no earlier list to compare with, which differs from having
    // one that lacks the domain.
    EXPECT_FALSE(f[3].trancoHasPrev);

    // The figures are in the file: a new connection (a new start) reads them.
    store.reset();
    store = OpenStore();
    ASSERT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Snapshots(EList::Majestic).at(0).rows, 1500);
    EXPECT_EQ(store->Lookup({"google.com"}).at(0).trancoRank, 1);
}

// The fallback is decided for each list separately, so one site can take its Tranco rank from the
// registrable domain and its Majestic rank from the host itself.
TEST_F(RanksStore, SitesFallBackToTheirRegistrableDomain) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(2000), "2026-12-17").ok);
    ASSERT_TRUE(ImportText(*store, EList::Majestic,
                           MajesticCsv(1500, {{4, "blog.example.co.uk"}, {9, "example.co.uk"}}),
                           "2026-12-18")
                    .ok);
    // A text that is no host name still gets its result, so the results line up with the input by
    // index.
    const std::vector<CSiteFigures> r =
        LookupSites(*store, {"https://blog.example.co.uk/feed",
                             "b\xC3\xBC"
                             "cher.example",
                             "www.nowhere.example", "not a site", "news.google.com"});
    ASSERT_EQ(r.size(), 5u);
    // Tranco holds only example.co.uk, Majestic the host itself.
    EXPECT_EQ(r[0].host, "blog.example.co.uk");
    // Majestic holds both names, with ranks 4 and 9, and the host's own entry must win. Tranco has
    // just the registrable domain, so that is where its rank 7 comes from.
    EXPECT_EQ(r[0].trancoDomain, "example.co.uk");
    EXPECT_EQ(r[0].figures.trancoRank, 7);
    EXPECT_EQ(r[0].majesticDomain, "blog.example.co.uk");
    EXPECT_EQ(r[0].figures.majesticRank, 4);
    // When the lists matched different names, the text gives the host first and then names the
    // list that fell back.
    EXPECT_EQ(DomainText(r[0]), "blog.example.co.uk; Tranco: example.co.uk (registrable domain)");
    // The pasted umlaut is turned into the ASCII form, which is how the list spells the name.
    EXPECT_EQ(r[1].host, "xn--bcher-kva.example");
    EXPECT_EQ(r[1].figures.trancoRank, 3);
    EXPECT_EQ(DomainText(r[1]), "xn--bcher-kva.example");
    EXPECT_EQ(r[2].host, "nowhere.example");
    EXPECT_TRUE(r[2].trancoDomain.empty());
    EXPECT_FALSE(r[2].figures.trancoRank);
    EXPECT_EQ(DomainText(r[2]), "nowhere.example");
    EXPECT_TRUE(r[3].host.empty());
    EXPECT_EQ(DomainText(r[3]), "(not a host name)");
    EXPECT_EQ(r[4].trancoDomain, "google.com");
    // Majestic has neither news.google.com nor google.com, so the text names the one domain that
    // was found and leaves the other list out.
    EXPECT_EQ(DomainText(r[4]), "google.com (registrable domain)");
}

// A name listed twice: the better rank, with the figures of its own row, whatever the order
// of the rows in the file.
TEST_F(RanksStore, ANameListedTwiceTakesItsBetterRankAndItsRow) {
    auto store = OpenStore();
    std::string tranco = TrancoCsv(2000, {{40, "twice.example"}});
    tranco += "12,twice.example\r\n";
    ASSERT_TRUE(ImportText(*store, EList::Tranco, tranco, "2026-12-17").ok);
    std::string majestic = MajesticCsv(1500, {{30, "twice.example"}});
    majestic += "8,8,twice.example,example,77,88,twice.example,example,8,8,77,88\n";
    const CImportResult m = ImportText(*store, EList::Majestic, majestic, "2026-12-18");
    ASSERT_TRUE(m.ok) << m.error;
    const CDomainFigures f = store->Lookup({"twice.example"}).at(0);
    EXPECT_EQ(f.trancoRank, 12);
    EXPECT_EQ(f.majesticRank, 8);
    EXPECT_EQ(f.refSubnets, 77);
    EXPECT_EQ(f.refIps, 88);
}

// A batch answers each site as a lookup of that site alone would, whatever its place among
// the others (a batch reads the names sorted and asks each name once).
TEST_F(RanksStore, ABatchAnswersEachSiteAsAloneInAnyOrder) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(2000), "2026-12-17").ok);
    ASSERT_TRUE(ImportText(*store, EList::Majestic,
                           MajesticCsv(1500, {{4, "blog.example.co.uk"}, {9, "www.zz.example"}}),
                           "2026-12-18")
                    .ok);
    const std::vector<std::string> sites{
        "zz.example",           "site5.example",   "https://www.site1200.example/x",
        "a.blog.example.co.uk", "nowhere.example", "blog.example.co.uk",
        "site5.example",        "www.zz.example",  "news.google.com",
        "site1999.example"};
    for (int turn = 0; turn < 2; ++turn) {
        std::vector<std::string> order = sites;
        if (turn == 1)
            std::reverse(order.begin(), order.end());
        const CRows<CSiteFigures> all = LookupSites(*store, order);
        ASSERT_EQ(all.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const CSiteFigures alone = LookupSites(*store, {order[i]}).at(0);
            SCOPED_TRACE(order[i]);
            for (int c = 0; c < kRanksColumns; ++c)
                EXPECT_EQ(FigureText(all[i], static_cast<ERanksColumn>(c)),
                          FigureText(alone, static_cast<ERanksColumn>(c)));
        }
        EXPECT_EQ(all[turn == 0 ? 1 : 8].figures.trancoRank, 5);
        EXPECT_EQ(all[turn == 0 ? 7 : 2].figures.majesticRank, 9);
        EXPECT_EQ(all[turn == 0 ? 0 : 9].figures.majesticRank, std::nullopt);
    }
}

// The change is the rank in the previous snapshot less the rank in the newest one, so a positive
// value means the site moved up.
TEST_F(RanksStore, ChangeColumnAcrossTwoSnapshots) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco,
                           TrancoCsv(1200, {{10, "up.example"},
                                            {20, "down.example"},
                                            {30, "same.example"},
                                            {40, "gone.example"}}),
                           "2026-12-16", "AAA")
                    .ok);
    EXPECT_EQ(ChangeText(store->Lookup({"up.example"})[0]), ""); // one list: no change column
    ASSERT_TRUE(ImportText(*store, EList::Tranco,
                           TrancoCsv(1200, {{4, "up.example"},
                                            {25, "down.example"},
                                            {30, "same.example"},
                                            {50, "new.example"}}),
                           "2026-12-17", "BBB")
                    .ok);
    const std::vector<CDomainFigures> f = store->Lookup(
        {"up.example", "down.example", "same.example", "new.example", "gone.example"});
    // From rank 10 to 4 gives 6, an upward arrow. The next one goes from 20 to 25 and gives -5,
    // where the text shows the amount without its sign.
    EXPECT_EQ(ChangeText(f[0]), "\u25B2 6");
    EXPECT_EQ(ChangeValue(f[0]), 6);
    EXPECT_EQ(ChangeText(f[1]), "\u25BC 5");
    EXPECT_EQ(ChangeValue(f[1]), -5);
    EXPECT_EQ(ChangeText(f[2]), "=");
    // Absent from the earlier list and present in the newest gives "new". The reverse case,
    // gone.example, has no current rank and gives an empty text.
    EXPECT_EQ(ChangeText(f[3]), "new");
    EXPECT_EQ(ChangeText(f[4]), "");
    EXPECT_FALSE(f[4].trancoRank);
}

TEST_F(RanksStore, KeepsTheNewestSnapshotsAndReplacesTheSameList) {
    auto store = OpenStore();
    // The date doubles as the list id, so the three imports count as three different lists. With
    // two kept, the third import drops the one of the 14th.
    for (const char* date : {"2026-12-14", "2026-12-15", "2026-12-16"})
        ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1000), date, date).ok);
    std::vector<CSnapshotInfo> s = store->Snapshots(EList::Tranco);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].date, "2026-12-16");
    EXPECT_EQ(s[1].date, "2026-12-15");
    // The same list fetched again takes its copy's place; the one before stays for the change.
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1000, 8), "2026-12-16", "2026-12-16").ok);
    // Still two snapshots, the 16th and the 15th. Had the repeated list been added as another one,
    // the 15th would have been pushed out.
    s = store->Snapshots(EList::Tranco);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].date, "2026-12-15");
    // The replaced copy has example.co.uk at 8 and the 15th has it at 7, so the site is one place
    // down.
    EXPECT_EQ(ChangeText(store->Lookup({"example.co.uk"})[0]), "\u25BC 1");
    // A larger number kept (the setting) keeps more; the dropped tables are gone.
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1000), "2026-12-17", "x", 3).ok);
    // The lists of the 17th, 16th and 15th. The next import passes 1 and so has to remove three
    // older ones at once, not just the oldest.
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 3u);
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1000), "2026-12-18", "y", 1).ok);
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_TRUE(store->Snapshots(EList::Majestic).empty());
}

// Whatever is wrong with the new data, a failed import must leave the snapshots of both lists as
// they were, and say what was wrong.
TEST_F(RanksStore, DamagedListsLeaveTheHeldOnes) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16").ok);
    ASSERT_TRUE(ImportText(*store, EList::Majestic, MajesticCsv(1500), "2026-12-16").ok);

    // A list with enough good rows that is spoilt in the middle, so it is refused for its bad
    // lines and not for being short.
    std::string garbage = Tranco(3000);
    for (int i = 0; i < 20; ++i)
        garbage.insert(garbage.size() / 2, "<html>not a list</html>\r\n");
    struct Case {
        EList list;
        std::string bytes;
        const char* says;
    };
    // The row limit lies between 999, refused here, and 1000, which other tests import. Empty
    // input is reported as too few rows, and a Tranco list offered as Majestic fails on its
    // missing header although it has 5000 rows.
    const Case cases[] = {
        {EList::Tranco, garbage, "20 lines do not parse"},
        {EList::Tranco, Tranco(999), "only 999 rows"},
        {EList::Tranco, "", "only 0 rows"},
        {EList::Majestic, TrancoCsv(5000), "no Majestic Million header"},
        {EList::Majestic, MajesticCsv(10), "only 10 rows"},
    };
    for (const Case& c : cases) {
        const CImportResult r = ImportText(*store, c.list, c.bytes, "2026-12-17");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    // A source that fails half-way.
    int calls = 0;
    const std::string good = Tranco(5000);
    const CImportResult r =
        store->Import(EList::Tranco, {"2026-12-17", "", 0},
                      [&](char* buf, size_t cap, std::string& error) -> int64_t {
                          // The first two calls deliver bytes 0 to 999 and 1000 to 1999; the third
                          // reports failure with -1 and a message. Rows have been read by then, so
                          // the import has something to take back.
                          if (++calls > 2) {
                              error = "the zip file is damaged (CRC error)";
                              return -1;
                          }
                          const size_t n = std::min(cap, size_t(1000));
                          std::memcpy(buf, good.data() + (calls - 1) * 1000, n);
                          return static_cast<int64_t>(n);
                      });
    EXPECT_FALSE(r.ok);
    // The source's own message is passed on unchanged, so the user reads the real cause.
    EXPECT_EQ(r.error, "the zip file is damaged (CRC error)");

    // Checked after all the failures together: one snapshot of each list, still with the old date
    // and row count.
    for (EList list : {EList::Tranco, EList::Majestic}) {
        const auto s = store->Snapshots(list);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].date, "2026-12-16");
        EXPECT_EQ(s[0].rows, 1500);
    }
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
}

// The stop flag is set from inside the source, which puts the cancel at a known place in the data
// without a second thread or a delay.
TEST_F(RanksStore, StopInTheMiddleLeavesTheOldSnapshot) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16").ok);
    std::atomic<bool> stop{false};
    // example.co.uk is at rank 9 in the new list and 7 in the held one, so the lookup at the end
    // would show a half-stored list.
    const std::string big = Tranco(20000, 9);
    size_t pos = 0;
    const CImportResult r = store->Import(
        EList::Tranco, {"2026-12-17", "", 0},
        [&](char* buf, size_t cap, std::string&) -> int64_t {
            if (pos > big.size() / 2)
                stop = true; // the user's Cancel, half-way through the rows
            // Data keeps coming after the flag is set, so the import has to end because it looked
            // at the flag, not because the input ran out.
            const size_t n = std::min({cap, size_t(4096), big.size() - pos});
            std::memcpy(buf, big.data() + pos, n);
            pos += n;
            return static_cast<int64_t>(n);
        },
        2, &stop);
    EXPECT_FALSE(r.ok);
    // stopped lets a caller tell a cancel from a real failure, since ok is false for both.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.error, "cancelled");
    ASSERT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
}

// A writer dropped while its rows are still on their way to the database (an update that
// ends half-way): nothing of them stays, and the next import finds the database free.
TEST_F(RanksStore, WriterDroppedWithRowsInFlightLeavesTheHeldList) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16").ok);
    {
        CSnapshotWriter writer(*store, EList::Tranco, {"2026-12-17", "", 0});
        const std::string big = Tranco(200000, 9);
        for (size_t at = 0; at < big.size() / 2; at += 65536)
            ASSERT_TRUE(writer.Feed(std::string_view(big).substr(at, 65536))) << writer.Error();
        EXPECT_GT(writer.Rows(), 50000);
    }
    ASSERT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
    const CImportResult again = ImportText(*store, EList::Tranco, Tranco(3000, 5), "2026-12-17");
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 5);
}

TEST_F(RanksStore, FullDiskSaysSoAndKeepsTheLists) {
    auto store = OpenStore();
    ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16").ok);
    // Files may grow no further: every write past the limit fails, as on a full disk.
    struct stat st {};
    ASSERT_EQ(stat(DbPath().c_str(), &st), 0);
    // Writing past the limit raises SIGXFSZ, which by default kills the process. With the signal
    // ignored the write fails with an error instead, so this must come before the limit is
    // lowered.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit low = saved;
    // Room for 16 KB beyond the present file, far less than 50000 rows need. The soft limit alone
    // is lowered: an unprivileged process could not raise the hard one again.
    low.rlim_cur = static_cast<rlim_t>(st.st_size) + 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const CImportResult r = ImportText(*store, EList::Tranco, Tranco(50000), "2026-12-17");
    // The limit holds for the whole process, so it is lifted right after the import, before the
    // checks and the second import write anything.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_FALSE(r.ok);
    // Either wording will do, as the failed write can be reported in two ways.
    EXPECT_TRUE(r.error.find("disk is full") != std::string::npos ||
                r.error.find("is it full?") != std::string::npos)
        << r.error;
    ASSERT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
    // And once there is room again, the update goes through.
    EXPECT_TRUE(ImportText(*store, EList::Tranco, Tranco(5000), "2026-12-17").ok);
}

TEST_F(RanksStore, ReadOnlyFolderKeepsTheListsUsable) {
    {
        // The store is closed at the end of this block, so that its files are settled while the
        // folder can still be written.
        auto store = OpenStore();
        ASSERT_TRUE(ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16").ok);
    }
    // Permission bits do not bind a process with CAP_DAC_OVERRIDE, as root usually has, so in such
    // a run the chmod alone would not make the folder read-only.
    CNoDacOverride asUser;
    // The mode of the folder decides whether files can be created or removed in it. The database
    // file keeps its own mode and stays readable.
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
    {
        std::string error;
        auto store = CRanksStore::Open(DbPath(), error);
        ASSERT_TRUE(store) << error;
        // Opening succeeds without write access and the store says so. Lookups go on working, and
        // an import is refused with a message.
        EXPECT_TRUE(store->ReadOnly());
        EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
        const CImportResult r = ImportText(*store, EList::Tranco, Tranco(2000), "2026-12-17");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("cannot be written"), std::string::npos) << r.error;
        // Nothing was left in the folder.
        EXPECT_FALSE(m_folder.Exists("ranks.sqlite-wal"));
        // Nothing held and nothing can be made: said so.
        auto none = CRanksStore::Open(m_folder.PathOf("other.sqlite"), error);
        // The same folder without a database in it: there is nothing to read and nothing can be
        // created, so the open itself fails.
        EXPECT_FALSE(none);
        EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    }
    // Files cannot be deleted from a folder that is not writable, so the mode is put back before
    // the fixture cleans up.
    chmod(m_folder.Folder().c_str(), 0755);
}

TEST_F(RanksStore, RefusesFilesThatAreNotItsDatabase) {
    std::string error;
    // Of a plausible size but with no database header, so it has to be recognised by its content.
    WriteAll(DbPath(), std::string(8192, 'x'));
    EXPECT_FALSE(CRanksStore::Open(DbPath(), error));
    EXPECT_NE(error.find("ranks.sqlite is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("remove it to fetch the lists anew"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(DbPath()), std::string(8192, 'x')); // reported, never overwritten

    ASSERT_EQ(unlink(DbPath().c_str()), 0);
    // A plain open of a FIFO for reading waits until a writer comes, so the kind of file has to be
    // found out without such an open, or the test would hang here.
    ASSERT_EQ(mkfifo(DbPath().c_str(), 0600), 0);
    EXPECT_FALSE(CRanksStore::Open(DbPath(), error)); // and it did not block
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(RanksStore, ImportsDownloadedFiles) {
    auto store = OpenStore();
    WriteAll(m_folder.PathOf("tranco.zip"), ZipOf({{"top-1m.csv", Tranco(3000)}}));
    int64_t seen = 0;
    // The fields after the path say whether the file is a zip, then give the date and list id, the
    // snapshots to keep and a limit on the unpacked size. The 0 here does not mean that nothing
    // may be unpacked, as this list goes through.
    CImportRequest zipped{
        EList::Tranco, m_folder.PathOf("tranco.zip"), true, {"2026-12-18", "", 0}, 2, 0};
    const CImportResult t = ImportListFile(*store, zipped, nullptr, [&](int64_t n) { seen = n; });
    ASSERT_TRUE(t.ok) << t.error;
    // The callback gets a running count of rows, so the last value equals the size of the list.
    EXPECT_EQ(seen, 3000);
    WriteAll(m_folder.PathOf("majestic.csv"), MajesticCsv(2000));
    const CImportResult m = ImportListFile(
        *store,
        {EList::Majestic, m_folder.PathOf("majestic.csv"), false, {"2026-12-18", "", 0}, 2, 0});
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.snapshot.rows, 2000);

    // A zip bomb and a zip with two lists are refused; the lists held stay.
    WriteAll(m_folder.PathOf("bomb.zip"), ZipOf({{"top-1m.csv", std::string(3 << 20, '1')}}));
    // The limit is 1 << 20, or 1048576 bytes, while the entry unpacks to three times that. The
    // message names the limit, so this is not mistaken for a list that fails to parse.
    CImportRequest bomb{EList::Tranco, m_folder.PathOf("bomb.zip"), true, {"2026-12-19", "", 0}, 2,
                        1 << 20};
    EXPECT_NE(ImportListFile(*store, bomb).error.find("more than 1 MB"), std::string::npos);
    WriteAll(m_folder.PathOf("two.zip"), ZipOf({{"a.csv", Tranco(2000)}, {"b.csv", Tranco(2000)}}));
    // Both entries are good lists by themselves. The import refuses to choose between them and
    // reports how many it found.
    CImportRequest two{
        EList::Tranco, m_folder.PathOf("two.zip"), true, {"2026-12-19", "", 0}, 2, 0};
    EXPECT_NE(ImportListFile(*store, two).error.find("2 CSV files"), std::string::npos);
    EXPECT_EQ(store->Snapshots(EList::Tranco).size(), 1u);
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
}

TEST_F(RanksStore, TwoFirstOpensAtOnceBothSucceed) {
    // The page and an update may both be first to open the database.
    for (int round = 0; round < 20; ++round) {
        // A new file name in each round, since only the first open has to create the database.
        // Twenty rounds give the two threads more chances to collide.
        const std::string path = m_folder.PathOf("race" + std::to_string(round) + ".sqlite");
        std::string errors[2];
        bool ok[2] = {false, false};
        // The store returned is a temporary and is closed at once, so one thread may be closing
        // the database while the other still opens it. Each thread writes its own elements, and
        // they are read after both joins.
        std::thread a([&] { ok[0] = CRanksStore::Open(path, errors[0]) != nullptr; });
        std::thread b([&] { ok[1] = CRanksStore::Open(path, errors[1]) != nullptr; });
        a.join();
        b.join();
        EXPECT_TRUE(ok[0] && ok[1]) << errors[0] << " / " << errors[1];
    }
}

// The three date forms that HTTP allows. The second has a two-digit year, 26 for 2026, and the
// third pads the day with a space, which must come out as 08.
TEST(RanksDates, FromHttpDates) {
    EXPECT_EQ(DateOfHttpDate("Fri, 18 Dec 2026 07:00:00 GMT"), "2026-12-18");
    EXPECT_EQ(DateOfHttpDate("Friday, 18-Dec-26 07:00:00 GMT"), "2026-12-18");
    EXPECT_EQ(DateOfHttpDate("Fri Dec  8 07:00:00 2026"), "2026-12-08");
    // What cannot be read gives an empty string, not a guess; an unknown month is enough for that,
    // even when the rest is well formed.
    EXPECT_EQ(DateOfHttpDate(""), "");
    EXPECT_EQ(DateOfHttpDate("yesterday"), "");
    EXPECT_EQ(DateOfHttpDate("Fri, 18 Foo 2026 07:00:00 GMT"), "");
    // Today's value cannot be fixed in a test, so its length is checked: YYYY-MM-DD has 10
    // characters.
    EXPECT_EQ(TodayUtc().size(), 10u);
}

// Rows of the right version with NULLs where a date, an id and a time belong: read, they are
// said to be damaged; never read through.
TEST_F(RanksStore, SnapshotRowsWithNullsAreReportedNotRead) {
    RunSqlOn(DbPath(), "CREATE TABLE snapshots(id INTEGER PRIMARY KEY, list TEXT, list_date "
                       "TEXT, list_id TEXT, imported_at TEXT, row_count INTEGER, "
                       "source_bytes INTEGER);"
                       "INSERT INTO snapshots(list) VALUES('tranco');"
                       "INSERT INTO snapshots(list) VALUES('majestic');"
                       "PRAGMA user_version=1;");
    auto store = OpenStore();
    ASSERT_TRUE(store);
    for (EList list : {EList::Tranco, EList::Majestic}) {
        const CRows<CSnapshotInfo> held = store->Snapshots(list);
        EXPECT_TRUE(held.empty());
        EXPECT_NE(held.error.find("ranks.sqlite is damaged"), std::string::npos) << held.error;
        EXPECT_NE(held.error.find("remove it to fetch the lists anew"), std::string::npos);
    }
    const CRows<CDomainFigures> f = store->Lookup({"example.co.uk"});
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FALSE(f[0].trancoRank);
    EXPECT_NE(f.error.find("damaged"), std::string::npos) << f.error;
    EXPECT_NE(LookupSites(*store, {"example.co.uk"}).error.find("damaged"), std::string::npos);
    // The import reads the rows held to drop the old ones: it stops and keeps the file as it was.
    const CImportResult r = ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-17");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("ranks.sqlite is damaged"), std::string::npos) << r.error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT count(*) FROM sqlite_schema WHERE name NOT IN "
                                 "('snapshots', 'history')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0); // no list table was left behind
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A list's table gone from under its snapshot row is a damaged file, not "not in list".
TEST_F(RanksStore, MissingSnapshotTableIsAnErrorNotAnAbsentSite) {
    auto store = OpenStore();
    const CImportResult t = ImportText(*store, EList::Tranco, Tranco(1500), "2026-12-16");
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_TRUE(store->Lookup({"example.co.uk"}).error.empty());
    RunSqlOn(DbPath(), "DROP TABLE tranco_" + std::to_string(t.snapshot.id));
    const CRows<CDomainFigures> f = store->Lookup({"example.co.uk"});
    EXPECT_FALSE(f.at(0).trancoRank);
    EXPECT_NE(f.error.find("ranks.sqlite is damaged"), std::string::npos) << f.error;
    EXPECT_NE(f.error.find("no such table"), std::string::npos) << f.error;
    const CRows<CSiteFigures> sites = LookupSites(*store, {"blog.example.co.uk"});
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites.error, f.error);
}

// Another program's file, or one of the right version without the lists' tables, is refused
// with one clear line before anything in it changes.
TEST_F(RanksStore, ForeignFilesAreRefusedAndLeftAsTheyWere) {
    const char* const cases[] = {
        "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Ada');",
        "CREATE TABLE other(x); PRAGMA user_version=1;",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        ::unlink(DbPath().c_str());
        RunSqlOn(DbPath(), sql);
        const std::string before = ReadAll(DbPath());
        std::string error;
        EXPECT_FALSE(CRanksStore::Open(DbPath(), error));
        EXPECT_EQ(error, "ranks.sqlite is not a database of top-site lists; it is left as it is");
        EXPECT_EQ(ReadAll(DbPath()), before);
        EXPECT_EQ(FolderNames(m_folder.Folder()), std::vector<std::string>{"ranks.sqlite"});
    }
}

TEST_F(RanksStore, DanglingLinkIsSaidToBeOne) {
    const std::string target = m_folder.PathOf("gone/ranks.sqlite");
    ASSERT_EQ(symlink(target.c_str(), DbPath().c_str()), 0);
    std::string error;
    EXPECT_FALSE(CRanksStore::Open(DbPath(), error));
    EXPECT_EQ(error, "ranks.sqlite is a symbolic link to " + target + ", which does not exist");
    // Even where the link points into a folder that exists, nothing is made there.
    ASSERT_EQ(mkdir(m_folder.PathOf("gone").c_str(), 0755), 0);
    EXPECT_FALSE(CRanksStore::Open(DbPath(), error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(m_folder.Exists("gone/ranks.sqlite"));
}

// A file of the first version (no history, no count of skipped rows) in a folder that cannot be
// written cannot be migrated: its lists are still read as they are, and nothing is changed.
TEST_F(RanksStore, FirstVersionFileInAReadOnlyFolderIsReadAsItIs) {
    RunSqlOn(DbPath(),
             "CREATE TABLE snapshots(id INTEGER PRIMARY KEY, list TEXT NOT NULL, list_date "
             "TEXT NOT NULL, list_id TEXT NOT NULL DEFAULT '', imported_at TEXT NOT NULL, "
             "row_count INTEGER NOT NULL, source_bytes INTEGER NOT NULL DEFAULT 0);"
             "CREATE INDEX snapshots_list ON snapshots(list, id);"
             "INSERT INTO snapshots VALUES(1, 'tranco', '2026-11-02', 'X5Q4', "
             "'2026-11-02T08:00:00Z', 2, 40);"
             "CREATE TABLE tranco_1(rank INTEGER NOT NULL, domain TEXT NOT NULL);"
             "INSERT INTO tranco_1 VALUES(1, 'google.com'), (7, 'example.co.uk');"
             "CREATE INDEX tranco_1_domain ON tranco_1(domain);"
             "PRAGMA journal_mode=WAL; PRAGMA user_version=1;");
    const std::string before = ReadAll(DbPath());
    CNoDacOverride asUser;
    ASSERT_EQ(chmod(m_folder.Folder().c_str(), 0555), 0);
    {
        std::string error;
        auto store = CRanksStore::Open(DbPath(), error);
        ASSERT_TRUE(store) << error;
        EXPECT_TRUE(store->ReadOnly());
        const CRows<CSnapshotInfo> held = store->Snapshots(EList::Tranco);
        ASSERT_EQ(held.size(), 1u) << held.error;
        EXPECT_EQ(held[0].date, "2026-11-02");
        EXPECT_EQ(held[0].skipped, 0);
        const CRows<CSiteFigures> f = LookupSites(*store, {"www.example.co.uk", "google.com"});
        ASSERT_EQ(f.size(), 2u);
        EXPECT_TRUE(f.error.empty()) << f.error;
        EXPECT_EQ(f[0].figures.trancoRank, 7);
        EXPECT_EQ(f[1].figures.trancoRank, 1);
        const CRows<CHistorySeries> history = SiteHistory(*store, "example.co.uk");
        EXPECT_TRUE(history.empty());
        EXPECT_TRUE(history.error.empty()) << history.error;
    }
    chmod(m_folder.Folder().c_str(), 0755);
    EXPECT_EQ(ReadAll(DbPath()), before);
    EXPECT_EQ(FolderNames(m_folder.Folder()), std::vector<std::string>{"ranks.sqlite"});
    // Writable again, it is brought up to date and keeps its list.
    auto store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->ReadOnly());
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 7);
}

TEST(RanksDates, StrictHttpDates) {
    struct Case {
        const char* header;
        const char* date; // "" for none
    };
    const Case cases[] = {
        // The three forms HTTP allows.
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06"},
        {"Sun Nov  6 08:49:37 1994", "1994-11-06"},
        {"Sun Nov 16 08:49:37 1994", "1994-11-16"},
        {"  Thu, 29 Feb 2024 23:59:60 GMT ", "2024-02-29"}, // a leap day, a leap second
        {"Tue, 29 Feb 2000 00:00:00 GMT", "2000-02-29"},
        {"Wed, 31 Dec 2025 12:00:00 GMT", "2025-12-31"},
        // Days the month does not have.
        {"Sat, 31 Feb 2026 07:00:00 GMT", ""},
        {"Sun, 29 Feb 2026 07:00:00 GMT", ""},
        {"Thu, 29 Feb 1900 07:00:00 GMT", ""},
        {"Thu, 31 Apr 2026 07:00:00 GMT", ""},
        {"Thu, 00 Jan 2026 07:00:00 GMT", ""},
        {"Thursday, 31-Jun-26 07:00:00 GMT", ""},
        {"Wed Feb 30 07:00:00 2026", ""},
        // Times that cannot be.
        {"Fri, 18 Dec 2026 24:00:00 GMT", ""},
        {"Fri, 18 Dec 2026 07:60:00 GMT", ""},
        {"Fri, 18 Dec 2026 07:00:61 GMT", ""},
        {"Fri, 18 Dec 2026 7:00:00 GMT", ""},
        // Two dates, text around, other forms and zones.
        {"Fri, 18 Dec 2026 07:00:00 GMT, Sat, 19 Dec 2026 07:00:00 GMT", ""},
        {"Fri, 18 Dec 2026 07:00:00 GMT Sat Dec 19 07:00:00 2026", ""},
        {"Fri, 18 Dec 2026 07:00:00 GMT junk", ""},
        {"Fri, 18 Dec 2026 07:00:00 +0000", ""},
        {"Fri, 18 Dec 2026 07:00:00 gmt", ""},
        {"Fri, 18 dec 2026 07:00:00 GMT", ""},
        {"Fri, 8 Dec 2026 07:00:00 GMT", ""},
        {"Fri, 18 Dec 26 07:00:00 GMT", ""},
        {"Friday, 18 Dec 2026 07:00:00 GMT", ""},
        {"Fri, 18-Dec-26 07:00:00 GMT", ""},
        {"2026-12-18", ""},
        {"Fri Dec  8 07:00:00 2026 GMT", ""},
        {"Thu, 01 Jan 1969 00:00:00 GMT", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateOfHttpDate(c.header), c.date) << c.header;
}

} // namespace
