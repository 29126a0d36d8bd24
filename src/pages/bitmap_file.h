#pragma once
// Windows bitmap files (".BMP"): the 14-byte file header starting "BM", then the information
// header (or the old 12-byte core header), the colour table and the pixel rows. The toolkit's
// reader decodes the plain rows; run-length encoded pictures are decoded here, because the
// toolkit leaves the pixels they skip undefined. UI thread or any other (no widgets).
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// Decodes a whole file's bytes into an opaque picture. palette, when given, receives the colour
// table (0x00RRGGBB) if it has at most 256 entries, and is emptied otherwise.
bool ReadBitmap(const unsigned char* data, size_t n, QImage& bitmap,
                std::vector<uint32_t>* palette = nullptr);

// Reads the file at path, which must be a regular file; bitmap is left unchanged when it fails.
bool LoadBitmapFile(const std::string& path, QImage& bitmap,
                    std::vector<uint32_t>* palette = nullptr);
