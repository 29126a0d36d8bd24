#include "ranks/ranks_import.h"

#include "common/unique_fd.h"
#include "ranks/list_zip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CImportResult ImportListFile(CRanksStore& store, const CImportRequest& request,
                             const std::atomic<bool>* stop,
                             const std::function<void(int64_t)>& onRows) {
    CImportResult result;
    if (request.zipped) {
        CZipCsvReader zip(request.maxInflated ? request.maxInflated : kMaxInflatedBytes);
        if (!zip.Open(request.path)) {
            result.error = zip.Error();
            return result;
        }
        return store.Import(
            request.list, request.meta,
            [&](char* buf, size_t cap, std::string& error) {
                const int64_t got = zip.Read(buf, cap);
                if (got < 0)
                    error = zip.Error();
                return got;
            },
            request.keep, stop, onRows);
    }
    // O_NONBLOCK: a FIFO put in the file's place must not hang the worker.
    CUniqueFd fd(open(request.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!fd || fstat(fd.Get(), &st) != 0) {
        result.error =
            std::string("the downloaded file cannot be read (") + std::strerror(errno) + ")";
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "the downloaded file is not a regular file";
        return result;
    }
    return store.Import(
        request.list, request.meta,
        [&](char* buf, size_t cap, std::string& error) -> int64_t {
            ssize_t got;
            do
                got = read(fd.Get(), buf, cap);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                error = std::string("the downloaded file cannot be read (") + std::strerror(errno) +
                        ")";
            return got;
        },
        request.keep, stop, onRows);
}
