/*
 * Tests QtLocaleText, the locale texts built on QLocale: dates and times formatted through
 * displayText and mytime, and dates and times read back from text. For US English the output must
 * match UsEnglishText, whose fixed "M/d/yy" and "h:mm AM" forms serve as the reference. parseDate
 * takes the current year to place two-digit years in a hundred-year window. editorDateText must
 * give text that parses back to the same date in every locale tried.
 */
#include "platform/qtlocaletext.h"

#include "engine/displaytext.h"
#include "engine/oledate.h"
#include "support/usenglishtext.h"

#include <gtest/gtest.h>

using namespace kalvor;
using kalvor::platform::QtLocaleText;

TEST(QtLocaleText, UsEnglishReadsExactlyAsTheBuiltInTexts) {
    const QtLocaleText qt(QLocale(QLocale::English, QLocale::UnitedStates));
    const UsEnglishText us;
    // The samples cover midnight, a leap day, a year before 1900, and single-digit months, days
    // and minutes.
    const CivilDateTime samples[] = {{{1996, 12, 25}, 22, 30, 45},
                                     {{2026, 12, 11}, 9, 5, 0},
                                     {{2007, 1, 2}, 0, 0, 0},
                                     {{2000, 2, 29}, 12, 0, 0},
                                     {{1850, 7, 4}, 23, 59, 0}};
    for (const auto& t : samples) {
        const double when = civilToOle(t).value();
        EXPECT_EQ(displayText(when, qt), displayText(when, us));
        EXPECT_EQ(mytime(when, qt), mytime(when, us));
    }
    // Pins the actual text, so the two implementations cannot agree by being wrong in the same
    // way.
    EXPECT_EQ(displayText(civilToOle({{1996, 12, 25}, 22, 30, 0}).value(), qt), "12/25/96 10:30 PM");
}

TEST(QtLocaleText, OtherLocalesUseTheirOwnForms) {
    const QtLocaleText de(QLocale(QLocale::German, QLocale::Germany));
    // German uses day.month.yy and a 24-hour clock with no AM/PM.
    EXPECT_EQ(displayText(civilToOle({{1996, 12, 25}, 22, 30, 0}).value(), de), "25.12.96 22:30");
}

TEST(QtLocaleText, ReadsDatesWithTwoDigitYearsAroundToday) {
    const QtLocaleText us(QLocale(QLocale::English, QLocale::UnitedStates));
    // With 2026 as the current year, two-digit years fall in 1976..2075: "76" is 1976 and "75" is
    // 2075. Four-digit years are taken as written, so "0100" is year 100. Surrounding blanks are
    // ignored. "2/29/25" fails because 2025 is not a leap year.
    const std::pair<const char*, std::optional<CivilDate>> cases[] = {
        {"12/11/26", CivilDate{2026, 12, 11}},
        {"1/1/76", CivilDate{1976, 1, 1}},
        {"12/31/75", CivilDate{2075, 12, 31}},
        {"1/5/30", CivilDate{2030, 1, 5}},
        {"2/29/00", CivilDate{2000, 2, 29}},
        {" 12/11/2026 ", CivilDate{2026, 12, 11}},
        {"7/4/1776", CivilDate{1776, 7, 4}},
        {"6/15/0100", CivilDate{100, 6, 15}},
        {"2/29/25", std::nullopt},
        {"13/1/26", std::nullopt},
        {"12/11", std::nullopt},
        {"Dec 11 26", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, date] : cases)
        EXPECT_EQ(us.parseDate(QString::fromLatin1(text), 2026), date) << text;
    // The window slides with the years.
    EXPECT_EQ(us.parseDate(QStringLiteral("1/5/30"), 2081), (CivilDate{2130, 1, 5}));
    EXPECT_EQ(us.parseDate(QStringLiteral("1/5/31"), 2081), (CivilDate{2031, 1, 5}));

    const QtLocaleText de(QLocale(QLocale::German, QLocale::Germany));
    // The German order is day, month, year, so "11.12.26" is December 11.
    EXPECT_EQ(de.parseDate(QStringLiteral("11.12.26"), 2026), (CivilDate{2026, 12, 11}));
}

// What the editor shows reads back as the same date, in any century and locale.
TEST(QtLocaleText, TheEditorsDateHasFourDigitsAndReadsBack) {
    const std::pair<QLocale, const char*> locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/25/2026"},
        {QLocale(QLocale::German, QLocale::Germany), "25.12.2026"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "25/12/2026"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "2026/12/25"},
    };
    // The dates run from year 100 to 9999 and straddle both ends of the two-digit window around
    // 2026. They read back only if the editor writes the year in full.
    const CivilDate dates[] = {{100, 1, 1},   {1950, 6, 15}, {2029, 12, 31},
                               {2031, 6, 15}, {2075, 2, 28}, {9999, 12, 31}};
    for (const auto& [locale, christmas] : locales) {
        const QtLocaleText text(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(text.editorDateText({2026, 12, 25}), QString::fromUtf8(christmas));
        for (const CivilDate& date : dates)
            EXPECT_EQ(text.parseDate(text.editorDateText(date), 2026), date) << text.editorDateText(date).toStdString();
    }
}

TEST(QtLocaleText, ReadsTimesWithOrWithoutSeconds) {
    const QtLocaleText us(QLocale(QLocale::English, QLocale::UnitedStates));
    // "12:00 AM" is hour 0, and 24-hour input is accepted in the US locale too. The date part of
    // the result stays default.
    const std::pair<const char*, std::optional<CivilDateTime>> cases[] = {
        {"10:30 PM", CivilDateTime{{}, 22, 30, 0}},
        {"9:05 AM", CivilDateTime{{}, 9, 5, 0}},
        {"12:00 AM", CivilDateTime{{}, 0, 0, 0}},
        {"10:30:45 PM", CivilDateTime{{}, 22, 30, 45}},
        {"22:30", CivilDateTime{{}, 22, 30, 0}},
        {"25:00", std::nullopt},
        {"noon", std::nullopt},
    };
    for (const auto& [text, time] : cases)
        EXPECT_EQ(us.parseTime(QString::fromLatin1(text)), time) << text;
}
