#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CRun {
    CCommandLine result;
    std::string out, err;
};

std::string Contents(std::FILE* f) {
    // The parser leaves the position behind what it wrote, so without the rewind nothing would be
    // read. Closing a tmpfile() also deletes it, so f is spent after this call.
    std::rewind(f);
    std::string text;
    char buf[1024];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

CRun Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/lexoria");
    std::vector<char*> argv;
    // The pointers reach into the strings of args, so the program name has to be inserted before
    // this loop; a later insertion could move the strings.
    for (std::string& a : args)
        argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CRun run;
    run.result = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = Contents(out);
    run.err = Contents(err);
    return run;
}

using EAction = CCommandLine::EAction;

TEST(CommandLine, NoArgumentsOpenTheWindow) {
    const CRun run = Parse({});
    EXPECT_EQ(run.result.action, EAction::RunWindow);
    EXPECT_EQ(run.out + run.err, "");
}

TEST(CommandLine, HelpAndVersionPrintAndEnd) {
    for (const char* opt : {"--help", "-h"}) {
        const CRun run = Parse({opt});
        EXPECT_EQ(run.result.action, EAction::Exit) << opt;
        EXPECT_EQ(run.result.exitCode, 0) << opt;
        EXPECT_EQ(run.out.rfind("Usage: lexoria", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    for (const char* opt : {"--version", "-v"}) {
        const CRun run = Parse({opt});
        EXPECT_EQ(run.result.action, EAction::Exit);
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(run.out, "Lexoria 1.0\n");
    }
}

TEST(CommandLine, UnknownOptionsAndArgumentsSayOneLineAndEndWithTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"-x"}, {"--help=yes"}, {"file.txt"}, {"--version", "extra"}}) {
        const CRun run = Parse(args);
        EXPECT_EQ(run.result.action, EAction::Exit) << args[0];
        EXPECT_EQ(run.result.exitCode, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        ASSERT_FALSE(run.err.empty()) << args[0];
        // The first newline must also be the last character, which means exactly one line: "a\n"
        // gives 1 and 1, "a\nb\n" gives 1 and 3.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.rfind("lexoria: ", 0), 0u) << run.err;
    }
}

} // namespace

namespace {

// The toolkit's own options reach the application object, which takes them out of argv.
TEST(CommandLine, ToolkitOptionsOpenTheWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string platform, display;
    };
    const std::vector<Case> cases = {
        {{"-style", "Fusion"}, "", ""},
        {{"--style", "Fusion"}, "", ""},
        {{"-style=Fusion"}, "", ""},
        {{"--stylesheet=/tmp/x.qss"}, "", ""},
        {{"-stylesheet", "/tmp/x.qss"}, "", ""},
        {{"-platform", "offscreen"}, "offscreen", ""},
        {{"--platform", "xcb"}, "xcb", ""},
        {{"-display", ":7"}, "", ":7"},
        {{"-platform", "xcb", "-display", ":3.0", "-reverse"}, "xcb", ":3.0"},
        {{"-reverse"}, "", ""},
        {{"-qwindowgeometry", "640x480+10+10"}, "", ""},
        {{"-geometry", "640x480"}, "", ""},
        {{"-qwindowtitle", "Keywords"}, "", ""},
        // A value that looks like an option is still the value.
        {{"-qwindowtitle", "--frob"}, "", ""},
        {{"-qwindowicon", "/tmp/i.png"}, "", ""},
        {{"-platformpluginpath", "/tmp"}, "", ""},
        {{"-platformtheme", "gtk3"}, "", ""},
        {{"-plugin", "evdevmouse"}, "", ""},
        {{"-session", "abc"}, "", ""},
        {{"-fontengine", "freetype"}, "", ""},
        {{"-name", "kw", "-title", "t", "-icon", "i", "-visual", "1"}, "", ""},
        {{"-widgetcount", "-nograb", "-dograb"}, "", ""},
        {{"-qmljsdebugger=port:3768"}, "", ""},
    };
    for (const Case& c : cases) {
        const CRun run = Parse(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run.result.action, EAction::RunWindow) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(run.result.platform, c.platform);
        EXPECT_EQ(run.result.display, c.display);
    }
    // Beside the program's own options.
    const CRun version = Parse({"-style", "Fusion", "--version"});
    EXPECT_EQ(version.result.action, EAction::Exit);
    EXPECT_EQ(version.out, "Lexoria 1.0\n");
}

TEST(CommandLine, RefusalsNameTheOptionWhole) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--frob"}, "lexoria: Unknown option: --frob (try --help)\n"},
        {{"-frob"}, "lexoria: Unknown option: -frob (try --help)\n"},
        {{"-x"}, "lexoria: Unknown option: -x (try --help)\n"},
        {{"-style", "Fusion", "--frob", "-zap"}, "lexoria: Unknown option: --frob (try --help)\n"},
        // Only the options the toolkit reads that way take a value after "=".
        {{"-platform=offscreen"}, "lexoria: Unknown option: -platform=offscreen (try --help)\n"},
        {{"-styles"}, "lexoria: Unknown option: -styles (try --help)\n"},
        {{"-style"}, "lexoria: option -style needs a value (try --help)\n"},
        {{"-reverse", "-display"}, "lexoria: option -display needs a value (try --help)\n"},
        {{"--", "-style"}, "lexoria: unexpected argument '-style' (try --help)\n"},
        {{"-reverse", "file.txt"}, "lexoria: unexpected argument 'file.txt' (try --help)\n"},
        // What a terminal would take for a command is shown as a mark.
        {{"--a\x1b]0;x\x07"},
         "lexoria: Unknown option: --a\xEF\xBF\xBD]0;x\xEF\xBF\xBD (try --help)\n"},
    };
    for (const Case& c : cases) {
        const CRun run = Parse(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run.result.action, EAction::Exit);
        EXPECT_EQ(run.result.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

} // namespace
