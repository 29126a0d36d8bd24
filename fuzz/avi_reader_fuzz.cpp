// fuzz-libs: pages_logic
// Clips come from the program folder, whatever a partner or user put there.
#include "pages/avi_clip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAviClip clip;
    if (ReadAviClip(data, size, clip))
        for (const auto& frame : clip.frames)
            if (frame.size() != size_t(clip.width) * clip.height)
                __builtin_trap();
    return 0;
}
