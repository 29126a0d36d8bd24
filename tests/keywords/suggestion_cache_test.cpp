/*
 * Tests the cache of suggestions per seed and the history of seeds kept in the settings. A cache
 * must be given its size by Initialise before it does anything; Load then fills its slots from an
 * archive file, Store and Lookup work on them, and Save writes the bytes that Serialize gives.
 * What Load found also governs Save: a refused file is not replaced, and an unchanged cache is not
 * written. The history tests run over a map in place of the settings store, with one at the end
 * over the real store. Files live in a temporary program folder made by each test that needs one.
 */
#include "keywords/suggestion_cache.h"

#include "common/archive.h"
#include "keyword_test_data.h"
#include "platform/settings_store.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;

std::string Seed(int i) {
    return "seed " + std::to_string(i);
}

// An archive of n entries, entry i = (Seed(i), one row "w<i>", "<i>").
std::string CacheFileOf(int n) {
    // The layout is a 16-bit number of entries, then for each entry a 16-bit number of rows, the
    // seed, and a word and a count per row. n has to fit 16 bits: with 65537 the file would
    // announce 1 entry and hold far more.
    CArchiveWriter w;
    w.WriteU16(static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i) {
        w.WriteU16(1);
        w.WriteString(Seed(i));
        w.WriteString("w" + std::to_string(i));
        w.WriteString(std::to_string(i));
    }
    return w.TakeBytes();
}

TEST(SuggestionCache, NeverInitialisedDoesNothing) {
    CTempProgramFolder env;
    env.WriteFile("Lycos.sfk", "old bytes");
    CSuggestionCache cache;
    EXPECT_FALSE(cache.IsLoaded());
    // The value -1 tells a cache that was never initialised from an empty one, which has 0.
    EXPECT_EQ(cache.Count(), -1);
    cache.Store("x", {"w"}, {"-"});
    Strings words, counts;
    EXPECT_FALSE(cache.Lookup("x", words, counts));
    EXPECT_EQ(cache.Load(env.PathOf("Lycos.sfk")), CacheLoadStatus::NotReady);
    // Saving must fail here: writing the empty table would wipe out a file that was never read.
    EXPECT_FALSE(cache.Save(env.PathOf("Lycos.sfk")));
    EXPECT_EQ(env.ReadFile("Lycos.sfk"), "old bytes");
}

TEST(SuggestionCache, SmallCacheIsByteExact) {
    CTempProgramFolder env;
    CSuggestionCache cache;
    cache.Initialise(20);
    // The two word lengths lie on either side of a change in the string prefix. One byte holds
    // lengths up to 254; 0xff announces a two-byte length, so 255 already needs the longer form.
    cache.Store("digital camera", {std::string(254, 'a'), std::string(255, 'b')}, {"183274", "-"});
    cache.Store("Zoom", {}, {});
    const std::string expected = KeywordFixture("small_cache.sfk");
    // KeywordFixture gives an empty string for a missing file, so this stops the test with a clear
    // cause before the bytes are compared.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(cache.Serialize(), expected);
    ASSERT_TRUE(cache.Save(env.PathOf("Overture UK.sfk")));
    EXPECT_EQ(env.ReadFile("Overture UK.sfk"), expected);

    // And the same file reads back to the same slots.
    CSuggestionCache again;
    again.Initialise(20);
    ASSERT_EQ(again.Load(env.PathOf("Overture UK.sfk")), CacheLoadStatus::Loaded);
    EXPECT_EQ(again.Count(), 2);
    // A slot is a flat list: the seed, then word and count in turn. An entry stored without rows
    // is therefore a list of one.
    EXPECT_EQ(again.Slot(0), (Strings{"digital camera", std::string(254, 'a'), "183274",
                                      std::string(255, 'b'), "-"}));
    EXPECT_EQ(again.Slot(1), Strings{"Zoom"});
    EXPECT_EQ(again.Serialize(), expected);
}

