#pragma once
// Wall-clock time, Gregorian date components in the local time zone, date formats.
#include <functional>
#include <string>

#include "foundation/Value.h"

namespace foundation {

struct DateComponents {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0;  // 1 Sunday ... 7 Saturday
};

namespace calendar {
// The current moment: the system's, unless a test set its own source.
Date now();
// Replaces the source of now(); an empty function restores the system time.
void setNowSource(std::function<Date()> source);
// Components in the process's local time zone (TZ).
DateComponents components(Date date);
// A date from local components (seconds included).
Date fromComponents(const DateComponents& c);
// Formats with Unicode date-pattern letters: yyyy, MM, M, dd, d, HH, H, mm, m, ss, s; other
// characters are copied; text in single quotes is literal.
std::string format(Date date, const std::string& pattern);
}  // namespace calendar

}  // namespace foundation
