#pragma once
// The cell texts the program's lists mark in red wherever they stand, from column 1 on. Plain
// C++, any thread.
#include <cstddef>
#include <string_view>

// Whether text is one of them (ignoring case): shown is what the cell draws and [markFrom, markTo)
// the bytes of it drawn red. "*available*" is drawn as it stands, all red; "taken [dns: error]" as
// "Taken [DNS: Error]" with a red "Error". shown is text itself or a literal.
bool ListMark(std::string_view text, std::string_view& shown, size_t& markFrom, size_t& markTo);
