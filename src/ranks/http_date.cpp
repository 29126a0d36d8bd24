#include "ranks/http_date.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// Reads the text from the front of s, moving past it; false (s unchanged) when it is not there.
class CReader {
public:
    explicit CReader(std::string_view s) : m_s(s) {}
    bool End() const { return m_s.empty(); }
    bool Lit(std::string_view lit) {
        if (m_s.substr(0, lit.size()) != lit)
            return false;
        m_s.remove_prefix(lit.size());
        return true;
    }
    // Exactly n digits.
    bool Digits(size_t n, int& value) {
        if (m_s.size() < n)
            return false;
        value = 0;
        for (size_t i = 0; i < n; ++i) {
            if (m_s[i] < '0' || m_s[i] > '9')
                return false;
            value = value * 10 + (m_s[i] - '0');
        }
        m_s.remove_prefix(n);
        return true;
    }
    // One of names (matched exactly, case included); its index or -1.
    template <size_t N> int OneOf(const char* const (&names)[N]) {
        for (size_t i = 0; i < N; ++i)
            if (Lit(names[i]))
                return static_cast<int>(i);
        return -1;
    }

private:
    std::string_view m_s;
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Longest first, so "Sunday" is not taken for "Sun" and the rest left over.
const char* const kLongDays[] = {"Wednesday", "Thursday", "Saturday", "Tuesday",
                                 "Monday",    "Friday",   "Sunday"};

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// hour ":" minute ":" second; a leap second (60) is a time that can be.
bool TimeOfDay(CReader& r) {
    int h = 0, m = 0, s = 0;
    return r.Digits(2, h) && r.Lit(":") && r.Digits(2, m) && r.Lit(":") && r.Digits(2, s) &&
           h <= 23 && m <= 59 && s <= 60;
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

} // namespace

std::string DateOfHttpDate(const std::string& httpDate) {
    std::string_view s = httpDate;
    // The header's value may come with the blanks around it.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    int day = 0, month = -1, year = 0;
    bool ok = false;
    if (CReader r(s); r.OneOf(kDays) >= 0 && r.Lit(", ")) {
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        ok = r.Digits(2, day) && r.Lit(" ") && (month = r.OneOf(kMonths)) >= 0 && r.Lit(" ") &&
             r.Digits(4, year) && r.Lit(" ") && TimeOfDay(r) && r.Lit(" GMT") && r.End();
    } else if (CReader r(s); r.OneOf(kLongDays) >= 0 && r.Lit(", ")) {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT. A two-digit year more than 50 years ahead
        // is the latest past year with those digits.
        ok = r.Digits(2, day) && r.Lit("-") && (month = r.OneOf(kMonths)) >= 0 && r.Lit("-") &&
             r.Digits(2, year) && r.Lit(" ") && TimeOfDay(r) && r.Lit(" GMT") && r.End();
        const int now = CurrentYear();
        year += now / 100 * 100;
        if (year > now + 50)
            year -= 100;
    } else if (CReader r(s); r.OneOf(kDays) >= 0 && r.Lit(" ")) {
        // asctime: Sun Nov  6 08:49:37 1994 (the day is two digits or a blank and one)
        ok = (month = r.OneOf(kMonths)) >= 0 && r.Lit(" ") &&
             (r.Digits(2, day) || (r.Lit(" ") && r.Digits(1, day))) && r.Lit(" ") && TimeOfDay(r) &&
             r.Lit(" ") && r.Digits(4, year) && r.End();
    }
    if (!ok || year < 1970 || day < 1 || day > DaysIn(month + 1, year))
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month + 1, day);
    return buf;
}

std::string TodayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}
