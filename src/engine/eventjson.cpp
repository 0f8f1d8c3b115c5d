/*
 * Turns event records into JSON text: small helpers map codes to names and escape strings,
 * eventJson builds one object with its fields in a fixed order, and eventsJson joins objects into
 * an array. Fields that do not apply to an event's action or repeat unit are written as null
 * rather than left out. earliestIndex picks the earliest valid time from a list with the same
 * dueOrderKey order that EventImage uses.
 */
#include "eventjson.h"

#include "oledate.h"
#include "recipients.h"
#include "recordtext.h"
#include "recurrence.h"

#include <array>
#include <cstdio>

namespace kalvor {

std::optional<std::string> isoLocalTime(double when) {
    const std::optional<LocalSeconds> seconds = oleToSeconds(when);
    // A time oleToSeconds cannot convert yields nothing, which eventJson writes as a null next
    // time.
    if (!seconds)
        return std::nullopt;
    const CivilDateTime t = secondsToCivil(*seconds);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d", t.date.year, t.date.month, t.date.day,
                  t.hour, t.minute, t.second);
    return std::string(text.data());
}

std::string_view unitName(int unit) noexcept {
    static constexpr std::array<std::string_view, 7> names{"once",  "minutes", "hours", "days",
                                                           "weeks", "months",  "years"};
    // Unit codes 0 to 6 have names; any other code gives an empty name.
    return unit >= 0 && unit < 7 ? names[static_cast<std::size_t>(unit)] : std::string_view();
}

std::string_view weekdayName(int day) noexcept {
    static constexpr std::array<std::string_view, 7> names{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    // Day 0 is Sunday, matching bit 0 of the skip mask in eventJson.
    return names[static_cast<std::size_t>(day % 7)];
}

std::string styleName(int digit) {
    static constexpr std::array<const char*, 3> names{"normal", "minimized", "maximized"};
    // A digit outside 0 to 2 is written as its decimal text, so 5 gives "5".
    return digit >= 0 && digit < 3 ? names[static_cast<std::size_t>(digit)] : std::to_string(digit);
}

std::string actionName(int action) {
    switch (action) {
    case SendMail:
        return "mail";
    case DisplayMessage:
        return "message";
    case RunProgram:
        return "program";
    default:
        // Unknown action codes are written as their decimal number.
        return std::to_string(action);
    }
}

// Only the quote, backslash and control bytes below 0x20 are escaped; bytes from 0x80 up pass
// through unchanged, so UTF-8 input stays UTF-8.
std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                std::array<char, 8> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
                out += escaped.data();
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

namespace {

std::string orNull(bool present, const std::string& json) {
    // The json argument is built by the caller even when null is written instead.
    return present ? json : "null";
}

} // namespace

std::string eventJson(const NumberedEvent& event) {
    const auto& [number, record] = event;
    const int unit = unitCode(record.rep);
    const bool mail = record.action == SendMail;
    const bool program = record.action == RunProgram;
    const std::optional<std::string> next = isoLocalTime(record.when);

    std::string skip = "[";
    // Bit d of days marks weekday d: days = 65 (bits 0 and 6) gives ["sun","sat"].
    for (int day = 0; day < 7; ++day)
        if (record.days & (1 << day))
            skip += (skip.size() > 1 ? "," : "") + jsonString(weekdayName(day));
    skip += "]";
    std::string recipients = "[";
    // Recipients are listed only for mail events; names empty after trimming are dropped.
    if (mail)
        for (const std::string& name : splitRecipients(fieldText(record.extra)))
            if (const std::string_view trimmed = trimSpaces(name); !trimmed.empty())
                recipients += (recipients.size() > 1 ? "," : "") + jsonString(trimmed);
    recipients += "]";
    // Settings are read for every event but written only for program events.
    const ProgramSettings settings = readProgramSettings(record.extra, StyleDigitAt::FieldStart);

    std::string json = "{\"number\":" + std::to_string(number);
    json += ",\"description\":" + jsonString(fieldText(record.desc));
    json += ",\"action\":" + jsonString(actionName(record.action));
    json += ",\"next\":" + orNull(next.has_value(), jsonString(next.value_or("")));
    // every and unit appear only for a repeating unit, while runIfMissed and skip are written for
    // every event.
    json += ",\"repeat\":" + orNull(isRepeatingUnit(unit), "{\"every\":" + std::to_string(record.occ) +
                                                               ",\"unit\":" + jsonString(unitName(unit)) + "}");
    json += std::string(",\"runIfMissed\":") + (runIfMissed(record.rep) ? "true" : "false");
    json += ",\"skip\":" + skip;
    // Text is null for program events, whose txt field holds the command line instead.
    json += ",\"text\":" + orNull(!program, jsonString(withLineFeeds(fieldText(record.txt))));
    json += ",\"recipients\":" + recipients;
    json += ",\"commandLine\":" + orNull(program, jsonString(fieldText(record.txt)));
    json += ",\"directory\":" + orNull(program, jsonString(settings.directory));
    json += ",\"style\":" + orNull(program, jsonString(styleName(settings.styleDigit)));
    return json + "}";
}

std::string eventsJson(const std::vector<NumberedEvent>& events) {
    std::string json = "[";
    for (const NumberedEvent& event : events)
        json += (json.size() > 1 ? ",\n" : "\n") + eventJson(event);
    return json + (events.empty() ? "]" : "\n]");
}

std::optional<std::size_t> earliestIndex(const std::vector<double>& whens) {
    std::optional<std::size_t> best;
    std::optional<double> bestKey;
    for (std::size_t i = 0; i < whens.size(); ++i) {
        const std::optional<double> key = dueOrderKey(whens[i]);
        // Strict < keeps the first index on equal keys; times without a key are skipped, and
        // nothing is returned when no time has one.
        if (key && (!bestKey || *key < *bestKey)) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}

} // namespace kalvor
