#include "live/live_xlsx.h"

#include "common/data_file.h"
#include "live/live_csv.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>
#include <unistd.h>

namespace {

// The spreadsheet library (with the zip and crypto libraries it brings) is loaded at the first
// export: linked, it would be part of every start, most of which export nothing.
struct SXlsxApi {
    std::string problem;
    // The library's own declarations give the types, so a mismatch cannot compile.
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_write_string) write_string = nullptr;
    decltype(&::worksheet_write_number) write_number = nullptr;
    decltype(&::worksheet_freeze_panes) freeze_panes = nullptr;
    decltype(&::worksheet_autofilter) autofilter = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;

    SXlsxApi() {
        void* lib = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            problem = std::string("the spreadsheet library could not be loaded: ") +
                      (why ? why : "libxlsxwriter.so.4");
            return;
        }
        bool all = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn;
        };
        bind(workbook_new, "workbook_new");
        bind(workbook_add_format, "workbook_add_format");
        bind(workbook_add_worksheet, "workbook_add_worksheet");
        bind(workbook_close, "workbook_close");
        bind(format_set_bold, "format_set_bold");
        bind(format_set_num_format, "format_set_num_format");
        bind(write_string, "worksheet_write_string");
        bind(write_number, "worksheet_write_number");
        bind(freeze_panes, "worksheet_freeze_panes");
        bind(autofilter, "worksheet_autofilter");
        bind(strerror, "lxw_strerror");
        if (!all)
            problem = "the spreadsheet library lacks a function this program needs";
    }
};

const SXlsxApi& XlsxApi() {
    static const SXlsxApi api; // loaded once; the library stays for the process
    return api;
}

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
    const SXlsxApi& x = XlsxApi();
    if (!x.problem.empty()) {
        error = x.problem;
        return std::nullopt;
    }
    CTempFile temp;
    if (temp.Path().empty()) {
        error = std::string("no temporary file for the workbook: ") + std::strerror(temp.Error());
        return std::nullopt;
    }
    lxw_workbook* book = x.workbook_new(temp.Path().c_str());
    if (!book) {
        error = "the workbook could not be started";
        return std::nullopt;
    }
    lxw_format* bold = x.workbook_add_format(book);
    x.format_set_bold(bold);
    lxw_format* decimal = x.workbook_add_format(book);
    x.format_set_num_format(decimal, "0.000");

    lxw_worksheet* sheet = x.workbook_add_worksheet(book, "Keywords");
    const char* heads[] = {"keyword", "sources",    "best_position", "query", "group",
                           "score",   "wiki_title", "wiki_views",    "change"};
    for (lxw_col_t c = 0; c < 9; ++c)
        x.write_string(sheet, 0, c, heads[c], bold);
    static const CLiveInsight kNone;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CLiveRow& row = *rows[r];
        const CLiveInsight& in = r < insight.size() ? insight[r] : kNone;
        const auto y = static_cast<lxw_row_t>(r + 1);
        // Strings go in as strings: a keyword that starts with "=" stays text in a sheet.
        x.write_string(sheet, y, 0, row.keyword.c_str(), nullptr);
        x.write_string(sheet, y, 1, LiveSourcesText(row.sources, sourceNames).c_str(), nullptr);
        if (row.bestPosition > 0)
            x.write_number(sheet, y, 2, row.bestPosition, nullptr);
        x.write_string(sheet, y, 3, row.query.c_str(), nullptr);
        x.write_string(sheet, y, 4, in.group.c_str(), nullptr);
        x.write_number(sheet, y, 5, in.score, decimal);
        if (!in.wikiTitle.empty())
            x.write_string(sheet, y, 6, in.wikiTitle.c_str(), nullptr);
        if (in.wikiViews)
            x.write_number(sheet, y, 7, static_cast<double>(*in.wikiViews), nullptr);
        if (!in.change.empty())
            x.write_string(sheet, y, 8, in.change.c_str(), nullptr);
    }
    x.freeze_panes(sheet, 1, 0);
    x.autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), 8);

    lxw_worksheet* groupSheet = x.workbook_add_worksheet(book, "Groups");
    x.write_string(groupSheet, 0, 0, "group", bold);
    x.write_string(groupSheet, 0, 1, "keywords", bold);
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto y = static_cast<lxw_row_t>(g + 1);
        x.write_string(groupSheet, y, 0, groups[g].first.c_str(), nullptr);
        x.write_number(groupSheet, y, 1, static_cast<double>(groups[g].second), nullptr);
    }

    const lxw_error rc = x.workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        error = std::string("the workbook could not be written: ") + x.strerror(rc);
        return std::nullopt;
    }
    CDataFileRead in = ReadDataFile(temp.Path());
    if (in.status != DataFileStatus::Ok) {
        error = DataFileProblemText(temp.Path(), in);
        return std::nullopt;
    }
    return std::move(in.bytes);
}
