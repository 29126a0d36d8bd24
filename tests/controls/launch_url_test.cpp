/*
 * Checks how a URL is handed to the desktop's opener, when the registered browser is tried
 * instead, and which result code comes back. Most tests set up a CFakeDesktop, launch, and then
 * read what the fake programs recorded. LaunchUrlAndWait returns the code directly, while
 * LaunchUrl returns at once and passes it to a callback tied to a context object. The last three
 * tests use tables to check the pure steps: program outcome to code, registered command to
 * argument vector, and code to message.
 */
#include "controls/launch_url.h"
#include "fake_desktop.h"
#include "platform/worker_set.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using Args = std::vector<std::string>;

namespace {
// Holds spaces, both kinds of quotes, command substitution, a pipe, a redirection, globs and a
// trailing space. Had a shell parsed it anywhere on the way, the recorded argument would differ
// from this string.
const std::string kNastyUrl =
    "http://example.com/a b?q=\"quoted\" 'single';echo $(id) `id` &x=1|cat > /tmp/x *~ ";
}

TEST(LaunchUrl, OpenerGetsTheUrlAsOneUnchangedArgument) {
    for (const std::string& url : {kNastyUrl, std::string("  lead and trail  "),
                                   std::string("http://a.com/?a=1&b=2;c=$HOME")}) {
        SCOPED_TRACE(url);
        // A new desktop for each URL, so that the .done mark and the record cannot be left over
        // from the previous one.
        CFakeDesktop desk;
        desk.AddRecordingProgram("xdg-open");
        // Codes above 32 mean success, as with ShellExecute; 32 and below are errors.
        EXPECT_GT(LaunchUrlAndWait(url), 32);
        // Success can be reported while the program is still running, so its record may not be
        // there yet when the call returns.
        ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
        EXPECT_EQ(desk.Recorded("xdg-open"), Args{url});
    }
}

TEST(LaunchUrl, WithoutOpenerOrBrowserTheFileIsNotFound) {
    CFakeDesktop desk;
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_FNF);
}

TEST(LaunchUrl, OpenerFailureWithoutRegisteredBrowserReturnsTheOpenersCode) {
    CFakeDesktop desk;
    desk.AddRecordingProgram("xdg-open", 3);
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_NOASSOC);

    // Registered, but the entry does not exist or has no command.
    desk.RegisterBrowser("gone.desktop");
    // The opener has failed with 3 and the fallback finds nothing to run, so the code of the
    // opener's exit stays the result.
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_NOASSOC);
    desk.RegisterBrowser("noexec.desktop");
    desk.WriteEntry("noexec.desktop", "[Desktop Entry]\nName=No command\n");
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_NOASSOC);
}

TEST(LaunchUrl, FallsBackToTheRegisteredBrowserWithAnArgumentVector) {
    CFakeDesktop desk;
    desk.AddRecordingProgram("xdg-open", 4);
    desk.AddRecordingProgram("web browser");
    // The id has a dash where the path has a folder: "vendor-web.desktop" is looked up as
    // vendor/web.desktop.
    desk.RegisterBrowser("vendor-web.desktop");
    // Found through the vendor sub-folder form of the id.
    desk.WriteEntry("vendor/web.desktop", "[Desktop Entry]\nType=Application\nExec=\"" +
                                              desk.Bin() +
                                              "web browser\" --new-window \"%u\" --extra\n");
    EXPECT_GT(LaunchUrlAndWait(kNastyUrl), 32);
    ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("web browser"); }));
    // The command is cut at the quoted "%u", so --extra is dropped, and the program name with a
    // space in it stays one word.
    EXPECT_EQ(desk.Recorded("web browser"), (Args{"--new-window", kNastyUrl}));
    EXPECT_EQ(desk.Recorded("xdg-open"), Args{kNastyUrl});
}

TEST(LaunchUrl, RegisteredBrowserThatIsMissingIsAFileNotFound) {
    CFakeDesktop desk;
    desk.RegisterBrowser("web.desktop");
    desk.WriteEntry("web.desktop", "[Desktop Entry]\nExec=no-such-browser %U\n");
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_FNF);
}

TEST(LaunchUrl, AUrlThatLooksLikeAnOptionNeverReachesTheBrowser) {
    CFakeDesktop desk;
    desk.AddRecordingProgram("xdg-open", 1);
    desk.AddRecordingProgram("browser");
    desk.RegisterBrowser("web.desktop");
    desk.WriteEntry("web.desktop", "[Desktop Entry]\nExec=browser %u\n");
    // Exit code 1 of the opener maps to SE_ERR_ASSOCINCOMPLETE. It stays the result although a
    // working browser is registered, because a URL starting with '-' would be read there as an
    // option.
    EXPECT_EQ(LaunchUrlAndWait("--remote-debugging-port=9222"), SE_ERR_ASSOCINCOMPLETE);
    EXPECT_FALSE(desk.HasRun("browser"));
}

