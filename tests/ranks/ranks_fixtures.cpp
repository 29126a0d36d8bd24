#include "ranks_fixtures.h"

#include <sqlite3.h>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::map<int, std::string> ByRank(const std::vector<std::pair<int, std::string>>& extra) {
    return {extra.begin(), extra.end()};
}

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::string TrancoCsv(int rows, const std::vector<std::pair<int, std::string>>& extra) {
    const auto named = ByRank(extra);
    std::string out;
    for (int i = 1; i <= rows; ++i) {
        const auto it = named.find(i);
        out += std::to_string(i) + "," +
               (it != named.end() ? it->second : "site" + std::to_string(i) + ".example") + "\r\n";
    }
    return out;
}

std::string MajesticHeader() {
    return "GlobalRank,TldRank,Domain,TLD,RefSubNets,RefIPs,IDN_Domain,IDN_TLD,PrevGlobalRank,"
           "PrevTldRank,PrevRefSubNets,PrevRefIPs\n";
}

std::string MajesticCsv(int rows, const std::vector<std::pair<int, std::string>>& extra) {
    const auto named = ByRank(extra);
    std::string out = MajesticHeader();
    for (int i = 1; i <= rows; ++i) {
        const auto it = named.find(i);
        const std::string domain =
            it != named.end() ? it->second : "site" + std::to_string(i) + ".example";
        const std::string tld = domain.substr(domain.rfind('.') + 1);
        out += std::to_string(i) + "," + std::to_string(i) + "," + domain + "," + tld + "," +
               std::to_string(1000000 - i) + "," + std::to_string(2000000 - i) + "," + domain +
               "," + tld + "," + std::to_string(i) + "," + std::to_string(i) + "," +
               std::to_string(1000000 - i) + "," + std::to_string(2000000 - i) + "\n";
    }
    return out;
}

std::string CommonCrawlRanks(int rows, const std::vector<std::pair<int, std::string>>& extra) {
    const auto named = ByRank(extra);
    std::string out = "#harmonicc_pos\tharmonicc_val\tpr_pos\tpr_val\thost_rev\tn_hosts\n";
    for (int i = 1; i <= rows; ++i) {
        const auto it = named.find(i);
        std::string name = "site" + std::to_string(i) + ".example";
        if (it != named.end())
            name = it->second;
        // Reversed label by label.
        std::vector<std::string> labels;
        std::stringstream parts(name);
        for (std::string label; std::getline(parts, label, '.');)
            labels.push_back(label);
        std::string rev;
        for (auto l = labels.rbegin(); l != labels.rend(); ++l)
            rev += (rev.empty() ? "" : ".") + *l;
        out += std::to_string(i) + "\t1.5E7\t" + std::to_string(rows + 1 - i) + "\t0.0012\t" + rev +
               "\t" + std::to_string(i % 7 + 1) + "\n";
    }
    return out;
}

std::string CruxCsv(int rows, const std::vector<std::pair<int, std::string>>& extra) {
    const auto named = ByRank(extra);
    std::string out = "origin,rank\n";
    for (int i = 1; i <= rows; ++i) {
        const auto it = named.find(i);
        const int bucket = i <= 1000 ? 1000 : i <= 5000 ? 5000 : 10000;
        out += (it != named.end() ? it->second : "https://site" + std::to_string(i) + ".example") +
               "," + std::to_string(bucket) + "\n";
    }
    return out;
}

std::string Gzip(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    EXPECT_NE(mem, nullptr);
    zip_source_keep(mem);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // libzip reads the data at close; the vector's strings outlive that.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    std::string out;
    EXPECT_EQ(zip_source_open(mem), 0);
    zip_source_seek(mem, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(mem);
    zip_source_seek(mem, 0, SEEK_SET);
    out.resize(static_cast<size_t>(size));
    EXPECT_EQ(zip_source_read(mem, out.data(), out.size()), size);
    zip_source_close(mem);
    zip_source_free(mem);
    zip_error_fini(&err);
    return out;
}

void PatchUncompressedSize(std::string& zip, uint32_t size) {
    ASSERT_EQ(Le32(zip, 0), 0x04034b50u);
    PutLe32(zip, 22, size);
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    PutLe32(zip, central + 24, size);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

CLockedDatabase::CLockedDatabase(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK) << path;
    char* error = nullptr;
    if (sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                     &error) != SQLITE_OK) {
        ADD_FAILURE() << "cannot lock " << path << ": " << (error ? error : "");
        sqlite3_free(error);
        Release();
    }
}

void CLockedDatabase::Release() {
    if (!m_db)
        return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
}
