/*
 * Turns the words after "add" into an event record, or into a refusal for the user. Small parsers
 * walk the text with a position they move past whatever they accept: digits() and take() build
 * timeOfDay(), durationSeconds() and parseLocalTime(). Name lookups turn units, weekdays and
 * styles into numbers. eventFromArguments() fills an EventDraft option by option and checks how
 * the options combine. It then converts the time with secondsToOle and hands the draft to
 * composeEvent().
 */
#include "addarguments.h"

#include "eventjson.h"
#include "recipients.h"
#include "recurrence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace kalvor {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A run of digits at `at`, moving `at` past it.
std::optional<long long> digits(std::string_view text, std::size_t& at, std::size_t most = 18) {
    // Stops after `most` digits: with 2, "0930" gives 9 from "09" and leaves at on the "3".
    // from_chars fails on a value beyond long long, which the default of 18 digits cannot reach.
    const std::size_t from = at;
    while (at < text.size() && at - from < most && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    long long value = 0;
    if (at == from || std::from_chars(text.data() + from, text.data() + at, value).ec != std::errc())
        return std::nullopt;
    return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// "HH:MM[:SS]" from `at` to the end.
std::optional<std::array<int, 3>> timeOfDay(std::string_view text, std::size_t at) {
    // Each field takes one or two digits, so "9:05" passes as 9, 5, 0; the seconds stay 0 when no
    // second colon follows.
    const auto hour = digits(text, at, 2);
    if (!hour || !take(text, at, ':'))
        return std::nullopt;
    const auto minute = digits(text, at, 2);
    std::optional<long long> second = 0;
    if (minute && take(text, at, ':'))
        second = digits(text, at, 2);
    // The text is refused for a colon with no seconds after it, for trailing text, for 24 or more
    // hours, and for 60 or more minutes or seconds.
    if (!minute || !second || at != text.size() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return std::array<int, 3>{static_cast<int>(*hour), static_cast<int>(*minute), static_cast<int>(*second)};
}

std::optional<int> unitFromName(std::string_view name) {
    const std::string word = lowered(name);
    for (int unit = Minutes; unit <= Years; ++unit) {
        const std::string_view plural = unitName(unit);
        // Matches the name as unitName() gives it or with its last character dropped, in any
        // letter case, so a plural and its singular both match when unitName() gives the plural.
        if (word == plural || word == plural.substr(0, plural.size() - 1))
            return unit;
    }
    return std::nullopt;
}

std::optional<int> weekdayFromName(std::string_view name) {
    const std::string word = lowered(name);
    static constexpr std::array<std::string_view, 7> full{"sunday",   "monday", "tuesday", "wednesday",
                                                          "thursday", "friday", "saturday"};
    // The index found is the bit used in EventDraft::days, with 0 for Sunday as in full.
    for (int day = 0; day < 7; ++day)
        if (word == weekdayName(day) || word == full[static_cast<std::size_t>(day)])
            return day;
    return std::nullopt;
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(separator, from);
        // Each part is trimmed. "a,,b" gives an empty middle part, and an empty text gives one
        // empty part. When no separator is left, npos - from still reaches past the end, and
        // substr stops at the end.
        parts.emplace_back(trimSpaces(text.substr(from, end - from)));
        if (end == std::string_view::npos)
            return parts;
        from = end + 1;
    }
}

ComposedEvent refused(std::string why) {
    return {std::nullopt, std::move(why)};
}

} // namespace

std::optional<LocalSeconds> durationSeconds(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    LocalSeconds total = 0;
    std::size_t at = 0;
    // Each piece is an amount followed by one unit letter: "1h30m" is 3600 + 30 * 60 = 5400
    // seconds. A bare number such as "90" is refused, and so is a letter with no amount.
    while (at < text.size()) {
        const auto amount = digits(text, at, 9);
        if (!amount || at == text.size())
            return std::nullopt;
        static constexpr std::string_view units = "smhdw";
        static constexpr std::array<LocalSeconds, 5> seconds{1, 60, 3600, 86400, 604800};
        // Letter case is ignored, so "2D" counts as two days.
        const std::size_t unit = units.find(static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++]))));
        if (unit == std::string_view::npos)
            return std::nullopt;
        total += *amount * seconds[unit];
    }
    return total;
}