TEST(SuggestionCache, LookupIgnoresCaseAndNeedsARow) {
    CSuggestionCache cache;
    cache.Initialise(20);
    cache.Store("Digital Camera", {"one", "two"}, {"1", "-"});
    // The literal is split because a hex escape takes every hex digit that follows, and the c of
    // "cole" is one. The same holds for the capital C in the lookup. The two spellings differ in
    // the second byte of the accented letter, so folding has to go beyond ASCII.
    cache.Store("\xC3\x89"
                "cole",
                {"school"}, {"9"}); // "École"
    cache.Store("empty", {}, {});

    // Filled beforehand to show that a hit replaces the lists and does not append to them.
    Strings words{"stale"}, counts{"stale"};
    ASSERT_TRUE(cache.Lookup("dIGITAL cAMERA", words, counts));
    EXPECT_EQ(words, (Strings{"one", "two"}));
    EXPECT_EQ(counts, (Strings{"1", "-"}));
    ASSERT_TRUE(cache.Lookup("\xC3\xA9"
                             "COLE",
                             words, counts)); // "éCOLE"
    EXPECT_EQ(words, Strings{"school"});

    // A seed-only slot is no hit, and a miss leaves the lists alone.
    EXPECT_FALSE(cache.Lookup("empty", words, counts));
    EXPECT_FALSE(cache.Lookup("digital camera ", words, counts)); // no trimming here
    // Still the result of the hit before the two misses.
    EXPECT_EQ(words, Strings{"school"});

    // Storing under another letter case overwrites the slot in place.
    cache.Store("DIGITAL camera", {"three"}, {"3"});
    // The count stays at 3 since no slot was added; slot 0 takes over the new spelling along with
    // the new rows.
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.Slot(0), (Strings{"DIGITAL camera", "three", "3"}));
}

TEST(SuggestionCache, LookupCutsLongFields) {
    CTempProgramFolder env;
    // Built with the archive writer, so the long fields get into the cache through Load and not
    // through Store.
    CArchiveWriter w;
    w.WriteU16(1);
    w.WriteU16(1);
    w.WriteString("long");
    w.WriteString(std::string(300, 'w'));
    w.WriteString(std::string(255, 'c'));
    env.WriteFile("Teoma.sfk", w.Bytes());
    CSuggestionCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.Load(env.PathOf("Teoma.sfk")), CacheLoadStatus::Loaded);
    Strings words, counts;
    ASSERT_TRUE(cache.Lookup("LONG", words, counts));
    // The word is cut from 300 to 254 bytes, while a count of 255 passes whole: the limits of the
    // two fields differ.
    EXPECT_EQ(words, Strings{std::string(254, 'w')});
    EXPECT_EQ(counts, Strings{std::string(255, 'c')});
}

TEST(SuggestionCache, FullCacheOverwritesFromTheFirstSlot) {
    CSuggestionCache cache;
    cache.Initialise(20);
    // Seeds 1 to 20 fill slots 0 to 19, then 21 to 25 replace slots 0 to 4. Slot 5 still holds
    // seed 6 and is the next to be overwritten, which is what the replacement index says.
    for (int i = 1; i <= 25; ++i)
        cache.Store(Seed(i), {"w"}, {"1"});
    EXPECT_EQ(cache.Count(), 20);
    EXPECT_EQ(cache.Slot(0)[0], Seed(21));
    EXPECT_EQ(cache.Slot(1)[0], Seed(22));
    EXPECT_EQ(cache.Slot(4)[0], Seed(25));
    EXPECT_EQ(cache.Slot(5)[0], Seed(6));
    EXPECT_EQ(cache.ReplacementIndex(), 5);

    // A seed looked up again keeps its slot and does not move the index.
    cache.Store("SEED 10", {"new"}, {"2"});
    // Seed 10 was the tenth stored, hence slot 9. Replacing it in place must not use up a turn of
    // the index, or slot 5 would be skipped by the next new seed.
    EXPECT_EQ(cache.Slot(9)[0], "SEED 10");
    EXPECT_EQ(cache.ReplacementIndex(), 5);
}

TEST(SuggestionCache, LoadCutsToTheHistorySizeAndSavesThatMany) {
    CTempProgramFolder env;
    env.WriteFile("Lycos.sfk", CacheFileOf(30));
    CSuggestionCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.Load(env.PathOf("Lycos.sfk")), CacheLoadStatus::Loaded);
    // The first 20 entries of the file are kept and the other 10 dropped. The save then makes that
    // loss permanent in the file.
    EXPECT_EQ(cache.Count(), 20);
    EXPECT_EQ(cache.Slot(19)[0], Seed(19));
    ASSERT_TRUE(cache.Save(env.PathOf("Lycos.sfk")));
    EXPECT_EQ(env.ReadFile("Lycos.sfk"), CacheFileOf(20));
}