TEST(LaunchUrl, StartFailuresOfTheOpenerMapToTheirCodes) {
    CFakeDesktop desk;
    // Mode 0644 has no execute bit, so starting the file fails with EACCES.
    desk.WriteBinFile("xdg-open", "#!/bin/sh\nexit 0\n", 0644);
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), SE_ERR_ACCESSDENIED);
    // The literal is split after \x7f because the E of ELF is a hex digit and would join the
    // escape. The length of 15 is given because the bytes include a NUL. The file has the ELF
    // magic but no valid header, so starting it fails with ENOEXEC.
    desk.WriteBinFile("xdg-open",
                      std::string("\x7f"
                                  "ELF garbage\0\1\2",
                                  15),
                      0755);
    EXPECT_EQ(LaunchUrlAndWait("http://a.com/"), ERROR_BAD_FORMAT);
}

// The window never waits for the opener: the call returns while the opener still decides, and
// the outcome arrives later on the UI thread. An opener that fails late is a failure: the
// registered browser is tried then, and without one the opener's code is the outcome.
TEST(LaunchUrl, ReturnsAtOnceAndReportsTheOpenersLateVerdict) {
    struct Case {
        int nOpenerExit;
        bool bBrowser;
        int nResult;
    };
    // Exit 3 without a browser gives the opener's own code. Exit 4 with a browser ends as opened,
    // because the fallback started. Exit 0 leaves the registered browser unused.
    const Case cases[] = {
        {3, false, SE_ERR_NOASSOC},
        {4, true, LAUNCH_OPENED},
        {0, true, LAUNCH_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nOpenerExit);
        CFakeDesktop desk;
        desk.AddGatedProgram("xdg-open", c.nOpenerExit);
        if (c.bBrowser) {
            desk.AddRecordingProgram("browser");
            desk.RegisterBrowser("web.desktop");
            desk.WriteEntry("web.desktop", "[Desktop Entry]\nExec=browser %u\n");
        }
        std::optional<int> result;
        QObject context;
        LaunchUrl("http://a.com/", SW_SHOW, &context, [&](int n) { result = n; });
        EXPECT_FALSE(result) << "reported before the opener answered";
        ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
        // Delivers whatever is already queued for the UI thread, so a result posted too early
        // would show up in the next check.
        ProcessEvents();
        EXPECT_FALSE(result) << "reported before the opener answered";
        ASSERT_TRUE(desk.OpenGate("xdg-open"));
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.nResult);
        // The result may arrive before the browser's script has made its mark, hence the wait. In
        // the other cases no browser should have run at all.
        if (c.bBrowser && c.nOpenerExit != 0)
            EXPECT_TRUE(WaitUntil([&] { return desk.HasRun("browser"); }));
        else
            EXPECT_FALSE(desk.HasRun("browser"));
    }
}

// Links open in the order asked; a caller that has gone by then hears nothing.
TEST(LaunchUrl, OpensInOrderAndForgetsAGoneCaller) {
    CFakeDesktop desk;
    desk.AddGatedProgram("xdg-open", 0);
    std::vector<int> results;
    auto gone = std::make_unique<QObject>();
    LaunchUrl("http://first/", SW_SHOW, gone.get(), [&](int n) { results.push_back(n); });
    QObject context;
    // The second callback stores -n and the first n, so the sign in results tells which caller was
    // notified.
    LaunchUrl("http://second/", SW_SHOW, &context, [&](int n) { results.push_back(-n); });
    ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("xdg-open"); }));
    // The first opener is still at its gate, so the record must not hold the second URL yet.
    EXPECT_EQ(desk.Recorded("xdg-open"), Args{"http://first/"});
    gone.reset();
    ASSERT_TRUE(desk.OpenGate("xdg-open"));
    // HasRun would be true already from the first run, so this waits for the record itself to
    // change. Both runs use the same gate, which is why it is opened twice.
    ASSERT_TRUE(WaitUntil([&] { return desk.Recorded("xdg-open") == Args{"http://second/"}; }));
    ASSERT_TRUE(desk.OpenGate("xdg-open"));
    ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<int>{-LAUNCH_OPENED});
}

