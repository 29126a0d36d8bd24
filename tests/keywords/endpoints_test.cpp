/*
 * Tests the table of endpoints, whose built-in defaults are overridden key by key from ini text.
 * ParseEndpoints works on a string and LoadEndpointsFile on one path, while ReloadEndpoints reads
 * the files named by EndpointsFilePaths and changes what Endpoints() returns. That table and the
 * data folder are shared by the whole process, so tests that change them reload or reset at their
 * end. Bad input of any kind tried here, from a broken line to a FIFO, ends in the defaults and
 * not in an error.
 */
#include "resources/endpoints.h"

#include "platform/data_folder.h"
#include "support/file_cases.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using Strings = std::vector<std::string>;

TEST(Endpoints, ParseOverridesKeyByKey) {
    const CEndpoints d;
    // Mixes a byte order mark, both comment signs, CRLF and LF line ends, blanks around key and
    // value, and upper case in a section and a key. None of these may hide a value.
    const CEndpoints e = ParseEndpoints("\xEF\xBB\xBF; comment\r\n"
                                        "# another comment\r\n"
                                        "[Keywords]\r\n"
                                        "  LYCOS =  127.0.0.1:8080  \r\n"
                                        "[open_in]\n"
                                        "google=www.example.org\n"
                                        "[linkpop]\n"
                                        "msn=127.0.0.1:9\n"
                                        "[sitepop]\n"
                                        "alexa=alexa.example\n"
                                        "[recognize]\n"
                                        "overture = a.  b.example\tc\n");
    EXPECT_EQ(e.lycosSearch, "127.0.0.1:8080");
    EXPECT_EQ(e.openGoogle, "www.example.org");
    EXPECT_EQ(e.linkMsn, "127.0.0.1:9");
    EXPECT_EQ(e.alexaDetails, "alexa.example");
    // A recognize value is a list split at blanks and tabs; a run of blanks counts as one border,
    // so no empty item appears between a. and b.example.
    EXPECT_EQ(e.recognizeOverture, (Strings{"a.", "b.example", "c"}));
    // Everything not named keeps its default.
    EXPECT_EQ(e.teomaSearch, d.teomaSearch);
    EXPECT_EQ(e.linkLycos, d.linkLycos);
    EXPECT_EQ(e.recognizeLycos, d.recognizeLycos);
}

TEST(Endpoints, BadLinesAndValuesLeaveTheDefaults) {
    const CEndpoints d;
    // Each text is parsed on its own. The two with an explicit length contain a NUL byte, at which
    // the plain constructor would stop: the last text begins with one and would become empty. An
    // empty recognize value keeps the default list and does not clear it.
    const std::string bad[] = {
        "",
        "lycos=outside.any.section\n",
        "[keywords\nlycos=broken.header\n",
        "[keywords]\nlycos\n",
        "[keywords]\nlycos=\n",
        "[keywords]\nlycos=has blank\n",
        "[keywords]\nlycos=host/with/path\n",
        "[keywords]\nlycos=http://scheme.example\n",
        std::string("[keywords]\nlycos=nul\0byte\n", 26),
        "[keywords]\nunknown=x.example\n[nowhere]\nlycos=x.example\n",
        "[recognize]\nlycos=\nteoma=   \n",
        std::string("\x00\xff\xfe[[[==]]]\n=\n[]\n=x\n", 20),
    };
    for (const std::string& text : bad) {
        const CEndpoints e = ParseEndpoints(text);
        EXPECT_EQ(e.lycosSearch, d.lycosSearch) << text;
        EXPECT_EQ(e.recognizeLycos, d.recognizeLycos) << text;
        EXPECT_EQ(e.recognizeTeoma, d.recognizeTeoma) << text;
    }
    // A broken header does not let its keys reach the section before it.
    const CEndpoints e = ParseEndpoints("[keywords]\nteoma=t.example\n[open_in\nlycos=x.example\n");
    // The value set before the broken header stays valid; only what follows that header is
    // dropped.
    EXPECT_EQ(e.teomaSearch, "t.example");
    EXPECT_EQ(e.lycosSearch, d.lycosSearch);
}

TEST(Endpoints, FileInTheProgramFolderAndReload) {
    {
        CTempProgramFolder env;
        ReloadEndpoints();
        EXPECT_EQ(Endpoints().teomaSearch, CEndpoints().teomaSearch); // no file: defaults

        env.WriteFile("endpoints.ini", "[keywords]\nteoma=127.0.0.1:5555\n");
        // Held across the reload on purpose: callers may keep a reference, so a reload must not
        // change or free the table it points to.
        const CEndpoints& before = Endpoints();
        ReloadEndpoints();
        EXPECT_EQ(Endpoints().teomaSearch, "127.0.0.1:5555");
        // A reference taken before the reload still reads its own values.
        EXPECT_EQ(before.teomaSearch, CEndpoints().teomaSearch);

        env.WriteFile("endpoints.ini", std::string(2 * 1024 * 1024, '['));
        ReloadEndpoints();
        EXPECT_EQ(Endpoints().teomaSearch, CEndpoints().teomaSearch);
    }
    // Stands outside the block so that the temporary folder is gone when the table is read again
    // for later tests.
    ReloadEndpoints();
}