TEST(SuggestionCache, DamagedFileIsReportedOnceAndDeletedAlone) {
    // Each case ends before the data it promises: no bytes at all, half of the 16-bit entry count,
    // too few entries, and a last string that is one byte short.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"one byte", std::string(1, '\x01')},
        {"fewer entries than announced", KeywordFixture("truncated_cache.sfk")},
        {"string cut", CacheFileOf(3).substr(0, CacheFileOf(3).size() - 1)},
    };
    for (const auto& c : cases) {
        CTempProgramFolder env;
        env.WriteFile("Overture.sfk", c.bytes);
        env.WriteFile("Lycos.sfk", CacheFileOf(2));
        CSuggestionCache cache;
        cache.Initialise(20);
        Strings messages;
        EXPECT_EQ(cache.Load(env.PathOf("Overture.sfk"),
                             [&](const std::string& m) { messages.push_back(m); }),
                  CacheLoadStatus::Damaged)
            << c.what;
        // One message although the load may have read several good entries first. The text is
        // compared whole, so any change of wording has to be made here too.
        EXPECT_EQ(messages, Strings{"An attempt was made to access an unnamed file past its end."})
            << c.what;
        // Entries read before the damage are not kept: the string-cut file holds two whole ones,
        // yet the count is 0.
        EXPECT_EQ(cache.Count(), 0) << c.what;
        // The damaged file is removed, and the cache file of another source beside it stays byte
        // for byte.
        EXPECT_FALSE(env.Exists("Overture.sfk")) << c.what;
        EXPECT_EQ(env.ReadFile("Lycos.sfk"), CacheFileOf(2)) << c.what;

        // The cache works on after the damage.
        cache.Store("after", {"w"}, {"1"});
        EXPECT_EQ(cache.Count(), 1);
    }
}

TEST(SuggestionCache, MissingFileLeavesTheCacheEmpty) {
    CTempProgramFolder env;
    CSuggestionCache cache;
    cache.Initialise(20);
    // A missing file is no damage: it has its own status, and the load does not create the file.
    EXPECT_EQ(cache.Load(env.PathOf("Teoma.sfk")), CacheLoadStatus::NoFile);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(env.Exists("Teoma.sfk"));
}

TEST(SuggestionCache, WipeKeepsOnlyLaterEntries) {
    CSuggestionCache cache;
    cache.Initialise(20);
    cache.Store("a", {"w"}, {"1"});
    cache.Store("b", {"w"}, {"1"});
    cache.Wipe();
    EXPECT_EQ(cache.Count(), 0);
    Strings words, counts;
    EXPECT_FALSE(cache.Lookup("a", words, counts));
    cache.Store("c", {"w"}, {"1"});
    // Comparing with a cache that never held a and b shows that the wipe leaves no trace of them
    // in the saved bytes, nor a shifted position for c.
    CSuggestionCache expected;
    expected.Initialise(20);
    expected.Store("c", {"w"}, {"1"});
    EXPECT_EQ(cache.Serialize(), expected.Serialize());
}

TEST(SuggestionCache, HistorySizeBoundsTheTable) {
    struct Case {
        int setting, size, stores, count;
    };
    // The setting is held within 0 to 1000: 5000 becomes 1000 and -7 becomes 0. Most rows store
    // more seeds than fit, so the count ends at the size. With size 0 the cache is initialised but
    // keeps nothing, and its count is 0 and not -1.
    const Case cases[] = {
        {100, 100, 150, 100},
        {101, 101, 300, 101},
        {1000, 1000, 1200, 1000},
        {5000, 1000, 1100, 1000},
        {0, 0, 5, 0},
        {-7, 0, 5, 0},
        {1, 1, 3, 1},
    };
    for (const Case& c : cases) {
        CSuggestionCache cache;
        cache.Initialise(c.setting);
        EXPECT_EQ(cache.HistorySize(), c.size) << c.setting;
        for (int i = 0; i < c.stores; ++i)
            cache.Store(Seed(i), {"w"}, {"1"});
        EXPECT_EQ(cache.Count(), c.count) << c.setting;
        // Asking for the slot just past the last gives an empty list, so a caller may probe an
        // index without checking the count first.
        EXPECT_TRUE(cache.Slot(c.count).empty()) << c.setting;

        // The saved file announces what it holds and reads back the same.
        const std::string bytes = cache.Serialize();
        CArchiveReader in(bytes);
        EXPECT_EQ(in.ReadU16(), c.count) << c.setting;
    }
}

