/*
 * Runs ParseCommandLine inside the test process on invented arguments and checks the chosen
 * action, the exit code and the printed text. Parse builds an argv, hands the parser two temporary
 * files as its output and error streams, and reads both back into a CRun, so a test has the result
 * and the texts in one value.
 */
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
