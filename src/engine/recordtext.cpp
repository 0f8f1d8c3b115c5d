/*
 * Converts record text fields between the file's padded Windows-1252 bytes and the program's
 * trimmed UTF-8 text, converts line breaks, and splits or joins the style digit and directory of a
 * run-program record's extra field.
 */
#include "recordtext.h"

#include "cp1252.h"
#include "eventrec.h"

namespace kalvor {

namespace {

// Scans from left to right and resumes after each match, so matches never overlap and replaced
// text is never scanned again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Anything that is not a digit, a blank among them, counts as 0.
int digitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

std::string fieldText(std::span<const char> field) {
    return cp1252ToUtf8(trimSpaces(std::string_view(field.data(), field.size())));
}

FieldFit storeFieldText(std::span<char> field, std::string_view utf8) {
    FieldFit fit;
    const std::string bytes = utf8ToCp1252(utf8, &fit.lossless);
    // The excess is measured on the converted bytes, before assignText cuts them to the field.
    fit.excess = bytes.size() > field.size() ? bytes.size() - field.size() : 0;
    assignText(field, bytes);
    return fit;
}

std::string withLineFeeds(std::string_view text) {
    return replaceAll(text, "\r\n", "\n");
}

std::string withCrLf(std::string_view text) {
    return replaceAll(text, "\n", "\r\n");
}

// Example: for an extra field of " 3C:\x", FieldStart reads the blank as style 0, while
// TrimmedStart reads 3; both take "C:\x" as the directory.
ProgramSettings readProgramSettings(std::span<const char> extra, StyleDigitAt at) {
    const std::string_view whole(extra.data(), extra.size());
    const std::string_view trimmed = trimSpaces(whole);
    const std::string_view styleFrom = at == StyleDigitAt::FieldStart ? whole : trimmed;
    ProgramSettings settings;
    settings.styleDigit = styleFrom.empty() ? 0 : digitValue(styleFrom[0]);
    if (trimmed.size() > 1)
        settings.directory = cp1252ToUtf8(trimmed.substr(1));
    return settings;
}

// Writes no separator and no padding: style 3 with "C:\x" gives "3C:\x".
std::string programSettingsText(int styleDigit, std::string_view directory) {
    return std::to_string(styleDigit) + std::string(directory);
}

} // namespace kalvor