TEST(Endpoints, LoadEndpointsFileOnAMissingOrOddPath) {
    CTempProgramFolder env;
    EXPECT_EQ(LoadEndpointsFile(env.PathOf("none.ini")).lycosSearch, CEndpoints().lycosSearch);
    // A folder in place of the file is treated like a missing file.
    EXPECT_EQ(LoadEndpointsFile(env.Folder()).lycosSearch, CEndpoints().lycosSearch);
}

void WriteText(const std::string& path, const std::string& text) {
    // An ofstream creates no folders, so the parent is made first. The path needs a slash: without
    // one rfind gives npos and a folder with the file's own name would be made.
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary) << text;
}

// The system's files, the user's, then the data folder's: each one's keys over the earlier.
TEST(Endpoints, SystemThenUserThenDataFolderKeyByKey) {
    CTempProgramFolder env;
    QTemporaryDir other;
    const std::string sys1 = other.path().toStdString() + "/sys1";
    const std::string sys2 = other.path().toStdString() + "/sys2";
    const std::string data = other.path().toStdString() + "/data/";
    // The first of XDG_CONFIG_DIRS is the most important; a relative entry is no folder.
    setenv("XDG_CONFIG_DIRS", (sys2 + ":relative:" + sys1).c_str(), 1);
    // Moves the data folder away from the program folder, so that the two can be told apart below.
    SetDataFolder(data);
    // The list runs from least to most important, because each file read later overrides the
    // earlier ones. That turns the order of XDG_CONFIG_DIRS around: sys2 is named first there and
    // comes after sys1 here.
    EXPECT_EQ(EndpointsFilePaths(),
              (Strings{sys1 + "/Fennimore/endpoints.ini", sys2 + "/Fennimore/endpoints.ini",
                       env.ConfigHome() + "/Fennimore/endpoints.ini", data + "endpoints.ini"}));

    WriteText(sys1 + "/Fennimore/endpoints.ini",
              "[keywords]\nlycos=sys1\nteoma=sys1\n[linkpop]\nmsn=sys1\ngoogle=sys1\n");
    WriteText(sys2 + "/Fennimore/endpoints.ini",
              "[keywords]\nlycos=sys2\nteoma=sys2\n[linkpop]\nmsn=sys2\n");
    // The blank makes the user's msn value invalid, so it must not hide the one from sys2.
    WriteText(env.ConfigHome() + "/Fennimore/endpoints.ini",
              "[keywords]\nlycos=user\nteoma=user\n[linkpop]\nmsn=bad value\n");
    WriteText(data + "endpoints.ini", "[keywords]\nlycos=data\n");
    // The program folder is not the data folder here: its file is not read.
    env.WriteFile("endpoints.ini", "[sitepop]\nalexa=program\n");
    ReloadEndpoints();
    // lycos is in four files and the last wins; teoma is missing in the data folder, so the user's
    // holds. msn falls back to sys2 past the bad user value, and google is set by sys1 alone.
    EXPECT_EQ(Endpoints().lycosSearch, "data");
    EXPECT_EQ(Endpoints().teomaSearch, "user");
    EXPECT_EQ(Endpoints().linkMsn, "sys2");
    EXPECT_EQ(Endpoints().linkGoogle, "sys1");
    EXPECT_EQ(Endpoints().alexaDetails, CEndpoints().alexaDetails);

    // Without XDG_CONFIG_DIRS the system's folder is /etc/xdg.
    unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(EndpointsFilePaths().front(), "/etc/xdg/Fennimore/endpoints.ini");
    // Points the data folder back to the program folder, as the other tests expect, and then drops
    // the values read from the temporary files.
    SetDataFolder(env.Folder());
    ReloadEndpoints();
}

} // namespace

namespace {

// A FIFO as endpoints.ini must not stall the first lookup: it reads as no file.
TEST(Endpoints, AFifoInPlaceOfTheFileGivesTheDefaults) {
    CTempProgramFolder folder;
    CFifoGuard fifo(folder.PathOf("endpoints.ini"));
    // A plain open of a FIFO for reading waits until some process opens it for writing, and here
    // none is meant to.
    const CEndpoints ep = LoadEndpointsFile(folder.PathOf("endpoints.ini"));
    EXPECT_EQ(ep.lycosSearch, CEndpoints().lycosSearch);
    EXPECT_FALSE(fifo.Fired());
}

} // namespace
