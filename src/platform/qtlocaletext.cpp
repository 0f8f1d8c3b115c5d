/*
 * Formats civil dates and times in the locale's short forms and reads typed dates and times back.
 * Every format taken from QLocale, and every text going in or out, first passes through
 * plainSpaces, so a blank the user types matches the format's blank. parseDate first tries its own
 * reading of all-numeric formats, which keeps a two-digit year near currentYear. Only when that
 * refuses does it try QLocale with the four-digit-year format, then with the locale's short
 * format. parseTime tries the locale's short and long time forms, then fixed 12- and 24-hour
 * forms, and the first form that reads wins.
 */
#include "qtlocaletext.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <algorithm>

namespace kalvor::platform {

namespace {

// Applied to input and formats as well as to output, so both sides of a parse hold the same plain
// spaces.
QString plainSpaces(QString text) {
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// A date of three numbers in the order of an all-numeric format such as "M/d/yy". Qt itself would
// read a two-digit year as 19yy (and so refuse 2/29/00); here it falls in the hundred years around
// currentYear. A year of three or four digits is taken as it is.
std::optional<CivilDate> parseNumericDate(const QString& input, const QString& format, int currentYear) {
    // Month and weekday names are not three plain numbers, so such formats are left to QLocale's
    // own reading.
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        return std::nullopt;
    // The field letters in order, with only adjacent repeats collapsed: "M/d/yy" gives "Mdy", and
    // anything but three letters is refused.
    QString order;
    for (const QChar c : format)
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.endsWith(c))
            order.append(c);
    if (order.size() != 3)
        return std::nullopt;

    QStringList numbers;
    QString current;
    // The added blank closes the last number. Only ASCII digits count; other digits act as
    // separators, and any letter refuses the input. "12/25/96" gives 12, 25 and 96.
    for (const QChar c : input + QLatin1Char(' ')) {
        if (c.isDigit() && c.unicode() < 128) {
            current.append(c);
        } else if (c.isLetter()) {
            return std::nullopt;
        } else if (!current.isEmpty()) {
            numbers.append(current);
            current.clear();
        }
    }
    if (numbers.size() != 3)
        return std::nullopt;

    CivilDate date{};
    for (int i = 0; i < 3; ++i) {
        // At most five digits are read, so toInt cannot overflow; a five-digit year then fails the
        // 9999 check below.
        const int value = numbers[i].left(5).toInt();
        switch (order[i].unicode()) {
        case 'd':
            date.day = value;
            break;
        case 'M':
            date.month = value;
            break;
        default:
            // Only one or two typed digits are expanded, so "0096" stays 96 and is then refused as
            // below 100.
            date.year = numbers[i].size() <= 2 ? expandTwoDigitYear(value, currentYear) : value;
        }
    }
    // The same 100 to 9999 year range that parseDate applies to QLocale's reading.
    if (date.year < 100 || date.year > 9999 || !is_valid(date))
        return std::nullopt;
    return date;
}

} // namespace

QtLocaleText::QtLocaleText(QLocale locale) : locale_(std::move(locale)) {}

QString QtLocaleText::dateText(const CivilDate& date) const {
    return plainSpaces(locale_.toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat));
}

QString QtLocaleText::timeText(int hour, int minute) const {
    return plainSpaces(locale_.toString(QTime(hour, minute), QLocale::ShortFormat));
}

QString QtLocaleText::fourDigitYearFormat() const {
    // Every run of 'y' in the short format is widened to at least four, so "M/d/yy" becomes
    // "M/d/yyyy"; a run of four or more is kept, and other characters are copied unchanged.
    const QString format = plainSpaces(locale_.dateFormat(QLocale::ShortFormat));
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != QLatin1Char('y')) {
            out.append(format[i++]);
            continue;
        }
        qsizetype run = 0;
        while (i < format.size() && format[i] == QLatin1Char('y'))
            ++i, ++run;
        out.append(QString(std::max<qsizetype>(run, 4), QLatin1Char('y')));
    }
    return out;
}

QString QtLocaleText::editorDateText(const CivilDate& date) const {
    return plainSpaces(locale_.toString(QDate(date.year, date.month, date.day), fourDigitYearFormat()));
}

std::string QtLocaleText::shortDate(const CivilDate& date) const {
    return dateText(date).toStdString();
}

std::string QtLocaleText::shortTime(int hour, int minute) const {
    return timeText(hour, minute).toStdString();
}

std::optional<CivilDate> QtLocaleText::parseDate(const QString& text, int currentYear) const {
    const QString input = plainSpaces(text).trimmed();
    const QString format = plainSpaces(locale_.dateFormat(QLocale::ShortFormat));
    // The numeric reading comes first, because QLocale would read a two-digit year as 19yy.
    if (const auto numeric = parseNumericDate(input, format, currentYear))
        return numeric;
    // The four-digit form comes first, so a year typed in full is read as typed.
    for (const QString& f : {fourDigitYearFormat(), format}) {
        const QDate d = locale_.toDate(input, f);
        if (d.isValid() && d.year() >= 100 && d.year() <= 9999)
            return CivilDate{d.year(), d.month(), d.day()};
    }
    return std::nullopt;
}

std::optional<CivilDateTime> QtLocaleText::parseTime(const QString& text) const {
    const QString input = plainSpaces(text).trimmed();
    // The locale's forms come first. The fixed forms let "10:30 PM" or "22:30" be read in any
    // locale.
    const QString formats[] = {plainSpaces(locale_.timeFormat(QLocale::ShortFormat)),
                               plainSpaces(locale_.timeFormat(QLocale::LongFormat)),
                               QStringLiteral("h:mm AP"),
                               QStringLiteral("h:mm:ss AP"),
                               QStringLiteral("H:mm"),
                               QStringLiteral("H:mm:ss")};
    for (const QString& format : formats) {
        const QTime t = locale_.toTime(input, format);
        if (t.isValid())
            return CivilDateTime{CivilDate{}, t.hour(), t.minute(), t.second()};
    }
    return std::nullopt;
}

} // namespace kalvor::platform
