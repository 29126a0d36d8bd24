#include "common/list_marks.h"

#include "common/text.h"

bool ListMark(std::string_view text, std::string_view& shown, size_t& markFrom, size_t& markTo) {
    if (EqualNoCase(text, "*available*")) {
        shown = text;
        markFrom = 0;
        markTo = text.size();
        return true;
    }
    if (EqualNoCase(text, "taken [dns: error]")) {
        static constexpr std::string_view kTaken = "Taken [DNS: Error]";
        shown = kTaken;
        markFrom = kTaken.find("Error");
        markTo = markFrom + 5;
        return true;
    }
    return false;
}
