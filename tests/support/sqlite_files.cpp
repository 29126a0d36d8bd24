#include "support/sqlite_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

void RunSqlOn(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    } else if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in: " << sql;
    }
    sqlite3_close(db);
}

namespace {

std::vector<std::string> Names(const std::string& folder, bool hidden) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && (hidden || name[0] != '.'))
            names.push_back(name);
    }
    if (dir)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> FolderNames(const std::string& folder) {
    return Names(folder, false);
}

std::map<std::string, std::string> FolderBytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& name : Names(folder, true)) {
        std::ifstream in(folder + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[name] = bytes.str();
    }
    return out;
}
