#pragma once

#include "civildate.h"

#include <string>

namespace kalvor {

// The user's way of writing dates and times, supplied by the platform. Texts are UTF-8.
class LocaleText {
public:
    virtual ~LocaleText() = default;
    // The short date, e.g. "12/25/96".
    virtual std::string shortDate(const CivilDate& date) const = 0;
    // The time of day without seconds, e.g. "10:30 PM".
    virtual std::string shortTime(int hour, int minute) const = 0;
};

// A two-digit year typed by the user: the year ending in those digits among the hundred years from
// 50 before currentYear to 49 after it (in 2026: 1976..2075), so the window slides with the years.
constexpr int expandTwoDigitYear(int yy, int currentYear) noexcept {
    const int first = currentYear - 50;
    const int year = first - first % 100 + yy;
    return year < first ? year + 100 : year;
}

} // namespace kalvor
