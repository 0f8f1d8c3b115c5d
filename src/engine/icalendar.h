#pragma once

#include "eventjson.h"
#include "oledate.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kalvor {

// The times an event's action is carried out when it fires on time, from its stored time on:
// each repeat added to the previous time (a day shortened at a month's end stays shortened), the
// times on excluded weekdays left out. At most `limit` times, looking no further than `steps`
// repeats; a one-time event has at most one.
std::vector<LocalSeconds> kalvorOccurrences(const eventrec& record, std::size_t limit, std::size_t steps = 20000);

// The events as an iCalendar object (RFC 5545): one VEVENT with a display alarm for each event
// with a valid time, its times floating local times as Kalvor keeps them. Repeats become an RRULE
// where iCalendar means the same; a monthly or yearly repeat on a day that some month lacks
// lists its times of the next year as RDATEs instead, and says so in its DESCRIPTION. `stampUtc`
// is the moment of the export ("20261213T104400Z").
std::string icalendar(const std::vector<NumberedEvent>& events, const std::string& stampUtc);

} // namespace kalvor
