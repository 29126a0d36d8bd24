/*
 * Tests a lookup job from its accessors and text formats up to worker runs that are aborted,
 * overlap or are shut down. A job is made for a CTestPage and started on a worker; the page's
 * m_messages show what reached the page, and the recorded outcome shows how the worker ended.
 * Gates hold a server or a worker at a known point, so an abort lands in the middle of a transfer
 * without relying on sleeps. A gate has to be opened before its test returns, or whoever waits at
 * it stays blocked.
 */
#include "net_fixture.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/raw_server.h"

#include <algorithm>

namespace {

using LookupJobTest = NetTest;

// A page of total bytes whose first part is sent at once and the rest only after the gate.
void GatedPage(CFixtureServer& server, const std::string& path, size_t total, size_t first,
               CGate& gate) {
    // The gate is captured by reference, so it must live as long as a request can still be served.
    server.On(path, [total, first, &gate](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            total, "text/html",
            [first, &gate](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= first)
                    gate.Wait();
                // The first call is trimmed to end exactly at first, so the following one starts
                // there and meets the gate. With first at 2048, offset 0 sends 2048 bytes; after
                // the gate the rest goes out in blocks of up to 4096.
                const size_t n = std::min<size_t>(offset < first ? first - offset : length, 4096);
                const std::string bytes(n, 'g');
                return sink.write(bytes.data(), bytes.size());
            });
    });
}

TEST_F(LookupJobTest, AccessorsStoreAndCopy) {
    CLookupJob job;
    job.SetUrl("http://a/");
    job.SetKey("blue");
    job.SetProgressFormat("MSN: %d bytes transferred.");
    job.m_strBody = "body";
    job.m_strStatus = "Download complete";
    EXPECT_EQ(job.GetUrl(), "http://a/");
    EXPECT_EQ(job.GetKey(), "blue");
    EXPECT_EQ(job.GetProgressFormat(), "MSN: %d bytes transferred.");
    EXPECT_EQ(job.GetBody(), "body");
    EXPECT_EQ(job.GetStatus(), "Download complete");
    // A new job is not aborted, has no byte limit and has no session attached.
    EXPECT_FALSE(job.m_bAbort);
    EXPECT_EQ(job.m_nByteLimit, 0);
    EXPECT_EQ(job.m_pSession, nullptr);
}

