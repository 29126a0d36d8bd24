#pragma once
// CRanksStore: the database "ranks.sqlite" of the top-site lists (schema: docs/ranks-database.md).
//
// Each list held is a dated snapshot in a table of its own. Import() reads a whole list from a
// byte source into a new snapshot inside one transaction (prepared statement, index built after
// the load) and drops the oldest snapshots beyond the number kept; any failure - a damaged list,
// a stop, a full disk - rolls it all back, so the lists already held stay as they were.
// Lookups read the newest snapshot of each list and the one before it (the change column).
//
// One store per thread: the page's lookups and a worker's import each open their own (the
// database is in WAL mode, so lookups go on while an import runs). A file that is not ours is
// refused before anything in it changes (the open rules are in storage/database.h). A damaged
// row is left out and said in the rows' error, never read through. Plain C++, no Qt.
#include "ranks/http_date.h" // the HTTP date helpers lived here; their callers include this
#include "ranks/list_csv.h"
#include "storage/database.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::string_view kRanksDatabaseName = "ranks.sqlite";
inline constexpr int kRanksSchemaVersion = 1;
inline constexpr int64_t kMinListRows = 1000;
inline constexpr int kDefaultKeptSnapshots = 2;

struct CSnapshotInfo {
    int64_t id = 0;
    EList list = EList::Tranco;
    std::string date;       // YYYY-MM-DD, the list's own date
    std::string listId;     // Tranco's list id; empty when unknown
    std::string importedAt; // UTC, YYYY-MM-DD HH:MM:SS
    int64_t rows = 0;
    int64_t sourceBytes = 0; // size of the file the list came in
};

// What a list looks like before its rows are read.
struct CSnapshotMeta {
    std::string date;
    std::string listId;
    int64_t sourceBytes = 0;
};

// A byte source: fills buf, returns the bytes (0 at the end) or -1 on failure with a text.
using CByteSource = std::function<int64_t(char* buf, size_t cap, std::string& error)>;

struct CImportResult {
    bool ok = false;
    bool stopped = false;
    std::string error; // one phrase, when not ok
    CSnapshotInfo snapshot;
};

// Figures of one domain in the lists held.
struct CDomainFigures {
    std::optional<int64_t> trancoRank;
    std::optional<int64_t> trancoPrevRank;
    bool trancoHasPrev = false; // a previous Tranco snapshot is held
    std::optional<int64_t> majesticRank;
    int64_t refSubnets = 0;
    int64_t refIps = 0;
};

class CRanksStore {
public:
    ~CRanksStore();
    CRanksStore(const CRanksStore&) = delete;
    CRanksStore& operator=(const CRanksStore&) = delete;

    // Opens (creating it when missing and writable) the database at path. When it cannot be
    // written it is opened for reading only, so the lists held stay usable. nullptr with
    // error set when it cannot be opened at all or is not a lists database.
    static std::unique_ptr<CRanksStore> Open(const std::string& path, std::string& error);
    bool ReadOnly() const { return m_db.ReadOnly(); }

    // Newest first; error says so when the database or a row of it cannot be read.
    CRows<CSnapshotInfo> Snapshots(EList list) const;

    CImportResult Import(EList list, const CSnapshotMeta& meta, const CByteSource& source,
                         int keep = kDefaultKeptSnapshots, const std::atomic<bool>* stop = nullptr,
                         const std::function<void(int64_t rows)>& onRows = {});

    // Looks up ASCII host names; the answer has one entry per name, in order, and error set
    // when a list held cannot be read (its figures are then missing, which is not "not in list").
    CRows<CDomainFigures> Lookup(const std::vector<std::string>& domains) const;

    const std::string& LastError() const { return m_strError; }

private:
    explicit CRanksStore(CDatabase db) : m_db(std::move(db)) {}
    bool Exec(const std::string& sql);

    CDatabase m_db;
    mutable std::string m_strError;
};
