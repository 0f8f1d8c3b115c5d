/*
 * Reads the number a text begins with, in the way a lenient parser would: leading blanks, an
 * optional sign, digits with at most one point, an optional exponent, and anything after that
 * ignored.
 */
#include "numbertext.h"

#include <charconv>
#include <limits>
#include <string>

namespace kalvor {

double leadingNumber(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Only the characters a number can be made of, so that the conversion sees no hex, "inf" or
    // "nan". The point is the decimal separator in every locale, hence from_chars, not strtod.
    std::string number;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
        number.push_back(text[i]);
    if (i < text.size() && text[i] == '.') {
        number.push_back(text[i++]);
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
            number.push_back(text[i]);
    }
    // A sign or point with no digit, such as "-" or ".", and an empty text all read as 0.
    if (!digits)
        return 0.0;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
            negativeExponent = text[j] == '-';
            exponent.push_back(text[j++]);
        }
        const std::size_t first = j;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
            exponent.push_back(text[j]);
        // An "e" with no exponent digits after it is left out, so "5e" and "5e+" read as 5.
        if (j > first)
            number += exponent;
        else
            negativeExponent = false;
    }
    // A leading point gets a zero in front, so ".5" is converted as "0.5".
    if (number.front() == '.')
        number.insert(number.begin(), '0');
    double value = 0.0;
    // An exponent too large in size is reported as out of range and leaves value unset: a negative
    // one, as in "1e-999", reads as 0, any other, as in "1e999", as infinity.
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

} // namespace kalvor
