// The link popularity cache in memory and its file "LinkPop.lnp".
#include "linkpop/link_pop_cache.h"

#include "common/archive.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The order counts: Entry() pairs kNames[i] with counts[i], so it is also the order of the names
// in the expected bytes.
const std::vector<std::string> kNames = {"Altavista", "Lycos", "MSN", "Google"};

// The defaults let a test vary only the first count: Counts("7") is {"7", "2", "3", "4"}.
std::vector<std::string> Counts(const std::string& a, const std::string& b = "2",
                                const std::string& c = "3", const std::string& d = "4") {
    return {a, b, c, d};
}

// A string as the cache file holds it: one length byte, then the text without a terminator.
// Str("b.org") is 0x05 and five characters, Str("") a single zero byte. One byte holds the length
// only for short texts, which is what the tests pass.
std::string Str(const std::string& s) {
    return std::string(1, static_cast<char>(s.size())) + s;
}

// One whole entry as the writer should lay it out: the pair count 4 as a little-endian u16, the
// site, then name and count in turn. The explicit length 2 is needed because the literal contains
// a NUL, at which the one-argument string constructor would stop.
std::string Entry(const std::string& site, const std::vector<std::string>& counts) {
    std::string out("\x04\x00", 2);
    out += Str(site);
    for (size_t i = 0; i < 4; ++i)
        out += Str(kNames[i]) + Str(counts[i]);
    return out;
}

// Joins the first string of each slot in slot order, so a comparison shows not only which sites
// are kept but also where they sit.
std::string Sites(const CLinkPopCache& cache) {
    std::string out;
    for (int i = 0; i < cache.Count(); ++i)
        out += cache.Slot(i).at(0) + ";";
    return out;
}

// The expected bytes come from the helpers and not from the cache, so writer and reader are each
// held to the layout. An empty count and a text that is no number go through unchanged.
TEST(LinkPopCache, FileIsByteExact) {
    CLinkPopCache cache;
    cache.Initialise(20);
    cache.Store("example.com", kNames, Counts("1234", "Aborted!", "", "56"));
    cache.Store("b.org", kNames, Counts("7"));
    const std::string expected = std::string("\x02\x00", 2) +
                                 Entry("example.com", Counts("1234", "Aborted!", "", "56")) +
                                 Entry("b.org", Counts("7"));
    EXPECT_EQ(cache.Serialize(), expected);

    CLinkPopCache again;
    again.Initialise(20);
    ASSERT_EQ(again.LoadBytes(expected), LinkPopLoadStatus::Loaded);
    EXPECT_EQ(again.Serialize(), expected);
}

TEST(LinkPopCache, LookupIgnoresCaseAndGivesPairsInStoredOrder) {
    CLinkPopCache cache;
    cache.Initialise(20);
    cache.Store("Example.com", kNames, Counts("1", "2", "3", "4"));
    std::vector<std::string> names, counts;
    ASSERT_TRUE(cache.Lookup("EXAMPLE.COM", names, counts));
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(counts, Counts("1", "2", "3", "4"));
    // A stored site that merely begins with the asked text is no match.
    EXPECT_FALSE(cache.Lookup("example.co", names, counts));
}

// "A.COM" equals "a.com" for the cache, so it takes over slot 0 with its own spelling and counts;
// a third slot would mean that Store compares case.
TEST(LinkPopCache, StoringAnEqualSiteReplacesInPlaceWithTheNewCapitals) {
    CLinkPopCache cache;
    cache.Initialise(20);
    cache.Store("a.com", kNames, Counts("1"));
    cache.Store("b.com", kNames, Counts("2"));
    cache.Store("A.COM", kNames, Counts("9"));
    EXPECT_EQ(Sites(cache), "A.COM;b.com;");
    EXPECT_EQ(cache.Slot(0)[2], "9");
}

TEST(LinkPopCache, AFullCacheReplacesSlotsInOrderAndStartsAtZeroAfterARestart) {
    CLinkPopCache cache;
    cache.Initialise(3);
    // With three slots, s1 to s3 fill 0 to 2, s4 overwrites slot 0 and s5 slot 1, which leaves s3
    // in place.
    for (const char* s : {"s1", "s2", "s3", "s4", "s5"})
        cache.Store(s, kNames, Counts("1"));
    EXPECT_EQ(Sites(cache), "s4;s5;s3;");

    // The next slot to replace is not part of the file. The first cache would have gone on with
    // slot 2; the one loaded from its bytes begins again at slot 0, so s6 displaces s4.
    CLinkPopCache restarted;
    restarted.Initialise(3);
    ASSERT_EQ(restarted.LoadBytes(cache.Serialize()), LinkPopLoadStatus::Loaded);
    restarted.Store("s6", kNames, Counts("1"));
    EXPECT_EQ(Sites(restarted), "s6;s5;s3;");
}

