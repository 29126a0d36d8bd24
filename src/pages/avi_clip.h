#pragma once
// Animation clips (".AVI"): a RIFF file whose first video stream holds uncompressed or
// run-length encoded 8-bit frames, as the about tab's decorations use them. Sound and any
// other stream are skipped.
#include <cstdint>
#include <string>
#include <vector>

struct CAviClip {
    int width = 0;
    int height = 0;
    int frameMicros = 0;                       // time per frame
    std::vector<std::vector<uint32_t>> frames; // 0xFFRRGGBB, top row first
};

// The most decoded frame memory a clip may take; a bigger clip is refused, not cut.
inline constexpr size_t kMaxClipBytes = size_t(64) << 20;

bool ReadAviClip(const unsigned char* data, size_t n, CAviClip& clip);
bool LoadAviFile(const std::string& path, CAviClip& clip);
