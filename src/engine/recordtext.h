#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kalvor {

// A record's text field as the program uses it: spaces trimmed at both ends, decoded from the
// file's Windows-1252 to UTF-8. Line breaks stay the file's CR LF.
std::string fieldText(std::span<const char> field);

// How a text went into a field: whether every character could be stored, and by how many bytes
// the text was longer than the field. True when it was stored exactly.
struct FieldFit {
    bool lossless = true;
    std::size_t excess = 0;
    explicit operator bool() const { return lossless && excess == 0; }
};

// Stores UTF-8 text in a field as Windows-1252 (one byte a character), padded with spaces or cut
// to the field's length. A character Windows-1252 cannot hold is stored as "?".
[[nodiscard]] FieldFit storeFieldText(std::span<char> field, std::string_view utf8);

// The file's CR LF line breaks as the "\n" of an edit box, and back.
std::string withLineFeeds(std::string_view text);
std::string withCrLf(std::string_view text);

// The `extra` field of a run-program record: one window-style digit, then the starting directory.
struct ProgramSettings {
    int styleDigit = 0; // 0..9; a first character that is not a digit reads as 0
    std::string directory;
};

// Where the style digit is read. Carrying the event out takes the field's very first byte, as the
// layout places it: a field that begins with a blank starts the program normally. The editor shows
// the field trimmed like every other text, so it takes the first character after the blanks. The
// directory is everything after that first character of the trimmed field for both.
enum class StyleDigitAt { FieldStart, TrimmedStart };

ProgramSettings readProgramSettings(std::span<const char> extra, StyleDigitAt at);
std::string programSettingsText(int styleDigit, std::string_view directory);

} // namespace kalvor
