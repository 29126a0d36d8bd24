#include "live/live_xlsx.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace {

// The parts of a workbook, by name.
std::map<std::string, std::string> Unzip(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!z) {
        zip_source_free(src);
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string data(st.size, '\0');
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts[st.name] = data;
    }
    zip_close(z);
    return parts;
}

// The cell at ref in a sheet: its type attribute ("n" when none) and value, or nullopt when
// the cell is not written at all.
std::optional<std::pair<std::string, std::string>> Cell(const std::string& sheet,
                                                        const std::string& ref) {
    const size_t at = sheet.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos)
        return std::nullopt;
    const size_t tagEnd = sheet.find('>', at);
    const size_t end = sheet.find("</c>", at);
    if (tagEnd == std::string::npos || end == std::string::npos)
        return std::nullopt;
    const std::string tag = sheet.substr(at, tagEnd - at);
    std::string type = "n";
    if (const size_t t = tag.find(" t=\""); t != std::string::npos)
        type = tag.substr(t + 4, tag.find('"', t + 4) - (t + 4));
    const size_t v = sheet.find("<v>", tagEnd);
    if (v == std::string::npos || v > end)
        return std::nullopt;
    return std::pair(type, sheet.substr(v + 3, sheet.find("</v>", v) - (v + 3)));
}

TEST(LiveXlsx, KeywordsSheetHasTypedCellsAndGroupsSheetTheSizes) {
    CLiveRow a{"=cmd seo", 0b11, 3, "seo", true};
    CLiveRow b{"seo tools", 0b01, 1, "seo t", false};
    std::vector<CLiveInsight> insight(2);
    insight[0] = {"other", 0.75, "", std::nullopt, "new"};
    insight[1] = {"tools", 1.5, "SEO tool", 12345, ""};
    std::string error;
    const auto bytes =
        LiveXlsx({&a, &b}, insight, {"Google", "Bing"}, {{"tools", 1}, {"other", 1}}, error);
    ASSERT_TRUE(bytes) << error;
    auto parts = Unzip(*bytes);
    ASSERT_TRUE(parts.count("xl/workbook.xml")) << "not a workbook";
    EXPECT_NE(parts["xl/workbook.xml"].find("name=\"Keywords\""), std::string::npos);
    EXPECT_NE(parts["xl/workbook.xml"].find("name=\"Groups\""), std::string::npos);
    const std::string& keywords = parts["xl/worksheets/sheet1.xml"];
    const std::string& groups = parts["xl/worksheets/sheet2.xml"];
    // Numbers are numbers; strings are (shared) strings, a formula-looking keyword included.
    EXPECT_EQ(Cell(keywords, "C2"), (std::pair<std::string, std::string>{"n", "3"}));
    EXPECT_EQ(Cell(keywords, "F3"), (std::pair<std::string, std::string>{"n", "1.5"}));
    EXPECT_EQ(Cell(keywords, "H3"), (std::pair<std::string, std::string>{"n", "12345"}));
    EXPECT_EQ(Cell(keywords, "A2")->first, "s");
    EXPECT_EQ(keywords.find("<f>"), std::string::npos) << "no cell is a formula";
    // No figure is an empty cell, not a zero.
    EXPECT_FALSE(Cell(keywords, "H2"));
    EXPECT_FALSE(Cell(keywords, "G2"));
    EXPECT_EQ(Cell(groups, "B2"), (std::pair<std::string, std::string>{"n", "1"}));
    const std::string& strings = parts["xl/sharedStrings.xml"];
    for (const char* s : {"=cmd seo", "Google; Bing", "SEO tool", "new", "tools", "wiki_views"})
        EXPECT_NE(strings.find(s), std::string::npos) << s;
}

TEST(LiveXlsx, AnUnusableTemporaryFolderIsAnErrorWithItsCause) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent-folder-for-the-test", 1);
    std::string error;
    CLiveRow a{"seo", 1, 1, "seo", false};
    EXPECT_FALSE(LiveXlsx({&a}, {}, {"Google"}, {}, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
