#pragma once
// A gzip file unpacked as its bytes arrive, so a download of gigabytes is read without being
// kept whole, in memory or on disk. Members written one after another (as gzip allows) are
// read as one stream. Plain C++ on zlib, one thread per stream.
//
//   CGunzipStream gz;
//   while (piece) if (!gz.Feed(piece, sink)) fail(gz.Error());
//   if (!gz.Finish()) fail(gz.Error());   // a file cut short is an error
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CGunzipStream {
public:
    // The unpacked bytes, in pieces; valid during the call only.
    using Sink = std::function<void(std::string_view)>;

    // maxRatio: unpacked bytes allowed per packed byte once past the first megabyte; more is
    // taken for a bomb and stops the stream. 0 allows any.
    explicit CGunzipStream(uint64_t maxRatio = 200);
    ~CGunzipStream();
    CGunzipStream(const CGunzipStream&) = delete;
    CGunzipStream& operator=(const CGunzipStream&) = delete;

    bool Feed(std::string_view packed, const Sink& sink);
    // True when the last member ended where the bytes ended.
    bool Finish();
    const std::string& Error() const { return m_strError; }
    uint64_t PackedBytes() const { return m_nIn; }
    uint64_t UnpackedBytes() const { return m_nOut; }

private:
    struct CState;
    std::unique_ptr<CState> m_state;
    uint64_t m_maxRatio;
    uint64_t m_nIn = 0;
    uint64_t m_nOut = 0;
    bool m_bInMember = false; // a member has begun and not ended
    bool m_bFailed = false;
    std::string m_strError;
};
