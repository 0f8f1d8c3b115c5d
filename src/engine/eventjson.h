#pragma once

#include "eventrec.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvor {

// An event as scripts see it: its record number beside its record.
using NumberedEvent = std::pair<int, eventrec>;

// A date-time as ISO 8601 local time without a zone ("2026-12-24T18:00:00"); nothing for a
// damaged one.
std::optional<std::string> isoLocalTime(double when);

// The unit names of the command line and of the JSON ("minutes" .. "years"), by unit code; "once"
// for the code 0.
std::string_view unitName(int unit) noexcept;
// The three-letter weekday names, Sunday first, as bit 0..6 of the excluded-days mask.
std::string_view weekdayName(int day) noexcept;
// The action names of the JSON ("message", "program", "mail"); the code itself for another.
std::string actionName(int action);
// The window style names by style digit; the digit itself for one without a name.
std::string styleName(int digit);

// A text as a JSON string, quotes included.
std::string jsonString(std::string_view utf8);

// One event as a JSON object with the keys the README documents: number, description, action
// ("message", "program", "mail"), next (ISO 8601 local time, or null), repeat (null, or every and
// unit), runIfMissed, skip (weekday names), text, recipients, commandLine, directory, style.
std::string eventJson(const NumberedEvent& event);
// Every event, as a JSON array in record order.
std::string eventsJson(const std::vector<NumberedEvent>& events);

// The event that comes next among `whens` (the earliest valid time, the lowest index on a tie):
// its index, or nothing when no time is valid.
std::optional<std::size_t> earliestIndex(const std::vector<double>& whens);

} // namespace kalvor
