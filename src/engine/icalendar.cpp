/*
 * Turns events into an iCalendar text, one VEVENT for each record with a valid time, and works out
 * the times Kalvor itself carries an event out. The start is the first occurrence not on an
 * excluded day. A repeat becomes an RRULE, or, for a monthly day past 28 or a yearly 29 February,
 * an RDATE list covering the next 366 days. The UID is a hash of part of the record's bytes, with
 * a counter suffix for identical records. Text values are escaped and lines folded as RFC 5545
 * asks.
 */
#include "icalendar.h"

#include "recipients.h"
#include "recordtext.h"
#include "recurrence.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>

namespace kalvor {

namespace {

constexpr std::array<const char*, 7> kByDay{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
// Indexed by unit code.
constexpr std::array<const char*, 7> kFrequency{"", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};

bool excluded(unsigned char mask, LocalSeconds t) {
    return isExcludedDay(mask, secondsToCivil(t).date);
}

std::string basicTime(LocalSeconds t) {
    const CivilDateTime c = secondsToCivil(t);
    // The basic form takes 15 characters plus the terminator, which fits in 24.
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%04d%02d%02dT%02d%02d%02d", c.date.year, c.date.month, c.date.day, c.hour,
                  c.minute, c.second);
    return text.data();
}

// TEXT as RFC 5545 §3.3.11 escapes it.
std::string escapedText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            // Carriage returns are dropped, so a CRLF line end becomes a single \n escape.
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A content line folded to 75 octets (RFC 5545 §3.1), never inside a UTF-8 character.
std::string contentLine(const std::string& line) {
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size();) {
        // Takes the character's length from its lead byte. i always moves by whole characters, so
        // a continuation byte is never read as a lead.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A fold inserts CRLF and a space, and the space counts as the new line's first octet,
        // hence width 1. Eighty ASCII octets give 75, then a space and 5.
        if (width + length > 75) {
            out += "\r\n ";
            width = 1;
        }
        out.append(line, i, length);
        width += length;
        i += length;
    }
    return out + "\r\n";
}

// FNV-1a, for identities that stay the same from one export to the next.
std::uint64_t fnv1a(std::string_view bytes) {
    // The standard 64-bit FNV offset basis and prime.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string actionText(const eventrec& record) {
    const std::string text = withLineFeeds(fieldText(record.txt));
    // Program events add their directory and named window style; mail events lead with the
    // recipients field.
    if (record.action == RunProgram) {
        const ProgramSettings settings = readProgramSettings(record.extra, StyleDigitAt::FieldStart);
        std::string out = "Kalvor runs: " + text;
        if (!settings.directory.empty())
            out += "\nIn: " + settings.directory;
        if (settings.styleDigit != 0)
            out += "\nWindow: " + styleName(settings.styleDigit);
        return out;
    }
    if (record.action == SendMail)
        return "Kalvor mails to: " + fieldText(record.extra) + "\n\n" + text;
    return text;
}

// Whether iCalendar's monthly or yearly rule would skip a month (or year) where Kalvor moves the
// event to the month's last day instead.
bool needsDateList(int unit, const CivilDate& date) {
    // A rule on day 31 would skip 30-day months, and one on 29 February would skip non-leap years,
    // where Kalvor moves the event instead.
    return (unit == Months && date.day > 28) || (unit == Years && date.month == 2 && date.day == 29);
}

std::string rrule(int unit, int count, unsigned char days, const CivilDate& start) {
    std::string rule =
        std::string("RRULE:FREQ=") + kFrequency[static_cast<std::size_t>(unit)] + ";INTERVAL=" + std::to_string(count);
    // The low 7 bits are the excluded-day mask; with none set, the plain frequency is enough.
    if ((days & 127) == 0 || unit == Weeks) // every week falls on the first time's weekday
        return rule;
    if (unit == Months)
        rule += ";BYMONTHDAY=" + std::to_string(start.day);
    if (unit == Years)
        rule += ";BYMONTH=" + std::to_string(start.month) + ";BYMONTHDAY=" + std::to_string(start.day);
    // BYDAY lists the days that are not excluded. A mask of 65 (Sunday and Saturday) gives
    // MO,TU,WE,TH,FR, which the month-day limits above then narrow further.
    std::string byDay;
    for (int day = 0; day < 7; ++day)
        if (!(days & (1 << day)))
            byDay += (byDay.empty() ? "" : ",") + std::string(kByDay[static_cast<std::size_t>(day)]);
    return rule + ";BYDAY=" + byDay;
}

} // namespace

