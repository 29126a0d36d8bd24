// "lexoria --update-lists": the real program, without a display, in a folder of its own.
#include "ranks/ranks_store.h"
#include "ranks_fixtures.h"
#include "support/fixture_server.h"
#include "support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct CRunResult {
    int status = -1;
    std::string out, err;
};

class UpdateListsCli : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer cannot start programs from a threaded process";
#endif
        // A copy of the program in the temporary folder: that is its program and data folder.
        m_exe = m_folder.PathOf("lexoria");
        std::filesystem::copy_file(LEXORIA_EXE, m_exe);
        const std::string zip = ZipOf({{"top-1m.csv", TrancoCsv(2500, {{4, "example.co.uk"}})}});
        m_server.On("/top-1m.csv.zip", [zip](const httplib::Request&, httplib::Response& r) {
            r.set_header("Last-Modified", "Fri, 18 Dec 2026 06:00:00 GMT");
            r.set_content(zip, "application/zip");
        });
        m_server.Page("/top-1m-id", 200, "Q7W8E", "text/plain");
        m_server.Page("/majestic_million.csv", 200, MajesticCsv(1200), "text/csv");
    }
    void PointAt(const std::string& majesticPath) {
        m_folder.WriteFile("endpoints.ini",
                           "[ranks]\ntranco = " + m_server.BaseUrl() +
                               "/top-1m.csv.zip\ntranco_id = " + m_server.BaseUrl() +
                               "/top-1m-id\nmajestic = " + m_server.BaseUrl() + majesticPath +
                               "\n");
    }
    CRunResult Start() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        const QString home = QString::fromStdString(m_folder.Folder());
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "config");
        env.insert("XDG_DATA_HOME", home + "data");
        env.insert("XDG_RUNTIME_DIR", home);
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(m_exe), {"--update-lists"});
        CRunResult r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "--update-lists did not end";
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    CTempProgramFolder m_folder;
    CFixtureServer m_server;
    std::string m_exe;
};

TEST_F(UpdateListsCli, UpdatesEveryListWithoutADisplay) {
    PointAt("/majestic_million.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: " +
                         TodayUtc() + ", 1200 rows\n");
    EXPECT_NE(r.err.find("Tranco: importing"), std::string::npos) << r.err;
    std::string error;
    auto store = CRanksStore::Open(m_folder.PathOf("ranks.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Lookup({"example.co.uk"})[0].trancoRank, 4);
}

TEST_F(UpdateListsCli, OneListFailingEndsWithStatusOne) {
    PointAt("/missing.csv");
    const CRunResult r = Start();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Tranco: 2026-12-18, 2500 rows (list Q7W8E)\n"
                     "Majestic Million: not updated: the server answered 404\n");
}

} // namespace