TEST(SuggestionCache, MoreRowsThanAnEntryCanCountStayReadable) {
    CTempProgramFolder env;
    // The number of rows is stored in 16 bits. 70000 would wrap to 4464 there, and the rows after
    // those would be read as the next entries; so the rows written stop at 65535 and the file
    // stays readable.
    Strings words(70000, "w"), counts(70000, "-");
    CSuggestionCache cache;
    cache.Initialise(20);
    cache.Store("huge", words, counts);
    ASSERT_TRUE(cache.Save(env.PathOf("Lycos.sfk")));
    CSuggestionCache again;
    again.Initialise(20);
    ASSERT_EQ(again.Load(env.PathOf("Lycos.sfk")), CacheLoadStatus::Loaded);
    Strings w, c;
    ASSERT_TRUE(again.Lookup("huge", w, c));
    EXPECT_EQ(w.size(), 65535u);
}

TEST(SuggestionCache, FileNameFollowsTheSource) {
    EXPECT_EQ(CacheFileName("Overture UK"), "Overture UK.sfk");
    EXPECT_EQ(CacheFileName("Lycos"), "Lycos.sfk");
}

// The settings store as a map, so the tests see every value written.
class CMapProfile : public IProfileAccess {
public:
    // Numbers are kept as decimal text in the same map as strings, so a value written by one
    // method can be read by the other. A text that does not start with a number makes stoi throw.
    int GetProfileInt(const std::string& s, const std::string& k, int d) const override {
        const auto it = values.find({s, k});
        return it == values.end() ? d : std::stoi(it->second);
    }
    bool WriteProfileInt(const std::string& s, const std::string& k, int v) override {
        values[{s, k}] = std::to_string(v);
        return true;
    }
    std::string GetProfileString(const std::string& s, const std::string& k,
                                 const std::string& d) const override {
        const auto it = values.find({s, k});
        return it == values.end() ? d : it->second;
    }
    bool WriteProfileString(const std::string& s, const std::string& k,
                            const std::string& v) override {
        values[{s, k}] = v;
        return true;
    }
    std::map<std::pair<std::string, std::string>, std::string> values;
};

TEST(SeedHistory, TwentyFiveSeedsWithSizeTwentyKeepTwentyOne) {
    CMapProfile store;
    Strings list;
    // The blanks and the tab around each seed are trimmed before it is stored, as the expected
    // values show.
    for (int i = 1; i <= 25; ++i)
        ASSERT_TRUE(AddToSeedHistory(store, "Lycos", 20, list, "  " + Seed(i) + "\t"));
    // The list keeps one entry more than the size given. After 25 seeds with size 20 that leaves
    // 25 down to 5, which is 21, newest first.
    ASSERT_EQ(list.size(), 21u);
    EXPECT_EQ(list.front(), Seed(25));
    EXPECT_EQ(list.back(), Seed(5));
    EXPECT_EQ(store.GetProfileInt("Lycos", "Count", 0), 21);
    // Entries are stored under their position counted from 1, so the newest is under "1" and each
    // add shifts the others.
    EXPECT_EQ(store.GetProfileString("Lycos", "1", ""), Seed(25));
    EXPECT_EQ(LoadSeedHistory(store, "Lycos"), list);
}

