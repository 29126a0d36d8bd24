#pragma once
// Dates of HTTP headers (Last-Modified), read strictly. Plain C++.
#include <string>

// "2026-12-18" from an HTTP date in one of the three forms HTTP allows: IMF-fixdate
// ("Fri, 18 Dec 2026 07:00:00 GMT"), the obsolete RFC 850 form ("Friday, 18-Dec-26 07:00:00
// GMT") and asctime ("Fri Dec 18 07:00:00 2026"). Empty for anything else: another form, a day
// the month does not have, a time that cannot be, a year before 1970, text before or after.
std::string DateOfHttpDate(const std::string& httpDate);
// Today in UTC, YYYY-MM-DD.
std::string TodayUtc();
