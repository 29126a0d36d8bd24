#include "live/live_xlsx.h"

#include "common/data_file.h"
#include "live/live_csv.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A private temporary for the library to write into (it writes files, not memory); gone
// when this goes.
class CTempFile {
public:
    CTempFile() {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/lexoria-xlsx-XXXXXX";
        const int fd = ::mkstemp(m_path.data());
        if (fd < 0) {
            m_error = errno;
            m_path.clear();
        } else {
            ::close(fd);
        }
    }
    ~CTempFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    int m_error = 0;
};

} // namespace

std::optional<std::string> LiveXlsx(const std::vector<const CLiveRow*>& rows,
                                    const std::vector<CLiveInsight>& insight,
                                    const std::vector<std::string>& sourceNames,
                                    const std::vector<std::pair<std::string, size_t>>& groups,
                                    std::string& error) {
    CTempFile temp;
    if (temp.Path().empty()) {
        error = std::string("no temporary file for the workbook: ") + std::strerror(temp.Error());
        return std::nullopt;
    }
    lxw_workbook* book = workbook_new(temp.Path().c_str());
    if (!book) {
        error = "the workbook could not be started";
        return std::nullopt;
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* decimal = workbook_add_format(book);
    format_set_num_format(decimal, "0.000");

    lxw_worksheet* sheet = workbook_add_worksheet(book, "Keywords");
    const char* heads[] = {"keyword", "sources",    "best_position", "query", "group",
                           "score",   "wiki_title", "wiki_views",    "change"};
    for (lxw_col_t c = 0; c < 9; ++c)
        worksheet_write_string(sheet, 0, c, heads[c], bold);
    static const CLiveInsight kNone;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CLiveRow& row = *rows[r];
        const CLiveInsight& in = r < insight.size() ? insight[r] : kNone;
        const auto y = static_cast<lxw_row_t>(r + 1);
        // Strings go in as strings: a keyword that starts with "=" stays text in a sheet.
        worksheet_write_string(sheet, y, 0, row.keyword.c_str(), nullptr);
        worksheet_write_string(sheet, y, 1, LiveSourcesText(row.sources, sourceNames).c_str(),
                               nullptr);
        if (row.bestPosition > 0)
            worksheet_write_number(sheet, y, 2, row.bestPosition, nullptr);
        worksheet_write_string(sheet, y, 3, row.query.c_str(), nullptr);
        worksheet_write_string(sheet, y, 4, in.group.c_str(), nullptr);
        worksheet_write_number(sheet, y, 5, in.score, decimal);
        if (!in.wikiTitle.empty())
            worksheet_write_string(sheet, y, 6, in.wikiTitle.c_str(), nullptr);
        if (in.wikiViews)
            worksheet_write_number(sheet, y, 7, static_cast<double>(*in.wikiViews), nullptr);
        if (!in.change.empty())
            worksheet_write_string(sheet, y, 8, in.change.c_str(), nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), 8);

    lxw_worksheet* groupSheet = workbook_add_worksheet(book, "Groups");
    worksheet_write_string(groupSheet, 0, 0, "group", bold);
    worksheet_write_string(groupSheet, 0, 1, "keywords", bold);
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto y = static_cast<lxw_row_t>(g + 1);
        worksheet_write_string(groupSheet, y, 0, groups[g].first.c_str(), nullptr);
        worksheet_write_number(groupSheet, y, 1, static_cast<double>(groups[g].second), nullptr);
    }

    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        error = std::string("the workbook could not be written: ") + lxw_strerror(rc);
        return std::nullopt;
    }
    CDataFileRead in = ReadDataFile(temp.Path());
    if (in.status != DataFileStatus::Ok) {
        error = DataFileProblemText(temp.Path(), in);
        return std::nullopt;
    }
    return std::move(in.bytes);
}
