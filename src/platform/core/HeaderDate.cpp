/*
 * Converts between a time in seconds and the fixed English text of Internet headers; writing and
 * reading share one month table, so both spell the names alike.
 */
#include "platform/core/HeaderDate.h"

#include <cstdio>
#include <cstring>

namespace velmora {

namespace {
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::string headerDate(std::time_t when, ZoneSpelling zone) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[40];
    // The names come from the tables because those of strftime follow the locale. tm_year counts
    // from 1900, so 126 prints as 2026.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  zone == ZoneSpelling::Gmt ? "GMT" : "+0000");
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
    char day[4] = {}, month[4] = {}, zone[4] = {};
    std::tm utc{};
    int consumed = 0;
    // %n stores the length read but does not count among the 8 conversions; comparing it with the
    // size refuses trailing text.
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s%n", day, &utc.tm_mday, month, &utc.tm_year,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, zone, &consumed) != 8 ||
        static_cast<std::size_t>(consumed) != text.size() || std::strcmp(zone, "GMT") != 0) {
        return std::nullopt;
    }
    int m = 0;
    while (m < 12 && std::strcmp(kMonths[m], month) != 0) ++m;
    if (m == 12) return std::nullopt;
    utc.tm_mon = m;
    utc.tm_year -= 1900;
    // timegm takes the fields as UTC, where mktime would apply the local zone.
    return timegm(&utc);
}

}  // namespace velmora
