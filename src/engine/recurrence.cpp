#include "recurrence.h"

#include <algorithm>

namespace kalvor {

namespace {

constexpr std::int64_t fixedUnitSeconds(int unit) noexcept {
    switch (unit) {
    case Minutes:
        return 60;
    case Hours:
        return 3600;
    case Days:
        return kSecondsPerDay;
    case Weeks:
        return 7 * kSecondsPerDay;
    default:
        return 0;
    }
}

std::optional<LocalSeconds> addMonths(LocalSeconds t, std::int64_t count) noexcept {
    // Far beyond the calendar's range, and small enough that nothing below can overflow.
    if (count > 200000 || count < -200000)
        return std::nullopt;
    using namespace std::chrono;
    CivilDateTime c = secondsToCivil(t);
    const year_month target = year(c.date.year) / month(static_cast<unsigned>(c.date.month)) + months(count);
    const int y = static_cast<int>(target.year());
    if (y < kMinYear || y > kMaxYear)
        return std::nullopt;
    // A day the target month does not have becomes its last day.
    const auto lastDay = static_cast<int>(static_cast<unsigned>((target / last).day()));
    c.date = CivilDate{y, static_cast<int>(static_cast<unsigned>(target.month())), std::min(c.date.day, lastDay)};
    return civilToSeconds(c);
}

} // namespace

std::optional<LocalSeconds> addUnits(LocalSeconds t, int unit, std::int64_t count) noexcept {
    if (unit == Months)
        return addMonths(t, count);
    if (unit == Years)
        return count > 20000 || count < -20000 ? std::nullopt : addMonths(t, count * 12);
    const std::int64_t step = fixedUnitSeconds(unit);
    if (step == 0 || count > kMaxSeconds / step || count < -kMaxSeconds / step)
        return std::nullopt;
    const LocalSeconds r = t + count * step;
    if (!secondsInRange(r))
        return std::nullopt;
    return r;
}

std::optional<double> nextOccurrence(int unit, int occ, double when, LocalSeconds nowMinute) noexcept {
    if (!isRepeatingUnit(unit))
        return std::nullopt;
    const std::int64_t count = std::max(occ, 1);
    if (unit == Minutes) {
        const auto next = addUnits(nowMinute, Minutes, count);
        return next ? secondsToOle(*next) : std::nullopt;
    }
    LocalSeconds t = oleToSeconds(when).value_or(nowMinute);
    if (unit == Hours)
        t = std::max(t, nowMinute - kSecondsPerDay);

    if (const std::int64_t unitSeconds = fixedUnitSeconds(unit)) {
        // Fixed-length steps: jump straight to the first step not earlier than nowMinute, which is
        // the value that adding one step at a time would reach.
        const std::int64_t step = count * unitSeconds;
        const std::int64_t steps = t >= nowMinute ? 1 : std::max<std::int64_t>(1, (nowMinute - t + step - 1) / step);
        return secondsToOle(t + steps * step);
    }

    // Calendar steps: each addition starts from the previous result, so a day cut short at the
    // end of a month stays short.
    do {
        const auto next = addUnits(t, unit, count);
        if (!next)
            return std::nullopt;
        t = *next;
    } while (t < nowMinute);
    return secondsToOle(t);
}

bool isExcludedDay(unsigned char mask, const CivilDate& date) noexcept {
    return (mask >> (weekdayOf(date) - 1)) & 1U;
}

} // namespace kalvor