TEST(LaunchUrl, CodeOfAProgramRun) {
    struct Case {
        ProgramRun run;
        int code;
    };
    // Each run is start error, finished, exit code. A start error decides first; otherwise an
    // unfinished run counts as opened, and only a finished one is judged by its exit code. An
    // errno without a code of its own comes back negated, as with EINVAL, while EAGAIN gives 0.
    const Case cases[] = {
        {{ENOENT, false, -1}, SE_ERR_FNF},
        {{ENOTDIR, false, -1}, SE_ERR_PNF},
        {{EACCES, false, -1}, SE_ERR_ACCESSDENIED},
        {{ENOMEM, false, -1}, SE_ERR_OOM},
        {{E2BIG, false, -1}, SE_ERR_OOM},
        {{ENOEXEC, false, -1}, ERROR_BAD_FORMAT},
        {{ETXTBSY, false, -1}, SE_ERR_SHARE},
        {{EAGAIN, false, -1}, 0},
        {{EINVAL, false, -1}, -EINVAL},
        {{0, false, -1}, LAUNCH_OPENED}, // still running after the wait
        {{0, true, 0}, LAUNCH_OPENED},
        {{0, true, 1}, SE_ERR_ASSOCINCOMPLETE},
        {{0, true, 2}, SE_ERR_FNF},
        {{0, true, 3}, SE_ERR_NOASSOC},
        {{0, true, 4}, SE_ERR_ASSOCINCOMPLETE},
        {{0, true, -1}, SE_ERR_ASSOCINCOMPLETE}, // killed by a signal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.run.nStartError << "/" << c.run.bFinished << "/" << c.run.nExitCode);
        EXPECT_EQ(LaunchCodeFor(c.run), c.code);
    }
}

TEST(LaunchUrl, RegisteredCommandLines) {
    struct Case {
        std::string registered;
        std::string line;
        Args argv;
    };
    const std::string url = "http://a.com/x y?p=1&q=2";
    // The line is cut at the placeholder and a space plus the URL is appended, so "firefox-esr %u"
    // becomes "firefox-esr " + " " + url, with two spaces. For the same reason --file=%F yields
    // "--file=" and the URL as separate arguments. In the argument vector the URL stays whole
    // despite its space, %i disappears, %% becomes % and %c is kept as it is.
    const Case cases[] = {
        // quoted placeholder: cut at its opening quote, later arguments dropped
        {R"("C:\Program Files\Internet Explorer\iexplore.exe" -nohome "%1" -x)",
         R"("C:\Program Files\Internet Explorer\iexplore.exe" -nohome  )" + url,
         {R"(C:\Program Files\Internet Explorer\iexplore.exe)", "-nohome", url}},
        {R"("/opt/My Browser/run" --new-window "%u" --extra %U)",
         R"("/opt/My Browser/run" --new-window  )" + url,
         {"/opt/My Browser/run", "--new-window", url}},
        // the quoted form wins over an earlier bare one
        {R"(app %f --x "%u")", R"(app %f --x  )" + url, {"app", "--x", url}},
        // bare placeholder
        {"netscape.exe -url %1 -new", "netscape.exe -url  " + url, {"netscape.exe", "-url", url}},
        {"firefox-esr %u", "firefox-esr  " + url, {"firefox-esr", url}},
        {"chromium %U", "chromium  " + url, {"chromium", url}},
        {"viewer --file=%F", "viewer --file= " + url, {"viewer", "--file=", url}},
        {R"(env MOZ_X=1 /usr/bin/firefox -P "my profile" --class=%c %i %u)",
         R"(env MOZ_X=1 /usr/bin/firefox -P "my profile" --class=%c %i  )" + url,
         {"env", "MOZ_X=1", "/usr/bin/firefox", "-P", "my profile", "--class=%c", url}},
        {R"("/opt/we\"ird\\dir/b\$in" 100%% %U)",
         R"("/opt/we\"ird\\dir/b\$in" 100%%  )" + url,
         {R"(/opt/we"ird\dir/b$in)", "100%", url}},
        // none: the URL goes at the end
        {"browser.exe", "browser.exe " + url, {"browser.exe", url}},
        {"lynx  -accept_all_cookies",
         "lynx  -accept_all_cookies " + url,
         {"lynx", "-accept_all_cookies", url}},
        {"", " " + url, {url}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        EXPECT_EQ(BrowserCommandLine(c.registered, url), c.line);
        EXPECT_EQ(BrowserArgv(c.registered, url), c.argv);
    }
}

TEST(LaunchUrl, FailureTexts) {
    // Numbers are written out because they are shown to the user in the unknown cases; -22 is what
    // a start failing with EINVAL gives on Linux. The space that ends the text for 26 is part of
    // the expected string.
    const std::pair<int, std::string> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE "
             "transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {7, "Unknown Error (7) occurred."},
        {1, "Unknown Error (1) occurred."},
        {-22, "Unknown Error (-22) occurred."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(LaunchErrorText(code), text) << code;
}