TEST(SeedHistory, AddMovesAnEqualEntryToTheTop) {
    CMapProfile store;
    Strings list = {"alpha", "Beta", "gamma"};
    // The comparison ignores case, and the entry takes the new spelling as it moves up.
    ASSERT_TRUE(AddToSeedHistory(store, "Teoma", 2, list, "BETA"));
    // An equal entry is moved even when the list is over the size; nothing else goes.
    EXPECT_EQ(list, (Strings{"BETA", "alpha", "gamma"}));
    // A really new seed would make four entries; with size 2 three may stay, so the oldest, gamma,
    // goes.
    ASSERT_TRUE(AddToSeedHistory(store, "Teoma", 2, list, "delta"));
    EXPECT_EQ(list, (Strings{"delta", "BETA", "alpha"}));
    // A seed of blanks is empty after trimming: the add reports false and changes neither the list
    // nor the store.
    EXPECT_FALSE(AddToSeedHistory(store, "Teoma", 2, list, " \t "));
    EXPECT_EQ(list, (Strings{"delta", "BETA", "alpha"}));
    EXPECT_EQ(store.GetProfileInt("Teoma", "Count", 0), 3);
    // Values above the count stay but are never read.
    store.WriteProfileString("Teoma", "4", "left over");
    EXPECT_EQ(LoadSeedHistory(store, "Teoma"), list);
}

TEST(SeedHistory, LoadSkipsEmptyValues) {
    CMapProfile store;
    // The count says 4, but "2" is empty and "4" was never written. Both are left out and the rest
    // moves up, so the loaded list may be shorter than the count.
    store.WriteProfileInt("Overture", "Count", 4);
    store.WriteProfileString("Overture", "1", "one");
    store.WriteProfileString("Overture", "3", "three");
    store.WriteProfileString("Overture", "2", "");
    EXPECT_EQ(LoadSeedHistory(store, "Overture"), (Strings{"one", "three"}));
}

TEST(SeedHistory, DamagedCountReadsNoFurtherThanTheLongestList) {
    // Counts the keys asked for, so a loop up to a huge Count shows without timing anything.
    struct CCountingProfile : CMapProfile {
        // Mutable because the overridden getter is const.
        mutable int nReads = 0;
        std::string GetProfileString(const std::string& section, const std::string& key,
                                     const std::string& def) const override {
            ++nReads;
            return CMapProfile::GetProfileString(section, key, def);
        }
    } store;
    store.WriteProfileInt("Lycos", "Count", 2000000000);
    store.WriteProfileString("Lycos", "1", "seo");
    EXPECT_EQ(LoadSeedHistory(store, "Lycos"), Strings{"seo"});
    // The longest list a history can have is the largest size plus one; the bound leaves two more
    // reads. Reading the count itself is not included, since GetProfileInt does not go through the
    // counted method.
    EXPECT_LE(store.nReads, kMaxHistorySize + 1 + 2);
}

TEST(SeedHistory, SharedListAndWipe) {
    CMapProfile store;
    Strings own;
    AddToSeedHistory(store, "Lycos", 20, own, "own seed");
    store.WriteProfileInt("Settings", "Shared DDL", 1);
    EXPECT_EQ(HistorySection(store, "Lycos"), "Shared List");
    // A new list is used here, because adding to "own" would write the source's own seed into the
    // shared section as well.
    Strings shared;
    AddToSeedHistory(store, "Lycos", 20, shared, "shared seed");
    // Another tab sees it on its next load.
    EXPECT_EQ(LoadSeedHistory(store, "Teoma"), Strings{"shared seed"});

    // Wipe clears the source's own section only, so the shared entries come back.
    WipeSeedHistory(store, "Lycos");
    // The default of -1 shows that the wipe wrote a count of 0 and did not just leave the value
    // missing.
    EXPECT_EQ(store.GetProfileInt("Lycos", "Count", -1), 0);
    EXPECT_EQ(LoadSeedHistory(store, "Lycos"), Strings{"shared seed"});
    store.WriteProfileInt("Settings", "Shared DDL", 0);
    // With sharing off the source reads its own section again, and that one was wiped above.
    EXPECT_TRUE(LoadSeedHistory(store, "Lycos").empty());
}

TEST(SeedHistory, WorksOverTheProgramsSettingsStore) {
    CTempProgramFolder env;
    CProfileAccessOf<SettingsStore> access(Profile());
    Strings list;
    AddToSeedHistory(access, "Overture UK", 20, list, "first");
    AddToSeedHistory(access, "Overture UK", 20, list, "second");
    env.ReopenSettings();
    // A second adapter is made over the store as it is after reopening, so the seeds must come
    // from what was saved and not from the first adapter.
    CProfileAccessOf<SettingsStore> reopened(Profile());
    EXPECT_EQ(LoadSeedHistory(reopened, "Overture UK"), (Strings{"second", "first"}));
}

} // namespace

