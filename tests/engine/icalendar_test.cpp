/*
 * Exports ten repeating events to iCalendar, runs an external Python script that lists each
 * event's first occurrences from the file, and compares them with the times kalvorOccurrences
 * predicts, one line per record number.
 */
#include "engine/eventjson.h"
#include "engine/icalendar.h"
#include "engine/recordtext.h"
#include "engine/recurrence.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace kalvor;

namespace {

// Makes a message event at the given start, repeating every occ units of unit; skip is the mask of
// weekdays it must not fall on.
eventrec repeating(const char* desc, CivilDateTime when, int unit, int occ, unsigned char skip = 0) {
    eventrec r;
    assignText(r.desc, desc);
    assignText(r.txt, "text");
    r.when = *civilToOle(when);
    r.rep = static_cast<std::int16_t>(unit);
    r.occ = static_cast<std::int16_t>(occ);
    r.days = skip;
    r.action = DisplayMessage;
    return r;
}

// Runs a shell command and returns everything it wrote to standard output, or an empty string if
// the pipe could not be opened.
std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

} // namespace

// A real iCalendar reader (python3-icalendar, with dateutil for the rules) finds in the export the
// times Kalvor carries each event out, for every unit, with excluded days and month ends.
TEST(ICalendar, ACalendarProgramSeesKalvorsTimes) {
    constexpr std::size_t kTimes = 10;
    // Weekday bits of the days mask: Sunday 1, Monday 2, Saturday 64.
    constexpr unsigned char sat = 64, sun = 1, mon = 2;
    const std::vector<NumberedEvent> events = {
        {1, repeating("Once", {{2026, 12, 24}, 18, 0, 0}, Once, 1)},
        {2, repeating("Minutes, no weekend", {{2026, 12, 18}, 23, 30, 0}, Minutes, 15, sat | sun)},
        {3, repeating("Hours", {{2026, 12, 13}, 22, 15, 30}, Hours, 5)},
        {4, repeating("Days from a Saturday, no weekend", {{2026, 12, 19}, 9, 0, 0}, Days, 1, sat | sun)},
        {5, repeating("Fortnightly", {{2026, 12, 14}, 8, 0, 0}, Weeks, 2)},
        {6, repeating("The 15th, not on Mondays", {{2026, 12, 15}, 12, 0, 0}, Months, 1, mon)},
        {7, repeating("Month end", {{2027, 1, 31}, 9, 0, 0}, Months, 1)},
        {8, repeating("Leap day", {{2028, 2, 29}, 9, 0, 0}, Years, 1)},
        {9, repeating("Every other year, not on Sundays", {{2026, 3, 10}, 7, 0, 0}, Years, 2, sun)},
        {10, repeating("Quarterly on the 30th", {{2026, 11, 30}, 10, 0, 0}, Months, 3)},
    };
    TempDir dir;
    const auto file = dir.path() / "kalvor.ics";
    std::ofstream(file, std::ios::binary) << icalendar(events, "20261213T104400Z");
    const std::string script = std::string(KALVOR_TEST_SOURCE_DIR) + "/engine/icalendar_occurrences.py";
    const std::string seen =
        runCommand("/usr/bin/python3 '" + script + "' '" + file.string() + "' " + std::to_string(kTimes) + " 2>&1");

    std::map<int, std::string> byRecord;
    std::istringstream lines(seen);
    // Keeps only lines of the form number|times; stderr is merged in by 2>&1, so the assertion
    // shows any Python error in full.
    for (std::string line; std::getline(lines, line);)
        if (const auto bar = line.find('|');
            bar != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0])))
            byRecord[std::stoi(line.substr(0, bar))] = line.substr(bar + 1);
    ASSERT_EQ(byRecord.size(), events.size()) << seen;

    for (const auto& [number, record] : events) {
        const std::vector<LocalSeconds> kalvor = kalvorOccurrences(record, kTimes);
        const LocalSeconds first = kalvor.front();
        // The expected line is the description, then DISPLAY, then the occurrence times as ISO
        // local times separated by spaces.
        std::string expected = fieldText(record.desc) + "|DISPLAY|";
        for (std::size_t i = 0; i < kalvor.size(); ++i) {
            // Month-end repeats are listed for the year ahead only.
            const int unit = unitCode(record.rep);
            // For an event started after the 28th of a month, times more than 366 days past the
            // first are dropped, so a monthly event from 31 January keeps only its first year.
            if ((unit == Months || unit == Years) && kalvor[i] - first > 366LL * kSecondsPerDay &&
                secondsToCivil(first).date.day > 28)
                break;
            expected += (i > 0 ? " " : "") + *isoLocalTime(*secondsToOle(kalvor[i]));
        }
        EXPECT_EQ(byRecord[number], expected) << "record " << number;
    }
}
