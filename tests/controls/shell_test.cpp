/*
 * Checks how desktop entries are found, read and split into words, and how child programs are run
 * and queried. Nearly every test starts with a CFakeDesktop, writes entries or small programs into
 * it and then calls the functions under test, which see its data folder and its programs. Reading
 * and splitting are tested apart: ReadDesktopExec leaves quotes and field codes in the command,
 * and SplitExecWords resolves them. The last tests cover a query stopped from another thread and
 * children still running when the wait ends.
 */
#include "fake_desktop.h"
#include "platform/shell.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using Args = std::vector<std::string>;

TEST(DesktopEntry, ExecOfTheDesktopEntryGroup) {
    CFakeDesktop desk;
    desk.WriteEntry("a.desktop", "# comment\n[Other]\nExec=wrong\n\n[Desktop Entry]\r\n"
                                 "Name=A\r\nExec[de]=localised\r\nExec = \"/opt/a\\sb\" %u "
                                 "\\\\x\r\n[Desktop Action new]\nExec=later\n");
    EXPECT_EQ(ReadDesktopExec(desk.Data() + "applications/a.desktop"),
              std::optional<std::string>("\"/opt/a b\" %u \\x"));
    // The right group exists but has no Exec of its own; the next group's must not be taken, so
    // the result equals that of a missing file.
    desk.WriteEntry("b.desktop", "[Desktop Entry]\nName=B\n[Other]\nExec=wrong\n");
    EXPECT_EQ(ReadDesktopExec(desk.Data() + "applications/b.desktop"), std::nullopt);
    EXPECT_EQ(ReadDesktopExec(desk.Data() + "applications/missing.desktop"), std::nullopt);
}

TEST(DesktopEntry, FoundInTheDataFolders) {
    CFakeDesktop desk;
    desk.WriteEntry("plain.desktop", "[Desktop Entry]\n");
    desk.WriteEntry("kde4/tool-x.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(FindDesktopEntry("plain.desktop"), desk.Data() + "applications/plain.desktop");
    // A dash in an id can stand for a folder below applications. Here the first dash becomes a
    // slash and the second stays part of the file name.
    EXPECT_EQ(FindDesktopEntry("kde4-tool-x.desktop"),
              desk.Data() + "applications/kde4/tool-x.desktop");
    EXPECT_EQ(FindDesktopEntry("none.desktop"), "");
    // Put after applications/, this id would reach a file that exists, so the empty result shows
    // that the id itself is refused.
    EXPECT_EQ(FindDesktopEntry("../applications/plain.desktop"), "");
    EXPECT_EQ(FindDesktopEntry(""), "");
}

TEST(DesktopEntry, RegisteredBrowserIdIsAFileName) {
    CFakeDesktop desk;
    EXPECT_EQ(RegisteredWebBrowserEntry(), ""); // no xdg-mime
    desk.RegisterBrowser("firefox-esr.desktop");
    EXPECT_EQ(RegisteredWebBrowserEntry(), "firefox-esr.desktop");
    // An id that holds a path counts as no browser, the same as an empty answer.
    desk.RegisterBrowser("../../etc/evil.desktop");
    EXPECT_EQ(RegisteredWebBrowserEntry(), "");
    desk.RegisterBrowser("");
    EXPECT_EQ(RegisteredWebBrowserEntry(), "");
}

TEST(DesktopEntry, ExecWords) {
    // Quoted and unquoted parts that touch form one word. Inside double quotes a backslash escapes
    // the quote, backtick, dollar and backslash, but stays before n; outside them it is a plain
    // character, as is the single quote. A dropped field code leaves no empty word, whereas ""
    // does give one. %%u yields %u because the pair is consumed before the u is looked at.
    const std::pair<std::string, Args> cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\t a\tb ", {"a", "b"}},
        {R"("a b" c"d e"f)", {"a b", "cd ef"}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"("q\"\`\$\\\n")", {R"(q"`$\\n)"}},
        {R"(back\slash 'single quoted')", {R"(back\slash)", "'single", "quoted'"}},
        {"run %i %c %k %u %F 50%% %%u", {"run", "50%", "%u"}},
        {R"(open "unterminated arg)", {"open", "unterminated arg"}},
        {"", {}},
    };
    for (const auto& [cmd, words] : cases)
        EXPECT_EQ(SplitExecWords(cmd), words) << cmd;
}

