#pragma once

#include "engine/localetext.h"

#include <cstdio>

namespace kalvor {

// United States English: "M/d/yy" and "h:mm AM"; a locale whose texts tests can spell out.
class UsEnglishText final : public LocaleText {
public:
    std::string shortDate(const CivilDate& date) const override {
        char text[32];
        const int yy = ((date.year % 100) + 100) % 100;
        std::snprintf(text, sizeof text, "%d/%d/%02d", date.month, date.day, yy);
        return text;
    }

    std::string shortTime(int hour, int minute) const override {
        char text[32];
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        std::snprintf(text, sizeof text, "%d:%02d %s", hour12, minute, hour < 12 ? "AM" : "PM");
        return text;
    }
};

} // namespace kalvor