// Starts at the stored time and keeps the times not on excluded days. It stops at limit times,
// after steps + 1 tries, at a non-repeating unit, or when addUnits gives nothing. An occ below 1
// counts as 1.
std::vector<LocalSeconds> kalvorOccurrences(const eventrec& record, std::size_t limit, std::size_t steps) {
    std::vector<LocalSeconds> times;
    std::optional<LocalSeconds> t = oleToSeconds(record.when);
    const int unit = unitCode(record.rep);
    const int count = std::max<int>(record.occ, 1);
    for (std::size_t step = 0; t && times.size() < limit && step <= steps; ++step) {
        if (!excluded(record.days, *t))
            times.push_back(*t);
        if (!isRepeatingUnit(unit))
            break;
        t = addUnits(*t, unit, count);
    }
    return times;
}

std::string icalendar(const std::vector<NumberedEvent>& events, const std::string& stampUtc) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kalvor//Kalvor//EN\r\nCALSCALE:GREGORIAN\r\n";
    // Counts the records seen for each hash, so that identical records get distinct UIDs.
    std::map<std::uint64_t, int> seen;
    for (const auto& [number, record] : events) {
        const std::optional<LocalSeconds> stored = oleToSeconds(record.when);
        if (!stored)
            continue; // a damaged time names no day a calendar could show
        const int unit = unitCode(record.rep);
        const bool repeats = isRepeatingUnit(unit);
        const int count = std::max<int>(record.occ, 1);
        std::string notes;

        // A calendar's first time is one Kalvor carries out: excluded days are skipped first.
        const std::vector<LocalSeconds> first = kalvorOccurrences(record, 1);
        // When no time is found, DTSTART falls back to the stored time.
        const LocalSeconds start = first.empty() ? *stored : first.front();
        const CivilDate startDate = secondsToCivil(start).date;
        std::string repeatLine;
        if (first.empty()) {
            notes += "\n\nKalvor never carries this event out: it falls on excluded days only.";
        } else if (repeats && needsDateList(unit, startDate)) {
            eventrec from = record;
            // Restarting from start makes the list begin at the first time actually carried out.
            from.when = *secondsToOle(start);
            std::string dates;
            for (const LocalSeconds t : kalvorOccurrences(from, 400))
                if (t != start && t - start <= 366LL * kSecondsPerDay)
                    dates += (dates.empty() ? "" : ",") + basicTime(t);
            if (!dates.empty())
                repeatLine = "RDATE:" + dates;
            notes += "\n\nKalvor moves this event to the last day of a month that lacks its day and keeps "
                     "that day from then on (31 January, 28 February, 28 March), which a calendar's "
                     "rule does not say: its times of the next year are listed one by one. Export "
                     "again for later ones.";
        } else if (repeats) {
            repeatLine = rrule(unit, count, record.days, startDate);
        }

        const eventrec::Bytes bytes = record.encode();
        // Hashes the bytes from the start through the two bytes at kOccOffset, plus those from
        // kExtraOffset to the end; the bytes in between are left out.
        std::string identity(reinterpret_cast<const char*>(bytes.data()), eventrec::kOccOffset + 2);
        identity.append(reinterpret_cast<const char*>(bytes.data()) + eventrec::kExtraOffset,
                        eventrec::kSize - eventrec::kExtraOffset);
        const std::uint64_t hash = fnv1a(identity);
        // The first record with a hash gets the plain UID; an identical second one gets a "-2"
        // suffix.
        const int twin = ++seen[hash];
        std::array<char, 24> hex{};
        std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));

        const std::string summary = escapedText(fieldText(record.desc));
        out += "BEGIN:VEVENT\r\n";
        out += contentLine("UID:" + std::string(hex.data()) + (twin > 1 ? "-" + std::to_string(twin) : "") + "@kalvor");
        out += "DTSTAMP:" + stampUtc + "\r\n";
        out += "DTSTART:" + basicTime(start) + "\r\n";
        if (!repeatLine.empty())
            out += contentLine(repeatLine);
        out += contentLine("SUMMARY:" + summary);
        out += contentLine("DESCRIPTION:" + escapedText(actionText(record) + notes));
        out += contentLine("X-KALVOR-RECORD:" + std::to_string(number));
        // A display alarm at the start time, showing the summary.
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\n";
        out += contentLine("DESCRIPTION:" + summary);
        out += "END:VALARM\r\nEND:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

} // namespace kalvor