TEST(Programs, RunReportsStartErrorsAndExitStatus) {
    CFakeDesktop desk;
    EXPECT_EQ(RunProgram({"missing"}, std::chrono::milliseconds(1000)).nStartError, ENOENT);
    // With no program name at all the caller gets the same error as for an unknown program.
    EXPECT_EQ(RunProgram({}, std::chrono::milliseconds(1000)).nStartError, ENOENT);
    desk.AddRecordingProgram("five", 5);
    const ProgramRun run = RunProgram({"five", "a b"}, std::chrono::milliseconds(10000));
    EXPECT_EQ(run.nStartError, 0);
    EXPECT_TRUE(run.bFinished);
    EXPECT_EQ(run.nExitCode, 5);
    // The blank inside the argument survives, so the words reach the program without being split
    // again.
    EXPECT_EQ(desk.Recorded("five"), Args{"a b"});
    // A path runs without PATH lookup.
    desk.AddRecordingProgram("by path");
    EXPECT_EQ(RunProgram({desk.Bin() + "by path"}, std::chrono::milliseconds(10000)).nExitCode, 0);
}

TEST(Programs, QueryOutput) {
    CFakeDesktop desk;
    // Printing a bar after each argument makes the argument borders visible in the output.
    desk.WriteBinFile("say", "#!/bin/sh\nprintf '%s|' \"$@\"\n", 0755);
    desk.WriteBinFile("fail", "#!/bin/sh\nprintf out\nexit 2\n", 0755);
    EXPECT_EQ(QueryProgramOutput({"say", "x y", "z"}, std::chrono::milliseconds(10000)),
              std::optional<std::string>("x y|z|"));
    // This program prints before it exits with 2: output that came with a failing status is not
    // handed out.
    EXPECT_EQ(QueryProgramOutput({"fail"}, std::chrono::milliseconds(10000)), std::nullopt);
    EXPECT_EQ(QueryProgramOutput({"missing"}, std::chrono::milliseconds(10000)), std::nullopt);
    // More than a pipe holds: read while the program writes, or it waits on a full pipe.
    desk.WriteBinFile("much",
                      "#!/bin/sh\ni=0\nwhile [ $i -lt 4000 ]; do printf '%099d\\n' $i; "
                      "i=$((i+1)); done\n",
                      0755);
    const auto much = QueryProgramOutput({"much"}, std::chrono::milliseconds(60000));
    ASSERT_TRUE(much);
    // 4000 lines of 99 digits and a newline make 400000 bytes; the last 100 are 95 zeros, 3999 and
    // the newline, so neither end of the output is lost.
    EXPECT_EQ(much->size(), 400000u);
    EXPECT_EQ(much->substr(much->size() - 100), std::string(95, '0') + "3999\n");
}

// A query that does not answer ends, its program killed, once the caller is told to stop.
TEST(Programs, QueryEndsWhenStopped) {
    CFakeDesktop desk;
    desk.AddGatedProgram("silent", 0);
    std::atomic<bool> stop{false}, bEnded{false};
    // Starts with a value so that the nullopt at the end can only come from the query's return.
    std::optional<std::string> out("not yet");
    std::thread asker([&] {
        // The timeout is far longer than the test waits, which leaves the stop flag as the reason
        // for an early end.
        out = QueryProgramOutput({"silent"}, std::chrono::hours(1), &stop);
        bEnded = true;
    });
    // The flag is raised only once the program runs, so the test covers a running child and not a
    // query stopped before its start.
    EXPECT_TRUE(WaitUntil([&] { return desk.HasRun("silent"); }));
    EXPECT_FALSE(bEnded);
    stop = true;
    const bool bStopped = WaitUntil([&] { return bEnded.load(); });
    // Without this a query that ignored the flag would keep join waiting for up to an hour.
    if (!bStopped)
        desk.OpenGate("silent"); // lets the asker go
    asker.join();
    EXPECT_TRUE(bStopped);
    // Read after join, since the asker thread writes this variable without a lock.
    EXPECT_EQ(out, std::nullopt);
}

namespace {
// Zombie children of this process, from /proc.
int ZombieChildren() {
    int n = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool bNumber = false;
        name.toInt(&bNumber);
        if (!bNumber)
            continue;
        QFile f(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        // A process can end between the listing and this open; it is then skipped.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The program name stands in parentheses and may itself hold blanks or a closing one, so
        // the fields are counted from the last. With "12 (a) b) Z 7", the rest after it splits
        // into Z, the state, and 7, the parent.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toInt() == getpid())
            ++n;
    }
    return n;
}
} // namespace

TEST(Programs, ChildrenThatOutliveTheWaitAreReaped) {
    CFakeDesktop desk;
    desk.AddRecordingProgram("quick");
    for (int i = 0; i < 3; ++i) {
        // With no time to wait, the call can return before the child ends, so reaping must happen
        // after it.
        const ProgramRun run = RunProgram({"quick"}, std::chrono::milliseconds(0));
        EXPECT_EQ(run.nStartError, 0);
    }
    // Comes before the zombie count, because a count of zero proves nothing while no child has
    // run.
    ASSERT_TRUE(WaitUntil([&] { return desk.HasRun("quick"); }));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren() == 0; }));
}
