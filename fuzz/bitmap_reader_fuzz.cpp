// fuzz-libs: pages_bitmap pages_logic
// fuzz-max-len: 2097152
// Bitmap files come from the program folder, whatever a partner or user put there.
#include "pages/bitmap_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage bitmap;
    std::vector<uint32_t> palette;
    if (ReadBitmap(data, size, bitmap, &palette) &&
        (bitmap.isNull() || bitmap.format() != QImage::Format_RGB32 || palette.size() > 256))
        __builtin_trap();
    return 0;
}
