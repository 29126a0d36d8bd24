// fuzz-libs: pages_logic
// fuzz-max-len: 2097152
// Clips come from the program folder, whatever a partner or user put there.
#include "pages/avi_clip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAviClip clip;
    if (ReadAviClip(data, size, clip)) {
        if (clip.frames.empty() || clip.frames.size() > kMaxClipFrames)
            __builtin_trap();
        size_t distinct = 0;
        const CClipFrame* last = nullptr;
        for (const auto& frame : clip.frames) {
            if (!frame || frame->size() != size_t(clip.width) * clip.height)
                __builtin_trap();
            if (frame.get() != last)
                distinct += frame->size() * 4;
            last = frame.get();
        }
        if (distinct > kMaxClipBytes)
            __builtin_trap();
    }
    return 0;
}
