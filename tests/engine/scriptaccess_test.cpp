/*
 * Checks the script-facing side of the event engine against a fixed clock, kNow.
 * eventFromArguments turns a command line into either a record or a refusal text, and
 * addFromArguments stores that record or throws a Refusal carrying the same text. Expected records
 * are built as the editor would store them and compared byte for byte. The later tests number
 * records in file order, remove them by number under a description guard, and render them as the
 * JSON that scripts read.
 */
#include "engine/addarguments.h"
#include "engine/eventfile.h"
#include "engine/eventstore.h"
#include "engine/recordtext.h"
#include "engine/scriptaccess.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kalvor;

namespace {

// Sunday 13 December 2026, 10:44:26.
const LocalSeconds kNow = civilToSeconds({{2026, 12, 13}, 10, 44, 26});

// Gives the stored floating-point date for a civil time; the optional from civilToOle is
// dereferenced unchecked, so only valid dates are passed here.
double at(int y, int mo, int d, int h, int mi, int s = 0) {
    return *civilToOle({{y, mo, d}, h, mi, s});
}

// The defaults describe a one-off event with count 1 and no skipped days. The days mask holds one
// bit per weekday, with Sunday as 1, Monday as 2 and Saturday as 64, as the cases below show.
eventrec record(const char* desc, int action, const char* txt, const char* extra, double when, int rep = Once,
                int occ = 1, unsigned char days = 0) {
    eventrec r;
    assignText(r.desc, desc);
    assignText(r.txt, txt);
    if (extra) // a message's record leaves it as it was made: zero bytes
        assignText(r.extra, extra);
    r.when = when;
    r.rep = static_cast<std::int16_t>(rep);
    r.occ = static_cast<std::int16_t>(occ);
    r.days = days;
    r.action = static_cast<std::int16_t>(action);
    return r;
}

// Reads the whole file in binary mode, so an equality check on the result catches any changed
// byte.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Each command line gives the record the editor would store for the same fields, byte for byte.
TEST(AddArguments, CommandLinesGiveTheEditorsRecords) {
    // Traced from kNow, 10:44:26. --in 90m keeps the seconds and gives 12:14:26. --at 07:00 has
    // already passed today, so it lands on the 14th, while --at 10:45 is still ahead and stays
    // today. With no time given, the event gets the current minute, 10:44:00. A message's \n is
    // stored as \r\n. Run options fold into extra as a style digit followed by the directory:
    // Maximized with /srv/data gives "2/srv/data", and no options give "0". Mail recipients are
    // trimmed and empty entries dropped.
    const struct {
        std::vector<std::string> arguments;
        eventrec expected;
    } cases[] = {
        {{"Tea", "--message", "The tea is ready", "--in", "90m"},
         record("Tea", DisplayMessage, "The tea is ready", nullptr, at(2026, 12, 13, 12, 14, 26))},
        {{"--description", "Two lines", "--message", "one\ntwo", "--at", "2026-12-24 18:00"},
         record("Two lines", DisplayMessage, "one\r\ntwo", nullptr, at(2026, 12, 24, 18, 0))},
        {{"Backup", "--run", "rsync -a doc /mnt", "--in", "/srv/data", "--style", "Maximized", "--at",
          "2027-01-04T09:30:15", "--every", "2", "weeks", "--run-if-missed", "--skip", "sat,Sunday"},
         record("Backup", RunProgram, "rsync -a doc /mnt", "2/srv/data", at(2027, 1, 4, 9, 30, 15),
                Weeks + kRunIfMissed, 2, 1 | 64)},
        {{"Report", "--mail", "jane@example.org; Doe, John ;;", "--text", "Due today", "--at", "07:00", "--every", "1",
          "month"},
         record("Report", SendMail, "Due today", "jane@example.org;Doe, John", at(2026, 12, 14, 7, 0), Months)},
        {{"Later today", "--message", "x", "--at", "10:45"},
         record("Later today", DisplayMessage, "x", nullptr, at(2026, 12, 13, 10, 45))},
        {{"Now", "--message", ""}, record("Now", DisplayMessage, "", nullptr, at(2026, 12, 13, 10, 44))},
        {{"Start", "--run", "xclock", "--in", "1h30m", "--every", "32767", "minutes"},
         record("Start", RunProgram, "xclock", "0", at(2026, 12, 13, 12, 14, 26), Minutes, 32767)},
        {{"Fëte", "--message", "Grüße €", "--at", "2026-12-31", "--every", "1", "years", "--skip", "mon"},
         record("F\xEBte", DisplayMessage,
                "Gr\xFC\xDF"
                "e \x80",
                nullptr, at(2026, 12, 31, 0, 0), Years, 1, 2)},
    };
    for (const auto& c : cases) {
        const ComposedEvent composed = eventFromArguments(c.arguments, kNow);
        // ASSERT stops at a refused case and prints its refusal, since the record is dereferenced
        // on the next line.
        ASSERT_TRUE(composed.record) << c.arguments.front() << ": " << composed.refusal;
        // Comparing encode() output checks the whole stored layout, including the
        // one-byte-per-character text of the last case, with ë as 0xEB and € as 0x80.
        EXPECT_EQ(composed.record->encode(), c.expected.encode()) << c.arguments.front();
    }
}

// A refused command line says which rule it breaks, and nothing reaches the file.
TEST(AddArguments, RefusedCommandLinesSayWhyAndStoreNothing) {
    // One character over the 50 a description may hold, which the refusal reports as 1 too long.
    const std::string tooLong(51, 'x');
    const struct {
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        {{"--message", "no description"}, "You must have a description!"},
        {{"   ", "--message", "blank"}, "You must have a description!"},
        {{"X", "--message", "x", "--skip", "sun,mon,tue,wed,thu,fri,sat"}, "You cannot exclude ALL days"},
        {{"X", "--run", "  "}, "You must have a command line to run!"},
        {{"X", "--mail", " ; ", "--text", "x"}, "You must have a recipient in the To list!"},
        {{"X", "--message", "x", "--every", "0", "days"}, "The repeat count must be a whole number from 1 to 32767!"},
        {{"X", "--message", "x", "--every", "32768", "days"},
         "The repeat count must be a whole number from 1 to 32767!"},
        {{"X", "--message", "x", "--every", "1.5", "days"}, "The repeat count must be a whole number from 1 to 32767!"},
        {{"X", "--message", "x", "--every", "2", "fortnights"},
         "The repeat unit must be minutes, hours, days, weeks, months or years: fortnights"},
        {{"X", "--message", "x", "--at", "2026-02-29 10:00"},
         "There is a problem with the date/time setting(s)! Give --at as \"YYYY-MM-DD HH:MM\": 2026-02-29 10:00"},
        {{"X", "--message", "x", "--at", "24:00"},
         "There is a problem with the date/time setting(s)! Give --at as \"YYYY-MM-DD HH:MM\": 24:00"},
        {{"X", "--message", "x", "--at", "10:00", "--in", "5m"}, "Give the time once: --at or --in."},
        {{"X"}, "Give what the event does: --message TEXT, --run \"COMMAND LINE\" or --mail RECIPIENTS --text TEXT."},
        {{"X", "--message", "x", "--run", "y"}, "Give one action only: --message, --run or --mail."},
        {{"X", "--message", "x", "--style", "minimized"}, "--in DIR and --style go with --run."},
        {{"X", "--run", "y", "--style", "hidden"}, "The run style must be normal, minimized or maximized: hidden"},
        {{"X", "--message", "x", "--skip", "caturday"},
         "Unknown day to skip: \"caturday\" (use sun, mon, tue, wed, thu, fri, sat)."},
        {{"X", "--message", "x", "--colour", "red"}, "Unknown option for add: --colour"},
        {{"X", "--message"}, "The option --message needs a value."},
        {{"X", "Y", "--message", "x"}, "One description only; put a description of several words in quotes: Y"},
        {{tooLong, "--message", "x"},
         "The description is 1 character too long: Kalvor stores at most 50. Please "
         "shorten it."},
        {{"X", "--message", "日本"},
         "The message text holds characters that Kalvor cannot store. Please replace them."},
    };
    // A store holding one kept event gives the file a known content to compare against after the
    // refused cases.
    TempDir dir;
    EventStore store(dir.path());
    store.load();
    addFromArguments(store, {"Kept", "--message", "x"}, kNow);
    const std::string before = bytesOf(store.file().path());
    for (const auto& c : cases) {
        // Each case is checked twice: first the composed refusal text, then addFromArguments,
        // which must throw a Refusal with that same text instead of storing anything.
        EXPECT_EQ(eventFromArguments(c.arguments, kNow).refusal, c.refusal);
        try {
            addFromArguments(store, c.arguments, kNow);
            // Reached only when no Refusal was thrown, that is, when the arguments were stored.
            ADD_FAILURE() << "stored: " << c.refusal;
        } catch (const Refusal& e) {
            EXPECT_EQ(e.what(), c.refusal);
        }
    }
    EXPECT_EQ(bytesOf(store.file().path()), before);
}

// Removal by number, guarded by the description that numbers move under; what scripts read of
// the store and of the file agree.
TEST(ScriptAccess, RemovalIsGuardedAndTheStoreAndFileAgree) {
    TempDir dir;
    EventStore store(dir.path());
    store.load();
    // addFromArguments returns the new record's 1-based number in file order, not in time order.
    EXPECT_EQ(addFromArguments(store, {"Late", "--message", "x", "--at", "2027-01-02 10:00"}, kNow), 1);
    EXPECT_EQ(addFromArguments(store, {"Early", "--message", "x", "--at", "2027-01-01 10:00"}, kNow), 2);
    EXPECT_EQ(addFromArguments(store, {"Early too", "--message", "x", "--at", "2027-01-01 10:00"}, kNow), 3);
    // A separate EventFile reads the same directory, so agreement with the store shows its changes
    // reached the disk.
    EventFile file(dir.path());
    EXPECT_EQ(nextEvent(store)->first, 2); // the lowest record number on a tie
    EXPECT_EQ(nextEvent(file)->first, 2);
    EXPECT_EQ(eventsJson(numberedEvents(store)), eventsJson(numberedEvents(file)));

    // Number 4 is past the three records, and record 2 is Early, not Late, so both removals are
    // refused.
    EXPECT_THROW(removeRecord(store, 4, std::nullopt), Refusal);
    EXPECT_THROW(removeRecord(store, 2, std::string("Late")), Refusal);
    removeRecord(store, 2, std::string("Early"));
    // Removing 2 moves Early too from number 3 to number 2, which is why a script's removal names
    // the description it expects.
    EXPECT_EQ(fieldText(nextEvent(file)->second.desc), "Early too");
    EXPECT_EQ(nextEvent(file)->first, 2);
    // Removing number 1 twice takes Late and then Early too, which has moved up to 1. After that,
    // nextEvent yields nothing and the JSON list is empty.
    removeRecord(store, 1, std::nullopt);
    removeRecord(store, 1, std::nullopt);
    EXPECT_FALSE(nextEvent(file));
    EXPECT_EQ(eventsJson(numberedEvents(file)), "[]");
}

// The JSON that scripts read: every key, escapes, and the forms of each action.
TEST(ScriptAccess, EventsAsJson) {
    // Every key appears for every action. A mail has null program fields, and its \r\n becomes \n.
    // Quotes and backslashes are escaped, and recipients are split at semicolons and trimmed. The
    // mask 1 | 64 lists sun and sat, and the run-if-missed flag added to Weeks is reported apart
    // from the repeat unit.
    const eventrec mail = record("Say \"hi\"", SendMail, "a\r\nb\\", "jane@example.org; Doe, John",
                                 at(2026, 12, 24, 18, 0), Weeks + kRunIfMissed, 2, 1 | 64);
    EXPECT_EQ(eventJson({3, mail}),
              R"({"number":3,"description":"Say \"hi\"","action":"mail","next":"2026-12-24T18:00:00",)"
              R"("repeat":{"every":2,"unit":"weeks"},"runIfMissed":true,"skip":["sun","sat"],"text":"a\nb\\",)"
              R"("recipients":["jane@example.org","Doe, John"],"commandLine":null,"directory":null,"style":null})");
    // Extra "1/tmp" reads as style digit 1, minimized, then directory /tmp. Date 0.0 renders as
    // 1899-12-30, and a one-off event has a null repeat, null text and no recipients.
    const eventrec program = record("P", RunProgram, "xclock -digital", "1/tmp", 0.0);
    EXPECT_EQ(eventJson({1, program}),
              R"({"number":1,"description":"P","action":"program","next":"1899-12-30T00:00:00","repeat":null,)"
              R"("runIfMissed":false,"skip":[],"text":null,"recipients":[],"commandLine":"xclock -digital",)"
              R"("directory":"/tmp","style":"minimized"})");
    EXPECT_EQ(jsonString("\x01\t"), "\"\\u0001\\t\"");
}
