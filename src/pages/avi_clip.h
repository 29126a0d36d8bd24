#pragma once
// Animation clips (".AVI"): a RIFF file whose first video stream holds uncompressed or
// run-length encoded 8-bit frames, as the about tab's decorations use them. Sound and any
// other stream are skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using CClipFrame = std::vector<uint32_t>; // 0xFFRRGGBB, top row first

struct CAviClip {
    int width = 0;
    int height = 0;
    int frameMicros = 0; // time per frame
    // In playing order; a frame that repeats the one before it is the same object.
    std::vector<std::shared_ptr<const CClipFrame>> frames;
};

// The most decoded frame memory a clip may take, and the most frames it may have; a bigger
// clip is refused, not cut.
inline constexpr size_t kMaxClipBytes = size_t(64) << 20;
inline constexpr size_t kMaxClipFrames = 10000;
// Lists inside lists deeper than this are skipped; real clips nest two or three.
inline constexpr int kMaxClipListDepth = 16;

bool ReadAviClip(const unsigned char* data, size_t n, CAviClip& clip);
// Reads the file at path, which must be a regular file; clip is left unchanged when it fails.
bool LoadAviFile(const std::string& path, CAviClip& clip);