namespace {

struct CReported {
    std::vector<std::string> texts;
    // The callback holds a pointer to this object, so the object must outlive every call of it and
    // must not be moved or copied in the meantime.
    FileProblemFn Fn() {
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

// A FIFO, a folder, or a file the user may not read: nothing loaded as empty, nothing replaced,
// said once at the load; the save at the end leaves the file alone.
TEST(SuggestionCacheFile, RefusedFilesAreReportedAndNeverReplaced) {
    CTempProgramFolder env;
    CFifoGuard fifo(env.PathOf("Overture.sfk"));
    QDir().mkpath(QString::fromStdString(env.PathOf("Lycos.sfk")));
    for (const char* name : {"Overture.sfk", "Lycos.sfk"}) {
        CSuggestionCache cache;
        cache.Initialise(20);
        CReported reported;
        // The second argument is the callback for damaged content, left empty here; a refused file
        // is reported through the third.
        EXPECT_EQ(cache.Load(env.PathOf(name), {}, reported.Fn()), CacheLoadStatus::Refused);
        ASSERT_EQ(reported.texts.size(), 1u) << name;
        EXPECT_EQ(reported.texts[0], "Could not read " + env.PathOf(name) +
                                         ": it is not a regular file. It was left as it is and "
                                         "will not be replaced.");
        // Makes the cache differ from what was loaded, so the failed save below cannot be
        // explained by there being nothing to write.
        cache.Store("seo", {"w"}, {"1"});
        EXPECT_FALSE(cache.Save(env.PathOf(name), reported.Fn()));
        EXPECT_EQ(reported.texts.size(), 1u) << "reported again at the save";
    }
    EXPECT_FALSE(fifo.Fired());
    EXPECT_TRUE(fifo.StillAFifo());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(env.PathOf("Lycos.sfk"))).isDir());

    // Mode 000, as a user who may not read it: the cache starts empty and the file stays.
    OpenFolderToOthers(env.Folder());
    env.WriteFile("Teoma.sfk", CacheFileOf(2));
    ASSERT_EQ(::chmod(env.PathOf("Teoma.sfk").c_str(), 0), 0);
    CChildOptions other;
    other.bAsOtherUser = true;
    // The child's result tells the failures apart: 1 means the load was not refused, 2 that the
    // save reported success, and 0 that both behaved as they should.
    EXPECT_EQ(RunInChild(
                  [&] {
                      CSuggestionCache cache;
                      cache.Initialise(20);
                      if (cache.Load(env.PathOf("Teoma.sfk")) != CacheLoadStatus::Refused)
                          return 1;
                      cache.Store("new", {"w"}, {"1"});
                      return cache.Save(env.PathOf("Teoma.sfk")) ? 2 : 0;
                  },
                  other),
              0);
    ::chmod(env.PathOf("Teoma.sfk").c_str(), 0644);
    // Compared after the mode is set back, since the file could not be read before by an ordinary
    // user.
    EXPECT_EQ(env.ReadFile("Teoma.sfk"), CacheFileOf(2));
}

// Read-only (no write bit, root included) and a full disk: the old file stays, one message.
TEST(SuggestionCacheFile, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    CTempProgramFolder env;
    env.WriteFile("Overture.sfk", CacheFileOf(2));
    ASSERT_EQ(::chmod(env.PathOf("Overture.sfk").c_str(), 0444), 0);
    CSuggestionCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.Load(env.PathOf("Overture.sfk")), CacheLoadStatus::Loaded);
    // Wiping gives the save something to write; an unchanged cache would skip the file and return
    // true.
    cache.Wipe();
    CReported reported;
    EXPECT_FALSE(cache.Save(env.PathOf("Overture.sfk"), reported.Fn()));
    ASSERT_EQ(reported.texts.size(), 1u);
    EXPECT_EQ(reported.texts[0], "Could not save " + env.PathOf("Overture.sfk") +
                                     ": the file is read-only. The previous file was kept.");
    struct stat st {};
    ASSERT_EQ(::stat(env.PathOf("Overture.sfk").c_str(), &st), 0);
    // A failed save must not loosen the mode on its way.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(env.ReadFile("Overture.sfk"), CacheFileOf(2));