std::optional<LocalSeconds> parseLocalTime(std::string_view text, LocalSeconds now) {
    text = trimSpaces(text);
    // A time alone is tried first; anything else must start with a date.
    if (const auto time = timeOfDay(text, 0)) {
        // The next such time, as at(1) takes it: today while it is still ahead, else tomorrow.
        const LocalSeconds today = civilToSeconds({secondsToCivil(now).date, (*time)[0], (*time)[1], (*time)[2]});
        // With now at 14:00, "09:00" and "14:00" both give tomorrow, because only a time strictly
        // ahead stays today.
        return today > now ? today : today + kSecondsPerDay;
    }
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    std::optional<long long> month, day;
    // The year takes up to 4 digits and the month and day up to 2, so single-digit months and days
    // pass; the assignment inside the condition leaves month set for the date below.
    if (year && take(text, at, '-') && (month = digits(text, at, 2)) && take(text, at, '-'))
        day = digits(text, at, 2);
    if (!day)
        return std::nullopt;
    const CivilDate date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
    // Catches a month outside 1..12 and a day past the month's end, leap years included.
    if (!is_valid(date))
        return std::nullopt;
    std::array<int, 3> time{0, 0, 0};
    if (at < text.size()) {
        if (text[at] != ' ' && text[at] != 'T')
            return std::nullopt;
        // One or more spaces or T's may separate the date and the time; with nothing after the
        // date, the time stays midnight.
        while (at < text.size() && (text[at] == ' ' || text[at] == 'T'))
            ++at;
        const auto given = timeOfDay(text, at);
        if (!given)
            return std::nullopt;
        time = *given;
    }
    const LocalSeconds t = civilToSeconds({date, time[0], time[1], time[2]});
    if (!secondsInRange(t))
        return std::nullopt;
    return t;
}