// With no slots in use, Store must do nothing, and the file is only the u16 count of zero.
TEST(LinkPopCache, HistorySizeZeroKeepsNothingRetrievable) {
    CLinkPopCache cache;
    cache.Initialise(0);
    cache.Store("a.com", kNames, Counts("1"));
    cache.Store("b.com", kNames, Counts("1"));
    std::vector<std::string> names, counts;
    EXPECT_FALSE(cache.Lookup("a.com", names, counts));
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Serialize(), std::string("\x00\x00", 2));
}

TEST(LinkPopCache, HistorySizeIsClampedToTheSlots) {
    // Sizes below 0 become 0 and sizes above 100 become 100; the values at both ends pass
    // unchanged.
    for (auto [given, used] : {std::pair{-5, 0}, {0, 0}, {20, 20}, {100, 100}, {1000, 100}}) {
        CLinkPopCache cache;
        cache.Initialise(given);
        EXPECT_EQ(cache.HistorySize(), used) << given;
    }
    CLinkPopCache cache;
    cache.Initialise(1000);
    // Every name is different, so no store replaces an equal site. 250 stores therefore show that
    // the count stops at 100.
    for (int i = 0; i < 250; ++i)
        cache.Store("s" + std::to_string(i), kNames, Counts("1"));
    EXPECT_EQ(cache.Count(), 100);
}

// The header announces 50 entries, but a history size of 20 ends the reading after site19. The 30
// entries left over are no damage, and the next save drops them.
TEST(LinkPopCache, LoadReadsOnlyTheHistorySizeAndSaveWritesNoMore) {
    CArchiveWriter w;
    w.WriteU16(50);
    std::string entries;
    for (int i = 0; i < 50; ++i)
        entries += Entry("site" + std::to_string(i), Counts("1"));
    const std::string file = w.Bytes() + entries;
    CLinkPopCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.LoadBytes(file), LinkPopLoadStatus::Loaded);
    EXPECT_EQ(cache.Count(), 20);
    EXPECT_EQ(cache.Slot(19)[0], "site19");
    // The first 20 entries, byte for byte as the file had them.
    std::string first20("\x14\x00", 2);
    for (int i = 0; i < 20; ++i)
        first20 += Entry("site" + std::to_string(i), Counts("1"));
    EXPECT_EQ(cache.Serialize(), first20);
}

// The first slot holds just the site, the second the site and one pair. Lookup passes over the
// first, although its site is equal, and returns the "5" of the second. Both slots are still
// written back as they came.
TEST(LinkPopCache, SlotsWithFewerThanTwoStringsNeverMatch) {
    // One entry without pairs, then one with a single pair.
    const std::string file = std::string("\x02\x00\x00\x00", 4) + Str("a.com") +
                             std::string("\x01\x00", 2) + Str("a.com") + Str("Altavista") +
                             Str("5");
    CLinkPopCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.LoadBytes(file), LinkPopLoadStatus::Loaded);
    std::vector<std::string> names, counts;
    ASSERT_TRUE(cache.Lookup("a.com", names, counts));
    EXPECT_EQ(counts, std::vector<std::string>{"5"});
    EXPECT_EQ(cache.Serialize(), file);
}

TEST(LinkPopCache, DamagedBytesAreReportedOnceAndLeaveAnEmptyCache) {
    const std::string good = std::string("\x01\x00", 2) + Entry("a.com", Counts("1"));
    // The bytes end in four places: before the entry count, in the middle of it, one byte before
    // the end of the last count, and within the site string of an entry that has begun.
    for (const std::string& bad :
         {std::string(), std::string("\x01", 1), good.substr(0, good.size() - 1),
          std::string("\x01\x00\x04\x00\xff\xff\xff", 7)}) {
        CLinkPopCache cache;
        cache.Initialise(20);
        // Stored first, so that a count of zero afterwards proves that the failed load also drops
        // what was there before.
        cache.Store("kept.com", kNames, Counts("1"));
        std::vector<std::string> messages;
        EXPECT_EQ(cache.LoadBytes(bad, [&](const std::string& m) { messages.push_back(m); }),
                  LinkPopLoadStatus::Damaged);
        EXPECT_EQ(messages, std::vector<std::string>{
                                "An attempt was made to access an unnamed file past its end."});
        EXPECT_EQ(cache.Count(), 0);
    }
}

