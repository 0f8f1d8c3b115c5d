#pragma once

#include "eventdraft.h"
#include "oledate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// A relative time such as "90m", "1h30m" or "2d": seconds; nothing when the text is none.
// Units: s, m, h, d, w.
std::optional<LocalSeconds> durationSeconds(std::string_view text);

// A local date and time as "YYYY-MM-DD HH:MM[:SS]" (or with a "T"), "YYYY-MM-DD" (midnight) or
// "HH:MM[:SS]" (the next such time after `now`: today, or tomorrow once it has passed); nothing
// for anything else or a date that does not exist.
std::optional<LocalSeconds> parseLocalTime(std::string_view text, LocalSeconds now);

// The event that the arguments of "kalvor add" describe (everything after "add"), checked by the
// rules every new event meets; or the reason it is refused, in words for the user. `now` is the
// local time the relative forms count from.
ComposedEvent eventFromArguments(const std::vector<std::string>& arguments, LocalSeconds now);

} // namespace kalvor