TEST_F(LookupJobTest, PrefixAndProgressFormats) {
    struct Case {
        std::string format, prefix, progress;
    };
    // The prefix runs through the character after the first colon: "a:b:c" gives "a:b", and "end:"
    // is simply used up. Without a colon the whole format is the prefix. For progress only the
    // first "%d" is replaced and "%%" becomes "%"; other markers stay as they are, and an empty
    // format falls back to the built-in text.
    const Case cases[] = {
        {"", "", "1024 bytes transferred"},
        {"Lycos: %d bytes transferred.", "Lycos: ", "Lycos: 1024 bytes transferred."},
        {"Altavista: %d bytes transferred.", "Altavista: ", "Altavista: 1024 bytes transferred."},
        {"no colon %d", "no colon %d", "no colon 1024"},
        {"end:", "end:", "end:"},
        {"a:b:c %d%%", "a:b", "a:b:c 1024%"},
        {"%s %d %d", "%s %d %d", "%s 1024 %d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusPrefixOf(c.format), c.prefix) << c.format;
        EXPECT_EQ(FormatProgress(c.format, 1024), c.progress) << c.format;
    }
}

TEST_F(LookupJobTest, StatusCallbackAccumulatesLineEnds) {
    CTestPage page;
    CFetchSession session;
    session.m_pPage = page.m_link;
    session.m_strPrefix = "MSN: ";
    session.OnStatusCallback(1, kHttpResolving, "");
    // A code without a text of its own sends the current text again. A line end is appended after
    // each send, so the first repeat shows one and the second shows two.
    session.OnStatusCallback(1, 99, "");
    session.OnStatusCallback(1, 99, "");
    // Quiet mode holds back the message but still appends the line end, which is why the next text
    // jumps from two line ends to four.
    session.m_bQuiet = true;
    session.OnStatusCallback(1, 98, "");
    session.m_bQuiet = false;
    session.OnStatusCallback(1, 97, "");
    session.OnStatusCallback(1, kHttpConnected, "");
    EXPECT_EQ(page.Texts(),
              (std::vector<std::string>{"MSN: Looking up server", "MSN: Looking up server\r\n",
                                        "MSN: Looking up server\r\n\r\n",
                                        "MSN: Looking up server\r\n\r\n\r\n\r\n",
                                        "MSN: Connected to server"}));
    // A known code replaces the collected text. It was sent without a line end, and the one seen
    // here was added afterwards.
    EXPECT_EQ(session.m_strText, "Connected to server\r\n");
}

TEST_F(LookupJobTest, AbortDuringTheBodyStopsTheTransferSilently) {
    // Run without a limit and with one that is not reached, so the abort must work in both ways of
    // reading.
    for (const int32_t limit : {0, 48000}) {
        CFixtureServer server;
        CGate gate;
        GatedPage(server, "/slow", 100000, 2048, gate);
        CTestPage page;
        auto job = MakeJob(page, server.BaseUrl() + "/slow", limit);
        // Observes the job's lifetime without prolonging it.
        std::weak_ptr<CLookupJob> weak = job;
        size_t atAbort = 0;
        // Aborts from inside the delivery of the second progress text. At that point 1024 bytes
        // are in and the gated part, from 2048 on, has not been sent. The message count is noted
        // so that later arrivals can be detected.
        page.onMessage = [&](const CPageMessage& msg) {
            if (atAbort == 0 && msg.text == "1024 bytes transferred") {
                AbortLookup(*job);
                atAbort = page.m_messages.size();
            }
        };
        auto outcome = StartRecorded(job);
        // The gate stays shut: the worker ends without the rest of the body.
        ASSERT_TRUE(WaitUntil([&] { return outcome->done.load(); }));
        EXPECT_FALSE(gate.IsOpen());
        EXPECT_GT(atAbort, 0u);
        EXPECT_EQ(page.m_messages.size(), atAbort) << "texts reached the page after the abort";
        EXPECT_EQ(outcome->strStatus, "The transfer was stopped");
        // The two pieces read before the abort stay in the job, though nothing is reported to the
        // page.
        EXPECT_EQ(outcome->strBody.size(), 1024u);
        EXPECT_FALSE(outcome->bReported);
        // The callback dereferences job, so it is removed before job is reset.
        page.onMessage = nullptr;
        job.reset();
        // The worker alone held it; it is released once the worker ends.
        EXPECT_TRUE(WaitUntil([&] { return weak.expired(); }));
        // The server's handler may still be waiting; opening the gate lets it finish before the
        // locals are destroyed.
        gate.Open();
    }
}

TEST_F(LookupJobTest, AbortedEndlessReplyStopsReadingAndCloses) {
    // A server that sends 64 KB blocks for ever, as fast as the client takes them.
    std::atomic<long long> written{0};
    // Set once the write loop has ended, which is how the test learns that the client closed the
    // connection.
    std::atomic<bool> closed{false};
    CRawServer server([&](CRawConnection& conn) {
        conn.ReadRequest();
        const std::string block(64 * 1024, 'x');
        if (conn.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            while (conn.Write(block))
                written += static_cast<long long>(block.size());
        closed = true;
    });
    CTestPage page;
    auto job = MakeJob(page, server.BaseUrl() + "/");
    bool aborted = false;
    page.onMessage = [&](const CPageMessage& msg) {
        // Aborts after exactly 1 MiB, the size expected for the body below.
        if (!aborted && msg.text == "1048576 bytes transferred") {
            AbortLookup(*job);
            aborted = true;
        }
    };
    auto outcome = StartRecorded(job);
    ASSERT_TRUE(WaitUntil([&] { return outcome->done.load(); }));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(outcome->strStatus, "The transfer was stopped");
    EXPECT_EQ(outcome->strBody.size(), 1024u * 1024u);
    // The connection is closed at once, so the server's writes fail soon after.
    ASSERT_TRUE(WaitUntil([&] { return closed.load(); }));
    // The bound is generous because the server can fill socket buffers ahead of the client. It
    // only has to tell a stopped reader from one that reads on.
    EXPECT_LT(written.load(), 64LL * 1024 * 1024) << "the client read on after the abort";
    page.onMessage = nullptr;
}

TEST_F(LookupJobTest, AbortRightAfterStartLetsANewLookupRunBeside) {
    CFixtureServer server;
    CGate gate;
    server.On("/held", [&gate](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content("late answer", "text/html");
    });
    server.Page("/quick", 200, "quick answer");
    CTestPage page;

    // The formats put "One: " and "Two: " before the texts, which tells the messages of the two
    // jobs apart on their shared page.
    auto first = MakeJob(page, server.BaseUrl() + "/held", 0, "One: %d");
    std::weak_ptr<CLookupJob> weakFirst = first;
    auto firstOutcome = StartRecorded(first);
    // Aborted without waiting for the request to arrive, so the abort may come before the worker
    // has connected.
    AbortLookup(*first);
    first.reset();
    const size_t afterAbort = page.m_messages.size();

    auto second = MakeJob(page, server.BaseUrl() + "/quick", 0, "Two: %d");
    auto secondOutcome = StartRecorded(second);
    ASSERT_TRUE(WaitUntil([&] { return secondOutcome->done.load(); }));
    EXPECT_EQ(secondOutcome->strBody, "quick answer");
    EXPECT_TRUE(secondOutcome->bReported);

    // The aborted one does not wait for its answer.
    ASSERT_TRUE(WaitUntil([&] { return firstOutcome->done.load(); }));
    // The server has not answered yet, so the first worker ended through the abort and not through
    // a reply.
    EXPECT_FALSE(gate.IsOpen());
    EXPECT_EQ(firstOutcome->strStatus, "The transfer was stopped");
    EXPECT_EQ(firstOutcome->strBody, "");
    EXPECT_FALSE(firstOutcome->bReported);
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return weakFirst.expired(); }));
    // Only messages after the abort count; the first job may have sent texts before it.
    for (size_t i = afterAbort; i < page.m_messages.size(); ++i)
        EXPECT_NE(page.m_messages[i].text.rfind("One: ", 0), 0u) << page.m_messages[i].text;
}

