#pragma once
// Bitmap and clip files built byte by byte, for the cases the committed fixtures do not cover.
#include <cstdint>
#include <string>
#include <vector>

namespace pagesdata {

inline void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// An information header, 40 bytes.
inline std::string InfoHeader(int32_t width, int32_t height, int bpp, uint32_t compression,
                              uint32_t clrUsed) {
    std::string s;
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(width));
    Put32(s, static_cast<uint32_t>(height));
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(bpp));
    Put32(s, compression);
    Put32(s, 0);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, clrUsed);
    Put32(s, 0);
    return s;
}

// A bitmap file around an information header, colour table (or masks) and pixel rows.
inline std::string BitmapFile(const std::string& dib) {
    std::string s = "BM";
    Put32(s, static_cast<uint32_t>(14 + dib.size()));
    Put32(s, 0);
    Put32(s, 0); // the pixel offset, which readers must not need
    return s + dib;
}

inline std::string Chunk(const std::string& id, const std::string& data) {
    std::string s = id;
    Put32(s, static_cast<uint32_t>(data.size()));
    s += data;
    if (data.size() & 1)
        s += '\0';
    return s;
}
inline std::string List(const std::string& type, const std::string& data) {
    return Chunk("LIST", type + data);
}

// A clip of one video stream; frames are the stream's chunk bodies, in order.
inline std::string AviFile(int width, int height, int bpp, uint32_t compression,
                           const std::vector<uint32_t>& colours,
                           const std::vector<std::string>& frames, uint32_t micros = 40000,
                           bool withAudioFirst = false) {
    std::string avih;
    Put32(avih, micros);
    for (int i = 0; i < 3; ++i)
        Put32(avih, 0);
    Put32(avih, static_cast<uint32_t>(frames.size()));
    Put32(avih, 0);
    Put32(avih, withAudioFirst ? 2 : 1);
    Put32(avih, 0);
    Put32(avih, static_cast<uint32_t>(width));
    Put32(avih, static_cast<uint32_t>(height));
    avih += std::string(16, '\0');
    auto strh = [](const std::string& type) {
        std::string s = type + (type == "vids" ? "DIB " : std::string(4, '\0'));
        for (int i = 0; i < 10; ++i)
            Put32(s, 0);
        s += std::string(8, '\0');
        return s;
    };
    std::string strf =
        InfoHeader(width, height, bpp, compression, static_cast<uint32_t>(colours.size()));
    for (uint32_t c : colours)
        Put32(strf, c);
    std::string streams;
    std::string movi;
    const std::string prefix = withAudioFirst ? "01" : "00";
    if (withAudioFirst) {
        streams += List("strl", Chunk("strh", strh("auds")) + Chunk("strf", std::string(16, 'a')));
        movi += Chunk("00wb", std::string(6, 'w'));
    }
    streams += List("strl", Chunk("strh", strh("vids")) + Chunk("strf", strf));
    for (const std::string& f : frames)
        movi += Chunk(prefix + (compression ? "dc" : "db"), f);
    const std::string body =
        "AVI " + List("hdrl", Chunk("avih", avih) + streams) + List("movi", movi);
    std::string s = "RIFF";
    Put32(s, static_cast<uint32_t>(body.size()));
    return s + body;
}

// Run-length encoded data for a 1 x 1 picture that keeps moving right: 8.6 million runs of 255
// and moves of 255, far more than an int column counts.
inline std::string OverlongRle(char value) {
    std::string block = std::string("\xFF", 1) + value;
    for (int i = 0; i < 9; ++i)
        block += std::string("\x00\x02\xFF\x00", 4);
    std::string all;
    all.reserve(block.size() * 860000);
    for (int i = 0; i < 860000; ++i)
        all += block;
    return all;
}

inline const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace pagesdata