    ASSERT_EQ(::chmod(env.PathOf("Overture.sfk").c_str(), 0600), 0);
    // The words and counts alone come to 20 * 50 * 41 = 41000 bytes, far over the limit of 1000
    // set for the next save.
    for (int i = 0; i < 20; ++i)
        cache.Store(Seed(100 + i), Strings(50, std::string(40, 'w')), Strings(50, "1"));
    {
        // Lives in a block of its own, so the limit ends before the save that has to succeed.
        CFileSizeLimit full(1000);
        EXPECT_FALSE(cache.Save(env.PathOf("Overture.sfk"), reported.Fn()));
    }
    ASSERT_EQ(reported.texts.size(), 2u);
    // The reason in the middle is the system's own text for the error, so the save passes on why
    // the write failed.
    EXPECT_EQ(reported.texts[1], "Could not save " + env.PathOf("Overture.sfk") +
                                     ": File too large. The previous file was kept.");
    EXPECT_EQ(env.ReadFile("Overture.sfk"), CacheFileOf(2));
    EXPECT_TRUE(cache.Save(env.PathOf("Overture.sfk"), reported.Fn())) << "room again";
    ASSERT_EQ(::stat(env.PathOf("Overture.sfk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the replaced file keeps its mode";
}

// The exit of a run that changed nothing writes nothing; any real change is written.
TEST(SuggestionCacheFile, OnlyAChangedCacheIsWritten) {
    CTempProgramFolder env;
    const std::string path = env.PathOf("Lycos.sfk");
    env.WriteFile("Lycos.sfk", CacheFileOf(3));
    const auto loaded = [&](int historySize = 20) {
        auto cache = std::make_unique<CSuggestionCache>();
        cache->Initialise(historySize);
        // EXPECT and not ASSERT, because ASSERT leaves with a plain return and this lambda has to
        // return the cache.
        EXPECT_EQ(cache->Load(path), CacheLoadStatus::Loaded);
        return cache;
    };
    CFileStamp stamp = StampOf(path);
    {
        auto cache = loaded();
        EXPECT_FALSE(cache->IsChanged());
        cache->Store(Seed(1), {"w1"}, {"1"}); // a cached seed shown again: the same rows
        EXPECT_FALSE(cache->IsChanged());
        // Success means that the file matches the cache, even when nothing was written; the equal
        // stamp below shows that the file was not touched.
        EXPECT_TRUE(cache->Save(path));
    }
    EXPECT_EQ(StampOf(path), stamp);
    {
        auto cache = loaded();
        // The same seed with other rows counts as a change, so comparing seeds alone would not be
        // enough.
        cache->Store(Seed(1), {"other"}, {"9"});
        EXPECT_TRUE(cache->Save(path));
    }
    EXPECT_FALSE(StampOf(path) == stamp);

    // A file the writer would write otherwise is written back: entries beyond the history
    // size, bytes after the table, a longer prefix than needed.
    std::string longPrefix("\x01\x00\x00\x00\xff\x01\x00s", 8);
    // The long-prefix text reads as one entry, no rows, then 0xff and the two-byte length 1 before
    // the s. Its length is given explicitly because of the NUL bytes in it.
    for (const std::string& bytes : {CacheFileOf(5), CacheFileOf(2) + "x", longPrefix}) {
        env.WriteFile("Lycos.sfk", bytes);
        stamp = StampOf(path);
        // With a history size of 3 the file of five entries is cut while loading; the other two
        // fit and count as changed for their form alone.
        auto cache = loaded(3);
        EXPECT_TRUE(cache->IsChanged());
        EXPECT_TRUE(cache->Save(path));
        EXPECT_NE(env.ReadFile("Lycos.sfk"), bytes);
    }
    // What is left from the last round: the same entry with a one-byte length, six bytes in place
    // of eight.
    EXPECT_EQ(env.ReadFile("Lycos.sfk"), std::string("\x01\x00\x00\x00\x01s", 6));
}

} // namespace
