#include "app/command_line.h"
#include "live/live_store.h"
#include "ranks/ranks_page.h"
#include "ranks/ranks_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The manual page's text with roff's escaped dashes as the reader sees them.
std::string ManPage() {
    std::ifstream in(LEXORIA_MAN_PAGE);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    for (size_t at; (at = page.find("\\-")) != std::string::npos;)
        page.replace(at, 2, "-");
    return page;
}

bool Names(const std::string& page, const std::string& word) {
    const std::regex whole("(^|[^A-Za-z0-9_.-])" +
                           std::regex_replace(word, std::regex(R"([.])"), R"(\.)") +
                           "($|[^A-Za-z0-9_-])");
    return std::regex_search(page, whole);
}

std::string HelpText() {
    std::string exe = "lexoria", opt = "--help";
    char* argv[] = {exe.data(), opt.data()};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ParseCommandLine(2, argv, out, err);
    std::rewind(out);
    std::string text;
    char buf[1024];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        text.append(buf, n);
    std::fclose(out);
    std::fclose(err);
    return text;
}

// The options of the help's option table: "  -h, --help   Show ...".
std::vector<std::string> HelpOptions(const std::string& help) {
    std::vector<std::string> options;
    std::istringstream lines(help);
    bool inTable = false;
    const std::regex row(R"(^\s+(-[^\s,]+(, -[^\s,]+)*)(\s|$))");
    const std::regex name(R"(--?[A-Za-z0-9][A-Za-z0-9-]*)");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Options:", 0) == 0) {
            inTable = true;
            continue;
        }
        std::smatch m;
        if (!inTable || !std::regex_search(line, m, row))
            continue;
        const std::string column = m[1];
        for (auto it = std::sregex_iterator(column.begin(), column.end(), name);
             it != std::sregex_iterator(); ++it)
            options.push_back(it->str());
    }
    return options;
}

TEST(ManPage, NamesEveryOptionTheHelpLists) {
    const std::string page = ManPage();
    ASSERT_NE(page.find(".TH LEXORIA 1"), std::string::npos)
        << "no manual page at " LEXORIA_MAN_PAGE;
    const std::vector<std::string> options = HelpOptions(HelpText());
    // The help's own table, read as a reader would: what it names is what is checked.
    for (const char* expected : {"-h", "--help", "-v", "--version", "--update-lists"})
        EXPECT_NE(std::find(options.begin(), options.end(), expected), options.end()) << expected;
    for (const std::string& option : options)
        EXPECT_TRUE(Names(page, option)) << option << " is in --help but not in the manual page";
    // The toolkit's options the help says are taken.
    for (const char* option : {"-style", "-platform", "-display", "-reverse"})
        EXPECT_TRUE(Names(page, option)) << option;
}

TEST(ManPage, NamesTheNewTabsAndTheirFiles) {
    const std::string page = ManPage();
    for (const std::string& word :
         {std::string("Live"), std::string("Ranks"), std::string(kLiveDatabaseName),
          std::string(kRanksDatabaseName), std::string(kRanksSitesFileName)})
        EXPECT_TRUE(Names(page, word)) << word;
    // The check itself tells a name from a longer one.
    EXPECT_FALSE(Names("--update-lists-now", "--update-lists"));
    EXPECT_FALSE(Names("live.sqlite3", "live.sqlite"));
}

} // namespace