TEST_F(LookupJobTest, TwoPagesReceiveOnlyTheirOwnMessages) {
    CFixtureServer server;
    CGate gate;
    // Both answers wait until both requests are in, so the two fetches overlap.
    server.On("/both", [&gate](const httplib::Request&, httplib::Response& res) {
        gate.Wait();
        res.set_content(std::string(30000, 'b'), "text/html");
    });
    CTestPage lycos, msn;
    auto jobA = MakeJob(lycos, server.BaseUrl() + "/both", 0, "Lycos: %d bytes transferred.");
    auto jobB = MakeJob(msn, server.BaseUrl() + "/both", 0, "MSN: %d bytes transferred.");
    jobA->SetKey("lycos key");
    jobB->SetKey("msn key");
    // Sends the job's key once the fetch is over, so a message that went to the wrong page can be
    // recognised by its text.
    auto report = [](CLookupJob& j) {
        FetchAndReport(j, [](CLookupJob& done) {
            done.m_pPage->Send(CPageMessage{WM_KEYWORD_ROWS_READY, 0, 0, done.GetKey()});
        });
    };
    std::atomic<int> finished{0};
    for (auto& job : {jobA, jobB})
        StartLookup(job, [&, report](CLookupJob& j) {
            // The counter rises after the report, so when it reaches 2 both final messages have
            // been sent.
            report(j);
            ++finished;
        });
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests("/both") == 2; }));
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return finished == 2; }));
    struct Case {
        CTestPage* page;
        std::string prefix;
        std::string key;
    };
    for (const Case& c : {Case{&lycos, "Lycos: ", "lycos key"}, Case{&msn, "MSN: ", "msn key"}}) {
        ASSERT_FALSE(c.page->m_messages.empty());
        for (const auto& m : c.page->m_messages) {
            // Status texts carry the page's own prefix and the final message its own key; anything
            // else came from the other job.
            if (m.message == WM_LOOKUP_STATUS)
                EXPECT_EQ(m.text.rfind(c.prefix, 0), 0u) << m.text;
            else
                EXPECT_EQ(m.text, c.key);
        }
        EXPECT_EQ(c.page->m_messages.back().message, WM_KEYWORD_ROWS_READY);
        const auto texts = c.page->Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.prefix + "30000 bytes transferred."),
                  texts.end());
    }
}