TEST(LinkPopCache, WipeEmptiesLogically) {
    CLinkPopCache cache;
    cache.Initialise(20);
    cache.Store("a.com", kNames, Counts("1"));
    cache.Wipe();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Serialize(), std::string("\x00\x00", 2));
    // The store after a wipe starts at the first slot again, and the old site does not come back
    // beside it.
    cache.Store("b.com", kNames, Counts("1"));
    EXPECT_EQ(Sites(cache), "b.com;");
}

TEST(LinkPopCacheFile, MissingDamagedAndNeverInitialised) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLinkPopCacheFile);

    // Without Initialise, Save fails and creates no file, so an unused cache cannot overwrite a
    // good one.
    CLinkPopCache never;
    EXPECT_FALSE(never.Save(path));
    EXPECT_FALSE(folder.Exists(kLinkPopCacheFile));

    CLinkPopCache cache;
    cache.Initialise(20);
    EXPECT_EQ(cache.Load(path), LinkPopLoadStatus::NoFile);

    // The header promises five entries, but only half of the first pair count follows. Load
    // reports this once and deletes the file.
    folder.WriteFile(kLinkPopCacheFile, std::string("\x05\x00\x04", 3));
    int reported = 0;
    EXPECT_EQ(cache.Load(path, [&](const std::string&) { ++reported; }),
              LinkPopLoadStatus::Damaged);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(folder.Exists(kLinkPopCacheFile));

    // A failed load leaves the cache usable: it takes new entries and can write a fresh file.
    cache.Store("a.com", kNames, Counts("1"));
    ASSERT_TRUE(cache.Save(path));
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile),
              std::string("\x01\x00", 2) + Entry("a.com", Counts("1")));
}

} // namespace

namespace {

// A FIFO in the file's place: nothing read, one message, never replaced; an unchanged cache
// is not rewritten at the end; a read-only file is kept and the save says so.
TEST(LinkPopCacheFile, RefusedUnchangedAndReadOnlyFiles) {
    CTempProgramFolder folder;
    const std::string path = folder.PathOf(kLinkPopCacheFile);
    // Shared by the whole test, so the sizes checked below add up: one message from the FIFO, a
    // second from the read-only file.
    std::vector<std::string> said;
    const auto say = [&](const std::string& t) { said.push_back(t); };
    {
        CFifoGuard fifo(path);
        CLinkPopCache cache;
        cache.Initialise(20);
        EXPECT_EQ(cache.Load(path, {}, say), LinkPopLoadStatus::Refused);
        // The store gives Save something to write, yet it still fails: the refusal at load time is
        // remembered. It also stays silent, because the message has already been given.
        cache.Store("a.com", kNames, Counts("1"));
        EXPECT_FALSE(cache.Save(path, say));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "Could not read " + path +
                               ": it is not a regular file. It was left as it is and will not "
                               "be replaced.");
        EXPECT_FALSE(fifo.Fired());
        EXPECT_TRUE(fifo.StillAFifo());
    }
    ::unlink(path.c_str());

    const std::string bytes = std::string("\x01\x00", 2) + Entry("a.com", Counts("1"));
    folder.WriteFile(kLinkPopCacheFile, bytes);
    // Taken after the file is written and compared after the save. Save returning true alone would
    // not show whether the file was left alone or written again with equal bytes.
    const CFileStamp stamp = StampOf(path);
    {
        CLinkPopCache cache;
        cache.Initialise(20);
        ASSERT_EQ(cache.Load(path), LinkPopLoadStatus::Loaded);
        EXPECT_FALSE(cache.IsChanged());
        cache.Store("a.com", kNames, Counts("1")); // the same texts again
        EXPECT_TRUE(cache.Save(path));
    }
    EXPECT_EQ(StampOf(path), stamp);

    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CLinkPopCache cache;
    cache.Initialise(20);
    ASSERT_EQ(cache.Load(path), LinkPopLoadStatus::Loaded);
    // A new site makes the cache differ from the file; without it Save would succeed by writing
    // nothing and never meet the read-only mode.
    cache.Store("b.com", kNames, Counts("2"));
    EXPECT_FALSE(cache.Save(path, say));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1],
              "Could not save " + path + ": the file is read-only. The previous file was kept.");
    EXPECT_EQ(folder.ReadFile(kLinkPopCacheFile), bytes);
}

} // namespace
