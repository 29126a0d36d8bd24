#include "common/strip_tags.h"

void StripTags(std::string& text) {
    bool inTag = false;
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inTag) {
            if (c == '>')
                inTag = false;
        } else if (c == '<') {
            inTag = true;
        } else {
            text[out++] = c;
        }
    }
    text.resize(out);
}