ComposedEvent eventFromArguments(const std::vector<std::string>& arguments, LocalSeconds now) {
    EventDraft draft;
    std::optional<std::string> description;
    std::vector<std::string> actions;
    std::optional<LocalSeconds> when;
    bool timeGiven = false;
    std::string text;
    bool textGiven = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes `count` values after the option by moving i; when fewer remain, it returns null
        // and leaves i where it was.
        const auto value = [&](int count = 1) -> const std::string* {
            if (i + static_cast<std::size_t>(count) >= arguments.size())
                return nullptr;
            i += static_cast<std::size_t>(count);
            return &arguments[i];
        };
        const auto missing = [&] { return refused("The option " + option + " needs a value."); };
        if (option == "--description" || option == "--message" || option == "--run" || option == "--mail" ||
            option == "--text" || option == "--at" || option == "--in" || option == "--style" || option == "--skip") {
            const std::string* given = value();
            if (!given)
                return missing();
            if (option == "--description") {
                // Replaces any earlier description; a bare word after this one is refused further
                // down.
                description = *given;
            } else if (option == "--message") {
                actions.push_back(option);
                draft.action = DisplayMessage;
                text = *given;
                textGiven = true;
            } else if (option == "--run") {
                actions.push_back(option);
                draft.action = RunProgram;
                draft.commandLine = *given;
            } else if (option == "--mail") {
                actions.push_back(option);
                draft.action = SendMail;
                std::string joined;
                // Empty names from doubled or trailing semicolons are dropped; a value of only
                // semicolons leaves the list empty, which composeEvent() refuses for a mail.
                for (const std::string& name : splitAt(*given, ';'))
                    if (!name.empty())
                        joined += (joined.empty() ? "" : ";") + name;
                draft.recipients = joined;
            } else if (option == "--text") {
                // Also catches --text after --message, because --message sets textGiven.
                if (textGiven)
                    return refused("Give the text once: --message TEXT, or --mail RECIPIENTS --text TEXT.");
                text = *given;
                textGiven = true;
            } else if (option == "--at") {
                if (timeGiven)
                    return refused("Give the time once: --at or --in.");
                timeGiven = true;
                when = parseLocalTime(*given, now);
                if (!when)
                    return refused("There is a problem with the date/time setting(s)! Give --at as \"YYYY-MM-DD "
                                   "HH:MM\": " +
                                   *given);
            } else if (option == "--in") {
                // A relative time ("90m") or the starting directory of a program.
                if (const auto offset = durationSeconds(*given)) {
                    if (timeGiven)
                        return refused("Give the time once: --at or --in.");
                    timeGiven = true;
                    when = now + *offset;
                } else {
                    // Any value that reads as a duration is taken as a time, so a directory named
                    // like "5m" cannot be given this way.
                    draft.directory = *given;
                }
            } else if (option == "--style") {
                const std::string style = lowered(*given);
                int digit = 0;
                // Compares with styleName() of 0, 1 and 2; the index found becomes the style
                // digit.
                while (digit < 3 && styleName(digit) != style)
                    ++digit;
                if (digit == 3)
                    return refused("The run style must be normal, minimized or maximized: " + *given);
                draft.styleDigit = digit;
            } else { // --skip
                for (const std::string& name : splitAt(*given, ',')) {
                    const std::optional<int> day = weekdayFromName(name);
                    if (!day)
                        return refused("Unknown day to skip: \"" + name +
                                       "\" (use sun, mon, tue, wed, thu, fri, sat).");
                    // Sets one bit per named day; naming a day twice sets the same bit.
                    draft.days = static_cast<unsigned char>(draft.days | (1 << *day));
                }
            }
        } else if (option == "--every") {
            // Takes the next two words, the count and then the unit; i ends on the unit, so the
            // count is at i - 1.
            const std::string* unitText = value(2);
            if (!unitText)
                return refused("The option --every needs a count and a unit, as in --every 2 weeks.");
            const std::string& countText = arguments[i - 1];
            const std::optional<int> unit = unitFromName(*unitText);
            if (!unit)
                return refused("The repeat unit must be minutes, hours, days, weeks, months or years: " + *unitText);
            draft.unit = *unit;
            std::size_t at = 0;
            const auto count = digits(countText, at, 9);
            // Anything but a whole number gets the count's rule below.
            draft.count = count && at == countText.size() ? static_cast<double>(*count) : 0.0;
        } else if (option == "--run-if-missed") {
            draft.runIfMissed = true;
        } else if (option.rfind("-", 0) == 0 && option.size() > 1) {
            return refused("Unknown option for add: " + option);
        } else if (!description) {
            description = option;
        } else {
            return refused("One description only; put a description of several words in quotes: " + option);
        }
    }

    // The same action given twice also counts as two.
    if (actions.size() > 1)
        return refused("Give one action only: --message, --run or --mail.");
    if (textGiven && draft.action == RunProgram)
        return refused("A program has no text: --text goes with --mail.");
    // draft.action starts as DisplayMessage, so these are refused whenever --run was not given.
    if (draft.action != RunProgram && (!draft.directory.empty() || draft.styleDigit != 0))
        return refused("--in DIR and --style go with --run.");
    // A missing description becomes empty, which composeEvent() refuses as blank.
    draft.description = description.value_or("");
    draft.text = text;
    // Without --at or --in, the time is what nowmin() makes of now; a value secondsToOle() cannot
    // convert, or one that converts to 0.0, is refused.
    const std::optional<double> ole = secondsToOle(when.value_or(nowmin(now)));
    if (!ole || *ole == 0.0)
        return refused("There is a problem with the date/time setting(s)!");
    draft.when = *ole;
    ComposedEvent composed = composeEvent(draft);
    // Without an action the draft is a message; the rules before the action's own come first.
    if (composed.record && actions.empty())
        return refused("Give what the event does: --message TEXT, --run \"COMMAND LINE\" or --mail RECIPIENTS "
                       "--text TEXT.");
    return composed;
}

} // namespace kalvor
