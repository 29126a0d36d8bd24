#include "common/strip_tags.h"

#include <cstring>

// Jumps from "<" to ">" and back with memchr and moves the kept runs down: the result of a
// byte-by-byte pass, quicker where text runs are long.
void StripTags(std::string& text) {
    char* const base = text.data();
    const char* const end = base + text.size();
    const char* in = base;
    char* out = base;
    while (in < end) {
        const char* open = static_cast<const char*>(std::memchr(in, '<', end - in));
        const char* keepEnd = open ? open : end;
        const size_t keep = static_cast<size_t>(keepEnd - in);
        if (out != in)
            std::memmove(out, in, keep);
        out += keep;
        if (!open)
            break;
        const char* close = static_cast<const char*>(std::memchr(open + 1, '>', end - open - 1));
        if (!close)
            break; // ends inside a tag: the tag's beginning is lost
        in = close + 1;
    }
    text.resize(static_cast<size_t>(out - base));
}
