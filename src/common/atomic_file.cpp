/*
 * Reduces the data-file calls to yes or no: reads and writes succeed only on an Ok status, and a
 * failed read empties the caller's string.
 */
#include "common/atomic_file.h"

#include "common/data_file.h"

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
    return WriteDataFile(path, bytes).status == DataFileStatus::Ok;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
    CDataFileRead read = ReadDataFile(path, maxBytes);
    out = read.status == DataFileStatus::Ok ? std::move(read.bytes) : std::string();
    return read.status == DataFileStatus::Ok;
}

bool RemoveFile(const std::string& path) {
    return RemoveDataFile(path);
}