TEST_F(LookupJobTest, ClosingThePageAndStoppingWorkersEndsAHungTransferAtOnce) {
    CHttpTimeouts t; // a receive time-out far beyond the test's patience
    t.receive = std::chrono::milliseconds(120000);
    SetDefaultHttpTimeouts(t);
    CRawServer server([](CRawConnection& c) {
        c.ReadRequest();
        c.Hold();
    });
    auto page = std::make_unique<CTestPage>();
    auto outcome = StartRecorded(MakeJob(*page, server.BaseUrl() + "/"));
    // Waits for the connection and a first text, so the stop below meets a transfer in progress
    // and not one that has yet to start.
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == 1 && !page->Texts().empty(); }));
    page.reset();
    const auto start = std::chrono::steady_clock::now();
    // Returns after the workers have been joined, so the outcome can be checked without waiting.
    // Five seconds against a receive time-out of 120 show that the transfer was broken off and did
    // not run out.
    AppWorkers().StopAndJoinAll();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome->done.load());
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(outcome->bReported);
    EXPECT_NE(outcome->strStatus, "Download complete");
}

TEST_F(LookupJobTest, SendToPageStopsAtAbortAndAtAGonePage) {
    CTestPage page;
    auto job = MakeJob(page, "http://127.0.0.1/");
    std::optional<intptr_t> sent[3];
    std::atomic<int> step{0};
    CGate go1, go2;
    // The worker and the test take turns through step and the two gates, so each send happens in a
    // known state: normal, aborted, then with the page closed. The results are read only after
    // step has reached 3.
    StartLookup(job, [&](CLookupJob& j) {
        sent[0] = SendToPage(j, CPageMessage{WM_KEYWORD_NO_SUGGESTIONS, 0, 0, "first"});
        step = 1;
        go1.Wait();
        sent[1] = SendToPage(j, CPageMessage{WM_KEYWORD_NO_SUGGESTIONS, 0, 0, "aborted"});
        j.m_bAbort = false; // as a second fetch would: the page link decides now
        step = 2;
        go2.Wait();
        sent[2] = SendToPage(j, CPageMessage{WM_KEYWORD_NO_SUGGESTIONS, 0, 0, "gone"});
        step = 3;
    });
    ASSERT_TRUE(WaitUntil([&] { return step == 1; }));
    AbortLookup(*job);
    go1.Open();
    ASSERT_TRUE(WaitUntil([&] { return step == 2; }));
    page.m_link->Close();
    go2.Open();
    ASSERT_TRUE(WaitUntil([&] { return step == 3; }));
    // A value means that the message was delivered; an empty result means that it was held back.
    EXPECT_TRUE(sent[0].has_value());
    EXPECT_FALSE(sent[1].has_value());
    EXPECT_FALSE(sent[2].has_value());
    ASSERT_EQ(page.m_messages.size(), 1u);
    EXPECT_EQ(page.m_messages[0].text, "first");
}

} // namespace
