#pragma once
// A stand-in page (a link whose handler records every message on the UI thread) and helpers
// that run a lookup on a real worker and wait for it.
#include "net/fetch_page.h"
#include "net/lookup_job.h"
#include "net/messages.h"
#include "platform/http_session.h"
#include "platform/worker_set.h"
#include "support/test_env.h"

#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTestPage {
public:
    CTestPage() {
        m_link = CPageLink::Create(&m_context, [this](const CPageMessage& msg) -> intptr_t {
            m_messages.push_back(msg);
            if (onMessage)
                onMessage(msg);
            return 0;
        });
    }
    ~CTestPage() { m_link->Close(); }

    // The status texts received, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : m_messages)
            if (m.message == WM_LOOKUP_STATUS && m.wParam == kStatusText)
                texts.push_back(m.text);
        return texts;
    }

    QObject m_context;
    std::shared_ptr<CPageLink> m_link;
    std::vector<CPageMessage> m_messages; // UI thread only
    std::function<void(const CPageMessage&)> onMessage;
};

// What a test worker saw; written by the worker before done turns true.
struct CFetchOutcome {
    std::string strStatus;
    std::string strBody;
    bool bReported = false;
    std::atomic<bool> done{false};
};

inline std::shared_ptr<CLookupJob> MakeJob(CTestPage& page, const std::string& url,
                                           int32_t limit = 0, const std::string& format = "") {
    auto job = std::make_shared<CLookupJob>();
    job->SetUrl(url);
    job->SetKey("key");
    job->m_pPage = page.m_link;
    job->m_nByteLimit = limit;
    job->SetProgressFormat(format);
    return job;
}

// Starts the job on a worker that runs the shared worker steps and records the outcome.
inline std::shared_ptr<CFetchOutcome> StartRecorded(std::shared_ptr<CLookupJob> job) {
    auto outcome = std::make_shared<CFetchOutcome>();
    StartLookup(std::move(job), [outcome](CLookupJob& j) {
        const bool reported = FetchAndReport(j, [](CLookupJob&) {});
        outcome->strStatus = j.m_strStatus;
        outcome->strBody = j.m_strBody;
        outcome->bReported = reported;
        outcome->done = true;
    });
    return outcome;
}

// Runs one fetch to its end; fails the test when it does not end in time.
inline std::shared_ptr<CFetchOutcome> RunFetch(CTestPage& page, const std::string& url,
                                               int32_t limit = 0, const std::string& format = "") {
    auto outcome = StartRecorded(MakeJob(page, url, limit, format));
    EXPECT_TRUE(WaitUntil([&] { return outcome->done.load(); })) << url;
    return outcome;
}

// Every net test starts without proxy settings and with short time-outs.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTPS_PROXY",
                                 "ALL_PROXY", "all_proxy", "NO_PROXY"})
            unsetenv(name);
        CHttpTimeouts t;
        t.connect = std::chrono::milliseconds(3000);
        t.receive = std::chrono::milliseconds(3000);
        SetDefaultHttpTimeouts(t);
    }
    void TearDown() override {
        SetDefaultHttpTimeouts(CHttpTimeouts());
        AppWorkers().StopAndJoinAll();
    }
};
