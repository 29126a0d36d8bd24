#pragma once
// Reads a decoration file of the program folder whole, without ever waiting: a FIFO, a device or
// anything else that is not a regular file is refused before a byte is read, as is a file longer
// than maxBytes. Plain C++, any thread.
#include <cstddef>
#include <string>
#include <vector>

bool ReadDecorationFile(const std::string& path, size_t maxBytes,
                        std::vector<unsigned char>& bytes);
