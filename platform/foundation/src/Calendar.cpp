/*
 * Converts a Date, held as seconds since 1970, to and from local calendar fields, and formats it
 * through a small pattern language. now() reads an optional replacement source under g_mutex and
 * falls back to the system clock when none is set. components() and format() both go through
 * localtime_r, while fromComponents() goes through mktime, so all three use the process's local
 * time zone.
 */
#include "foundation/Calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace foundation::calendar {

namespace {
std::mutex g_mutex;
std::function<Date()> g_source;

std::tm localParts(Date date) {
    // floor rather than a plain cast, so -0.5 lands in second -1, the second it falls in, instead
    // of being truncated to 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string padded(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}
}  // namespace

Date now() {
    {
        std::lock_guard lock(g_mutex);
        // The source runs while g_mutex is held, so a concurrent setNowSource waits until it has
        // returned.
        if (g_source) return g_source();
    }
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

void setNowSource(std::function<Date()> source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

DateComponents components(Date date) {
    const std::tm tm = localParts(date);
    // std::tm counts years from 1900, months from 0 and weekdays from 0 (Sunday); shifting them
    // gives a month of 1–12 and a weekday of 1 (Sunday) to 7.
    return DateComponents{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                          tm.tm_wday + 1};
}

Date fromComponents(const DateComponents& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // -1 lets mktime decide whether daylight saving applies on that date; mktime also normalises
    // out-of-range fields, so month 13 becomes January of the next year.
    tm.tm_isdst = -1;
    return Date{static_cast<double>(std::mktime(&tm))};
}

std::string format(Date date, const std::string& pattern) {
    const DateComponents c = components(date);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char ch = pattern[i];
        if (ch == '\'') {
            // Text between quotes is copied literally, and an unclosed quote takes the rest of the
            // pattern: "'at' HH" gives "at 09".
            const std::size_t close = pattern.find('\'', i + 1);
            if (close == i + 1) {
                out += '\'';  // '' is a literal quote
                i += 2;
                continue;
            }
            out += pattern.substr(i + 1, (close == std::string::npos ? pattern.size() : close) - i - 1);
            i = close == std::string::npos ? pattern.size() : close + 1;
            continue;
        }
        // The length of a run of one letter sets the padding width: day 5 gives "5" for "d" and
        // "05" for "dd". padded never cuts, so "M" for month 12 gives "12", and "yy" keeps only
        // the last two digits of 2024, giving "24".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch) ++run;
        const int width = static_cast<int>(run);
        switch (ch) {
        case 'y': out += width == 2 ? padded(c.year % 100, 2) : padded(c.year, width); break;
        case 'M': out += padded(c.month, width); break;
        case 'd': out += padded(c.day, width); break;
        case 'H': out += padded(c.hour, width); break;
        case 'm': out += padded(c.minute, width); break;
        case 's': out += padded(c.second, width); break;
        // Any other character, letters included, is copied as often as it repeats.
        default: out.append(run, ch); break;
        }
        i += run;
    }
    return out;
}

}  // namespace foundation::calendar
