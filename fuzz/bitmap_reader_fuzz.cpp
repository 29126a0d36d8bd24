// fuzz-libs: pages_logic
// Bitmap files come from the program folder, whatever a partner or user put there.
#include "pages/bitmap_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBitmapData bitmap;
    std::vector<uint32_t> palette;
    if (ReadBitmap(data, size, bitmap, &palette) &&
        bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height)
        __builtin_trap();
    return 0;
}
