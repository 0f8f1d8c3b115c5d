/*
 * Tests a scheduler that fires stored events: each test builds a temporary folder, an event store
 * on its event file, fake clock, host, message boxes, program starter and mail system, and a
 * Scheduler wired to all of them. Events are added through the store as the editor would, then
 * nextmsg() and tick() drive the scheduler, and the test inspects the boxes shown, programs
 * started, mail calls, the raw event file read through EventFile, and the host's list, status line
 * and timer. restart() rebuilds the store and scheduler on the same folder, standing for a fresh
 * start of the program. Two in-file reference chains, OneAtATime and ReferenceChain, replay the
 * firing one event at a time so that randomized tests can compare the scheduler against them. A
 * fork-based test kills child runs at random moments and checks that no program starts twice.
 */
#include "engine/displaytext.h"
#include "engine/eventfile.h"
#include "engine/fileerror.h"
#include "engine/recipients.h"
#include "engine/recurrence.h"
#include "engine/scheduler.h"
#include "support/usenglishtext.h"

#include "support/fakehost.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvor;

namespace {

// Builds a CivilDateTime from date and optional time parts, which default to zero; at(2026, 3, 4,
// 10) is 10:00:00 that day.
CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {{y, mo, d}, h, mi, s};
}

// 2026-03-04 is a Wednesday.
const CivilDateTime kToday = at(2026, 3, 4, 10, 15, 30);

// An event to store, built as Event().when(...).rep(...).
struct Event {
    // The defaults make a daily message due at kToday with one unit per repeat and a zero weekday
    // mask.
    std::string desc_ = "event";
    CivilDateTime when_ = kToday;
    int rep_ = Days;
    // occ_ has no chaining setter; tests that vary it assign the field directly.
    int occ_ = 1;
    int action_ = DisplayMessage;
    std::string txt_ = "text";
    // recordOf copies extra_ into the record only for actions other than DisplayMessage, so it is
    // ignored for messages.
    std::string extra_;
    // Weekday mask handed to isExcludedDay; the tests use single bits such as 1 << 3 and 8.
    unsigned char days_ = 0;

    // Each setter assigns and then yields *this through the comma operator, so calls chain as
    // Event().when(...).rep(...).
    Event& desc(std::string v) { return desc_ = std::move(v), *this; }
    Event& when(CivilDateTime v) { return when_ = v, *this; }
    Event& rep(int v) { return rep_ = v, *this; }
    Event& action(int v) { return action_ = v, *this; }
    Event& txt(std::string v) { return txt_ = std::move(v), *this; }
    Event& extra(std::string v) { return extra_ = std::move(v), *this; }
    Event& days(unsigned char v) { return days_ = v, *this; }
};

// Fixture owning the folder, the fakes, the store and the scheduler; the store and scheduler are
// rebuilt by restart() while the fakes persist, so recorded messages, starts and mail calls
// outlive a restart unless a test clears them.
class SchedulerTest : public ::testing::Test {
protected:
    // The clock is set before restart(), so the store's first load and the scheduler's first look
    // at the time both see kToday.
    SchedulerTest() {
        clock.time = civilToSeconds(kToday);
        restart();
    }

    // Starts anew on the same folder, as the program does after it ended.
    void restart() { restartWith(starter); }
    // The scheduler is destroyed first because it holds a reference to the store being replaced.
    // The host is reset and starts watching before load() and publishChanges(), so the published
    // list reaches the new host. load() can throw FileError after the scheduler already exists.
    void restartWith(ProgramStarter& programs) {
        scheduler.reset();
        store = std::make_unique<EventStore>(dir.path());
        host = FakeHost{};
        host.watch(*store, locale);
        scheduler = std::make_unique<Scheduler>(*store, clock, host, messages, programs, mail, locale);
        store->load();
        store->publishChanges();
    }
    // Starts anew on an empty event file.
    void restartEmpty() {
        // remove() only reports false when the file is absent, so this also works on a first use;
        // the store then loads from a folder with no event file.
        std::filesystem::remove(file.path());
        restart();
    }
    // Shapes an Event into an eventrec as the editor stores it; rep, occ and action are narrowed
    // to 16 bits, and value() throws if the date cannot be converted to the stored date form.
    static eventrec recordOf(const Event& e) {
        eventrec r;
        assignText(r.desc, e.desc_);
        assignText(r.txt, e.txt_);
        r.rep = static_cast<std::int16_t>(e.rep_);
        r.occ = static_cast<std::int16_t>(e.occ_);
        r.when = civilToOle(e.when_).value();
        if (e.action_ != DisplayMessage)
            assignText(r.extra, e.extra_);
        r.days = e.days_;
        r.action = static_cast<std::int16_t>(e.action_);
        return r;
    }
    // Stores an event as the editor does; its record number.
    int add(const Event& e) { return store->recordNumber(store->add(recordOf(e))); }
    // Record numbers start at 1 and ids() is 0-based, so n - 1; at() throws std::out_of_range for
    // a number past the end.
    EventId idOf(int n) const { return store->ids().at(static_cast<std::size_t>(n - 1)); }
    void setNow(const CivilDateTime& t) { clock.time = civilToSeconds(t); }
    // As after a first scan that found nothing overdue: no longer catching up.
    void pastStartup() {
        // A first nextmsg() ends the catching-up state; after it the scheduler must report Idle.
        // Being an ASSERT inside a helper, a failure leaves only this helper.
        scheduler->nextmsg();
        ASSERT_EQ(scheduler->state(), Scheduler::State::Idle);
    }
    // The time of record n as the event file holds it.
    std::optional<CivilDateTime> whenOf(int n) { return oleToCivil(file.read(n).when); }
    // Texts of every box shown, error boxes included, in the order they were shown.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages.shown)
            out.push_back(m.text);
        return out;
    }

    // Declared before file because members are built in declaration order and file is constructed
    // from dir.path().
    TempDir dir;
    EventFile file{dir.path()};
    FakeClock clock;
    FakeHost host;
    RecordingMessages messages;
    FakeStarter starter;
    RecordingMail mail;
    UsEnglishText locale;
    // Held by pointer so restart() can replace them; scheduler is declared last, so at the end of
    // a test it is destroyed before the store it refers to.
    std::unique_ptr<EventStore> store;
    std::unique_ptr<Scheduler> scheduler;
};

} // namespace

TEST_F(SchedulerTest, NoEventsDisablesTheTimer) {
    // The timer is switched on first so the test proves nextmsg() turns it off rather than leaving
    // it off.
    host.timerEnabled = true;
    scheduler->nextmsg();
    EXPECT_EQ(host.status, "No Events");
    EXPECT_EQ(host.trayTip, "No Events");
    EXPECT_FALSE(host.timerEnabled);

    // Removing the last event comes back to the same state.
    pastStartup();
    // The one-time event is due at 10:00 with the clock at 10:15:30, so it fires at once and is
    // removed, leaving the file empty again.
    add(Event().when(at(2026, 3, 4, 10, 0)).rep(Once));
    scheduler->nextmsg();
    EXPECT_EQ(file.count(), 0);
    EXPECT_TRUE(host.items().empty());
    EXPECT_EQ(host.status, "No Events");
    EXPECT_FALSE(host.timerEnabled);
}

TEST_F(SchedulerTest, FiresAtTheFirstTickAfterTheDueSecond) {
    pastStartup();
    // The padding shows that the box carries the trimmed text.
    add(Event().txt("  Stand up  ").when(at(2026, 3, 4, 10, 30)));
    scheduler->nextmsg();
    EXPECT_EQ(host.status, "Next Event: 3/4/26 10:30 AM");
    EXPECT_EQ(host.trayTip, host.status);
    EXPECT_TRUE(host.timerEnabled);
    EXPECT_EQ(host.timerInterval, 10000);

    // At exactly 10:30:00 nothing fires: an event is due only when its time is strictly earlier
    // than now. One second later, at 10:30:01, it fires.
    setNow(at(2026, 3, 4, 10, 30, 0));
    scheduler->tick();
    EXPECT_TRUE(messages.shown.empty());

    setNow(at(2026, 3, 4, 10, 30, 1));
    scheduler->tick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Stand up");
    EXPECT_EQ(messages.shown[0].title, "Kalvor Automatic Message!");
    EXPECT_EQ(messages.shown[0].style, 4160);
    // The daily event moves one day, from 3/4 10:30 to 3/5 10:30, and the list and status line
    // follow.
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10, 30));
    EXPECT_EQ(host.items()[0].nextOccurrence, "3/5/26 10:30 AM");
    EXPECT_EQ(host.status, "Next Event: 3/5/26 10:30 AM");
    EXPECT_TRUE(host.timerEnabled);
}

TEST_F(SchedulerTest, OnATieTheLowestRecordFiresFirst) {
    pastStartup();
    const auto later = at(2026, 3, 4, 12);
    const auto tie = at(2026, 3, 4, 11);
    // Records 2 and 5 tie at 11:00 while 1, 3 and 4 are at 12:00.
    for (const auto& [name, when] : {std::pair{"1", later}, {"2", tie}, {"3", later}, {"4", later}, {"5", tie}})
        add(Event().txt(name).when(when));
    scheduler->nextmsg();
    // nextf() names the lowest record number among the earliest times, 2 rather than 5.
    EXPECT_EQ(scheduler->nextf(), 2);

    setNow(at(2026, 3, 4, 11, 0, 5));
    scheduler->tick();
    // At 11:00:05 both tied events fire in record order in one tick; afterwards they sit a day
    // later, so record 1 at 12:00 is next.
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "5"}));
    EXPECT_EQ(scheduler->nextf(), 1);
}

TEST_F(SchedulerTest, CatchingUpAtStartup) {
    struct Case {
        const char* what;
        CivilDateTime due;
        int rep;
        CivilDateTime now;
        std::size_t messages;
        CivilDateTime next;
    };
    // Case one: a daily 9:00 event last due yesterday fires nothing at startup and jumps past
    // today's 9:00, which has also passed, to 3/5 9:00. Case two: with kRunIfMissed it fires once,
    // not once per missed day. Case three: moving on from 3/3 10:15 lands on 3/4 10:15, still
    // earlier than now at 10:15:30, so it is due again and fires a second time before reaching 3/5
    // 10:15.
    const Case cases[] = {
        {"missed, not run", at(2026, 3, 3, 9), Days, at(2026, 3, 4, 10, 15), 0, at(2026, 3, 5, 9)},
        {"missed, Run If Missed", at(2026, 3, 3, 9), Days + kRunIfMissed, at(2026, 3, 4, 10, 15), 1, at(2026, 3, 5, 9)},
        {"missed, landing on the current minute", at(2026, 3, 3, 10, 15), Days + kRunIfMissed,
         at(2026, 3, 4, 10, 15, 30), 2, at(2026, 3, 5, 10, 15)},
    };
    // No pastStartup() here, so the first nextmsg() of each case runs while the scheduler is still
    // catching up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartEmpty();
        messages.shown.clear();
        // The clock is set after the restart; the scheduler only reads it once nextmsg() is
        // called.
        setNow(c.now);
        add(Event().when(c.due).rep(c.rep));
        scheduler->nextmsg();
        EXPECT_EQ(messages.shown.size(), c.messages);
        EXPECT_EQ(whenOf(1), c.next);
        EXPECT_EQ(host.status, "Next Event: " + displayText(civilToOle(c.next).value(), locale));
    }
}

TEST_F(SchedulerTest, AnExcludedWeekdayMovesOnWithoutTheAction) {
    pastStartup();
    // Both events are due earlier today, a Wednesday, and each sets a single weekday bit; exactly
    // one of them is carried out, yet both move on by a day.
    add(Event().when(at(2026, 3, 4, 10, 0)).days(1 << 3)); // Wednesdays
    add(Event().when(at(2026, 3, 4, 10, 1)).days(1 << 4)); // Thursdays
    scheduler->nextmsg();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10, 0));
    EXPECT_EQ(whenOf(2), at(2026, 3, 5, 10, 1));
}

TEST_F(SchedulerTest, AOnceEventIsRemovedAndTheLaterItemsRekeyed) {
    pastStartup();
    add(Event().desc("a").when(at(2026, 3, 5, 9)));
    // Record 2 is the only one due and the only one-time event, so it is removed after firing and
    // c and d shift down by one.
    add(Event().desc("b").when(at(2026, 3, 4, 10)).rep(Once));
    add(Event().desc("c").when(at(2026, 3, 6, 9)));
    add(Event().desc("d").when(at(2026, 3, 7, 9)));
    scheduler->nextmsg();
    EXPECT_EQ(file.count(), 3);
    EXPECT_EQ(trimmedText(file.read(2).desc), "c");
    // Host keys are renumbered from the record numbers, so the removal leaves L1 to L3 rather than
    // a gap.
    EXPECT_EQ(host.keys(), (std::vector<std::string>{"L1", "L2", "L3"}));
    EXPECT_EQ(host.items()[1].nextOccurrence, "3/6/26 9:00 AM");
    EXPECT_EQ(scheduler->nextf(), 1);
}

TEST_F(SchedulerTest, StartsProgramsAndMovesOnWhenTheyFail) {
    pastStartup();
    struct Case {
        std::string extra;
        bool starts;
        std::string directory;
        int style;
    };
    // From these cases, extra begins with a digit that picks the window style, 0 giving 1, 1
    // giving 2 and 2 giving 3, while a non-digit gives 1; any text from the first slash on becomes
    // the directory.
    const Case cases[] = {
        {"1/tmp/work", true, "/tmp/work", 2}, {"2", true, "", 3}, {"0", true, "", 1}, {"x/srv", true, "/srv", 1},
        {"0/missing", false, "/missing", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        restartEmpty();
        pastStartup();
        starter.started.clear();
        messages.shown.clear();
        // The fake starter's result decides whether the error box follows; in both cases the event
        // moves to the next day.
        starter.succeed = c.starts;
        add(Event().when(at(2026, 3, 4, 10)).action(RunProgram).txt(" backup --all ").extra(c.extra));
        scheduler->nextmsg();
        ASSERT_EQ(starter.started.size(), 1u);
        EXPECT_EQ(starter.started[0].commandLine, "backup --all");
        EXPECT_EQ(starter.started[0].directory, c.directory);
        EXPECT_EQ(starter.started[0].windowStyle, c.style);
        // A program that starts leaves no box; the command line is trimmed of its outer spaces.
        if (c.starts) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, "There was an error attempting to execute your scheduled program!");
            EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
            EXPECT_EQ(messages.shown[0].style, 4112);
        }
        EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10));
    }
}

TEST_F(SchedulerTest, NothingElseFiresWhileAMessageIsOpen) {
    pastStartup();
    add(Event().txt("first").when(at(2026, 3, 4, 10, 0)));
    add(Event().txt("second").when(at(2026, 3, 4, 10, 20)));
    // whileOpen runs while a box is on screen. The size check makes it act only for the first box,
    // so it is not re-entered when the second box opens.
    messages.whileOpen = [&] {
        if (messages.shown.size() > 1)
            return;
        EXPECT_FALSE(host.timerEnabled);
        setNow(at(2026, 3, 4, 10, 25)); // the second falls due while the first is on screen
        // Calling nextmsg() and tick() from inside the open box, with the second event now due at
        // 10:25, must show nothing further and leave the timer off.
        scheduler->nextmsg();
        scheduler->tick();
        EXPECT_EQ(messages.shown.size(), 1u);
    };
    scheduler->nextmsg();
    // Once the first box closes, the chain goes on and fires the second event, moving it to the
    // next day.
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(whenOf(2), at(2026, 3, 5, 10, 20));
}

TEST_F(SchedulerTest, SendsMailInTheMailSystemsOrder) {
    pastStartup();
    // The body keeps its inner CRLF line breaks and loses only its outer spaces; the recipients
    // are split at each semicolon.
    add(Event().when(at(2026, 3, 4, 10)).action(SendMail).txt("  line 1\r\nline 2\r\nline 3  ").extra("a;b;c"));
    scheduler->nextmsg();
    // Each recipient is set with its 0-based index, and the session is signed off after the send.
    EXPECT_EQ(mail.calls,
              (std::vector<std::string>{"signOn", "attachSession", "compose", "setRecipient:0=a", "setRecipient:1=b",
                                        "setRecipient:2=c", "setSubject:Kalvor Automatic Mailing!",
                                        "setBody:line 1\r\nline 2\r\nline 3", "send", "signOff"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SchedulerTest, AMailFailureIsShownAndTheEventMovesOn) {
    pastStartup();
    // Each pair names the step at which the fake mail fails and whether signOff is still called; a
    // failed signOn leaves no session to sign off.
    const std::pair<const char*, bool> cases[] = {{"signOn", false}, {"setRecipient", true}, {"send", true}};
    for (const auto& [failAt, signsOff] : cases) {
        SCOPED_TRACE(failAt);
        restartEmpty();
        pastStartup();
        mail.calls.clear();
        messages.shown.clear();
        mail.failAt = failAt;
        // The description "Report" has to appear in the error box so the user knows which mail
        // failed.
        add(Event().desc("Report").when(at(2026, 3, 4, 10)).action(SendMail).extra("boss"));
        scheduler->nextmsg();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
        EXPECT_EQ(messages.shown[0].style, 4112);
        EXPECT_NE(messages.shown[0].text.find("Report"), std::string::npos);
        EXPECT_NE(messages.shown[0].text.find(std::string("the server said no at ") + failAt), std::string::npos);
        // mail.calls ends in signOff only for failures after signing on.
        EXPECT_EQ(mail.calls.back() == "signOff", signsOff);
        EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10));
        EXPECT_TRUE(host.timerEnabled);
    }
}

TEST_F(SchedulerTest, RecordsItCannotScheduleAreKept) {
    pastStartup();
    // Repeat code 8 is outside the known units.
    add(Event().txt("odd unit").when(at(2026, 3, 4, 9)).rep(8));
    add(Event().txt("damaged").when(at(2026, 3, 4, 9)));
    add(Event().txt("good").when(at(2026, 3, 4, 11)));
    // The time is damaged through the store, so both the file and the scheduler see a NaN when.
    eventrec damaged = store->record(idOf(2));
    damaged.when = std::numeric_limits<double>::quiet_NaN();
    store->replace(idOf(2), damaged);

    scheduler->nextmsg();
    // The unknown repeat code carries nothing out and waits a day; the damaged time is never due.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 9));
    EXPECT_EQ(file.count(), 3);
    // Record 2 has no usable time, so the next event is record 3 at 11:00 even though record 2 is
    // still kept in the file.
    EXPECT_EQ(scheduler->nextf(), 3);
    EXPECT_EQ(host.status, "Next Event: 3/4/26 11:00 AM");
}

TEST_F(SchedulerTest, EventFileErrorsAreShownAndRetried) {
    add(Event().txt("due").when(at(2026, 3, 4, 10)).rep(Days + kRunIfMissed));
    add(Event().txt("later").when(at(2026, 3, 4, 11)));
    // The event file cannot be read when Kalvor starts.
    const auto saved = dir.path() / "saved";
    // A directory put in place of the event file makes reading it fail.
    std::filesystem::rename(file.path(), saved);
    std::filesystem::create_directory(file.path());
    // The throw comes from load(), after the new scheduler was built, so the scheduler below runs
    // on a store that could not read the file.
    EXPECT_THROW(restart(), FileError);

    // The error box names the event file. While it cannot be read the timer keeps running at a
    // slower retry interval than the normal one, so the file is tried again.
    scheduler->nextmsg();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
    EXPECT_NE(messages.shown[0].text.find("KALVOR.DAT"), std::string::npos) << messages.shown[0].text;
    EXPECT_TRUE(host.timerEnabled);
    EXPECT_EQ(host.timerInterval, 60000);
    // A retry that fails again shows no second box.
    scheduler->tick();
    EXPECT_EQ(messages.shown.size(), 1u); // told once

    // With the file back, the next tick loads it and catches up: "due" has kRunIfMissed and is
    // earlier than 10:15:30, so it fires, and the normal interval returns.
    std::filesystem::remove(file.path());
    std::filesystem::rename(saved, file.path());
    scheduler->tick();
    EXPECT_EQ(texts().back(), "due");
    EXPECT_EQ(file.count(), 2);
    EXPECT_EQ(host.timerInterval, 10000);
    // The list, which could not be filled while the file was unreadable, follows it now.
    EXPECT_EQ(host.resets, 1);
    EXPECT_EQ(host.keys(), (std::vector<std::string>{"L1", "L2"}));
}

TEST_F(SchedulerTest, ThousandsOfOverdueEventsCatchUpInALoop) {
    // Written straight to the file: the fixture's add() would open it once per event.
    {
        // Each record is encoded and appended in order, so the file holds 10000 records.
        std::ofstream out(file.path(), std::ios::binary);
        eventrec r;
        r.rep = Days;
        r.occ = 1;
        r.action = DisplayMessage;
        for (int n = 0; n < 10000; ++n) {
            // Times cycle through 9:00 on February 1 to 28; none has kRunIfMissed.
            r.when = civilToOle(at(2026, 2, 1 + n % 28, 9)).value();
            const auto bytes = r.encode();
            out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    restart();
    scheduler->nextmsg();
    EXPECT_TRUE(messages.shown.empty());
    // Every record, whichever February day it started on, lands on the first 9:00 after 3/4
    // 10:15:30, which is 3/5 9:00, and nothing is shown at startup.
    for (const double when : file.readAllWhen())
        ASSERT_EQ(oleToCivil(when), at(2026, 3, 5, 9));
    EXPECT_EQ(host.status, "Next Event: 3/5/26 9:00 AM");
}

TEST(Recipients, SplitAtEverySeparatorKeepingEmptyNames) {
    // A separator always starts a new name, so "a;" gives a trailing empty name and "" gives one
    // empty name; blanks around names are kept.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a;b;c", {"a", "b", "c"}}, {"a", {"a"}},      {"", {""}},
        {"a;;b", {"a", "", "b"}},   {"a;", {"a", ""}}, {" a ; b", {" a ", " b"}},
    };
    for (const auto& [text, names] : cases)
        EXPECT_EQ(splitRecipients(text), names) << text;
}

TEST(Recipients, AProblemAddressIsRoughlyCentred) {
    // Shorter addresses get more leading blanks, from 25 at length 0 down to 0 at length 49 and
    // beyond.
    const std::pair<std::size_t, int> cases[] = {{0, 25}, {3, 24}, {10, 20}, {47, 2}, {49, 0}, {50, 0}, {60, 0}};
    for (const auto& [length, blanks] : cases)
        EXPECT_EQ(addressIndent(length), blanks) << length;
}

TEST_F(SchedulerTest, EndingWhileAMessageIsOpenCarriesOutNothingMore) {
    pastStartup();
    add(Event().txt("on screen").when(at(2026, 3, 4, 10)));
    add(Event().txt("next").when(at(2026, 3, 4, 10, 5)));
    add(Event().txt("report.sh").when(at(2026, 3, 4, 10, 6)).rep(Once).action(RunProgram).extra("0"));
    // Snapshot of the whole file, compared byte for byte at the end.
    const FileContents before = file.readAll();
    // requestStop() arrives while the first box is open.
    messages.whileOpen = [&] { scheduler->requestStop(); }; // the session ends with the box open
    scheduler->nextmsg();
    scheduler->tick();
    // After the stop nothing else fires, neither the message due at 10:05 nor the one-time program
    // at 10:06. The file matches the snapshot, so even the shown event keeps its old time there.
    EXPECT_EQ(texts(), std::vector<std::string>{"on screen"});
    EXPECT_TRUE(starter.started.empty());
    // Everything still due stays in the file as it was, to be caught up at the next start.
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(SchedulerTest, AnActionWhoseStoreFailsIsNotRepeatedAndTheOthersFire) {
    pastStartup();
    add(Event().desc("Backup").txt("backup.sh").when(at(2026, 3, 4, 10, 14)).rep(Once).action(RunProgram).extra("0"));
    add(Event().desc("Stretch").txt("stretch").when(at(2026, 3, 4, 10, 45)).rep(Hours));
    // A byte limit on file growth stands for a full disk; the optional lets the test lift it
    // part-way through.
    std::optional<FileSizeLimit> diskFull(std::in_place, 1000);

    // The one-time program due at 10:14 starts, but its removal cannot be stored, so an error box
    // naming Backup follows.
    scheduler->nextmsg();
    ASSERT_EQ(starter.started.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
    EXPECT_NE(messages.shown[0].text.find("Backup"), std::string::npos) << messages.shown[0].text;
    // The store already holds the removal: the list shows one item while the file still has two
    // records.
    EXPECT_TRUE(store->hasUnstoredChanges());
    EXPECT_EQ(file.count(), 2); // the file still holds the program's event; the list shows what Kalvor does
    EXPECT_EQ(host.keys(), (std::vector<std::string>{"L1"}));
    EXPECT_EQ(host.status, "Next Event: 3/4/26 10:45 AM");
    EXPECT_TRUE(host.timerEnabled);

    // Ticks while the change waits retry the store without starting the program again or repeating
    // the box.
    setNow(at(2026, 3, 4, 10, 16)); // retried at the ticks: no repeat, no second message
    scheduler->tick();
    EXPECT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(messages.shown.size(), 1u);

    // At 10:46 the hourly event fires, and its own waiting move produces a second error box that
    // names Stretch only.
    setNow(at(2026, 3, 4, 10, 46)); // the hourly event still fires
    scheduler->tick();
    ASSERT_EQ(texts().size(), 3u);
    EXPECT_EQ(texts()[1], "stretch");
    EXPECT_NE(texts()[2].find("Stretch"), std::string::npos) << texts()[2];
    EXPECT_EQ(texts()[2].find("Backup"), std::string::npos) << texts()[2];

    // With the limit lifted, the next tick writes both waiting changes: Backup's removal and
    // Stretch's move from 10:45 to 11:45.
    diskFull.reset();
    setNow(at(2026, 3, 4, 10, 47));
    scheduler->tick();
    EXPECT_FALSE(store->hasUnstoredChanges());
    EXPECT_EQ(starter.started.size(), 1u);
    ASSERT_EQ(file.count(), 1);
    EXPECT_EQ(trimmedText(file.read(1).desc), "Stretch");
    EXPECT_EQ(whenOf(1), at(2026, 3, 4, 11, 45));
    ASSERT_EQ(host.items().size(), 1u);
    EXPECT_EQ(host.items()[0].key, "L1");
    EXPECT_EQ(host.items()[0].nextOccurrence, "3/4/26 11:45 AM");
}

TEST_F(SchedulerTest, AShortLastRecordIsMovedOnNeverCarriedOut) {
    pastStartup();
    add(Event().txt("whole").when(at(2026, 3, 4, 10)).rep(Days + kRunIfMissed));
    add(Event().txt("cut").when(at(2026, 3, 4, 10, 1)).rep(Days + kRunIfMissed).action(RunProgram).extra("0/tmp"));
    // The last record ends before its weekdays and action: read as zero, they would make it a mail.
    std::filesystem::resize_file(file.path(), 2065 + 1500);
    // After the cut, the restart loads a last record that ends early.
    restart();
    scheduler->nextmsg();
    EXPECT_EQ(texts(), std::vector<std::string>{"whole"});
    EXPECT_TRUE(mail.calls.empty());
    EXPECT_TRUE(starter.started.empty());
    // The file keeps its cut length, and yet the second record reads back with its moved time, 3/5
    // 10:01, without being run as a program or sent as a mail.
    EXPECT_EQ(std::filesystem::file_size(file.path()), 2065u + 1500);
    EXPECT_EQ(whenOf(2), at(2026, 3, 5, 10, 1));
}

TEST_F(SchedulerTest, EventsWithoutAValidTimeAreNamedAsSuch) {
    add(Event().txt("damaged"));
    eventrec r = store->record(idOf(1));
    // An infinite time does not convert, so no event has a time the timer could wait for.
    r.when = std::numeric_limits<double>::infinity();
    store->replace(idOf(1), r);
    scheduler->nextmsg();
    EXPECT_EQ(host.status, "No event has a valid time");
    EXPECT_FALSE(host.timerEnabled);
}

namespace {

// The chain as written first, one event at a time on records in memory: the reference
// for the batched chain.
struct OneAtATime {
    // Records in file order; erasing keeps that order, so index i + 1 is the record number.
    std::vector<eventrec> records;
    std::vector<std::string> log;
    // Each pass picks the earliest convertible record, with strict < so a tie goes to the lowest
    // index, and stops once none is strictly earlier than now. The pick is carried out unless its
    // weekday is excluded or it is startup and the record lacks run-if-missed; it is then removed
    // if one-time or else moved on from the current minute.
    void run(LocalSeconds now, bool startup) {
        for (;;) {
            std::optional<std::size_t> first;
            // Records whose time does not convert to seconds are never picked, as the scheduler
            // keeps damaged times out of the chain.
            for (std::size_t i = 0; i < records.size(); ++i)
                if (oleToSeconds(records[i].when) &&
                    (!first || oleToLinearDays(records[i].when) < oleToLinearDays(records[*first].when)))
                    first = i;
            if (!first || !(oleToLinearDays(records[*first].when) < secondsToLinearDays(now)))
                return;
            eventrec& r = records[*first];
            const int unit = unitCode(r.rep);
            if (!isExcludedDay(r.days, secondsToCivil(now).date) && !(startup && !runIfMissed(r.rep)))
                log.push_back(trimmedText(r.txt));
            if (unit == Once)
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(*first));
            else
                r.when = nextOccurrence(unit, r.occ, r.when, nowmin(now)).value();
        }
    }
};

} // namespace

// Twenty-four seeded runs compare the scheduler with OneAtATime; even seeds stay in startup
// catch-up, odd seeds first run an empty nextmsg() to get past it.
TEST_F(SchedulerTest, TheBatchedChainDoesWhatOneAtATimeWould) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        restartEmpty();
        const bool startup = seed % 2 == 0;
        std::vector<std::string> log;
        RecordingMessages shown;
        // The box's text is logged while it is open, so messages and program starts land in one
        // log in the order they happened.
        shown.whileOpen = [&] { log.push_back(shown.shown.back().text); };
        struct LoggingStarter : ProgramStarter {
            std::vector<std::string>* log;
            bool start(const std::string& commandLine, const std::string&, int) override {
                log->push_back(commandLine);
                return true;
            }
        } programs;
        programs.log = &log;
        // A scheduler of its own, on the fixture's store and host, with the logging boxes and
        // starter; only this one is driven below.
        Scheduler batched(*store, clock, host, shown, programs, mail, locale);
        if (!startup)
            batched.nextmsg();
        OneAtATime model;
        for (int i = 0, n = pick(1, 40); i < n; ++i) {
            // Due times range from ten hours ahead of kToday to eight days behind it.
            const int minutesAgo = pick(-600, 8 * 24 * 60);
            Event e;
            e.txt("event " + std::to_string(i)).when(secondsToCivil(civilToSeconds(kToday) - minutesAgo * 60));
            // Repeat codes 0 to 6, half with kRunIfMissed; one event in five gets the Wednesday
            // bit, and kToday is a Wednesday.
            e.rep(pick(0, 6) + (pick(0, 1) ? kRunIfMissed : 0)).days(pick(0, 4) == 0 ? 8 : 0); // 8: Wednesday
            e.occ_ = pick(1, 3);
            // Extra "0" lets program events start with a plain style and no directory.
            e.action(pick(0, 1) ? DisplayMessage : RunProgram).extra("0");
            add(e);
            // About one event in ten gets a NaN time, written through the store to the last record
            // added.
            if (pick(0, 9) == 0) { // now and then a damaged time
                eventrec r = store->record(idOf(file.count()));
                r.when = std::numeric_limits<double>::quiet_NaN();
                store->replace(idOf(file.count()), r);
            }
        }
        // The model gets the records as stored, before the scheduler runs.
        file.forEach([&](int, const eventrec& r) { return model.records.push_back(r), true; });
        batched.nextmsg();
        model.run(clock.now(), startup);
        EXPECT_EQ(log, model.log);
        std::vector<eventrec> stored;
        std::vector<std::pair<std::string, std::string>> expectedList, list;
        file.forEach([&](int, const eventrec& r) { return stored.push_back(r), true; });
        ASSERT_EQ(stored.size(), model.records.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // Encoded bytes are compared so every field must match, not only the time; the list
            // must show each record's key and its time in the locale.
            EXPECT_EQ(stored[i].encode(), model.records[i].encode()) << "record " << i + 1;
            expectedList.emplace_back(keyOf(static_cast<int>(i) + 1), displayText(model.records[i].when, locale));
        }
        for (const auto& item : host.items())
            list.emplace_back(item.key, item.nextOccurrence);
        EXPECT_EQ(list, expectedList);
    }
}

TEST_F(SchedulerTest, ChangesThatWaitGoWithTheUsersNextChange) {
    pastStartup();
    add(Event().desc("A").txt("a").when(at(2026, 3, 4, 10)));
    add(Event().desc("B").txt("b").when(at(2026, 3, 4, 11)));
    add(Event().desc("C").txt("c").when(at(2026, 3, 4, 10, 5)).rep(Once));
    {
        // The limit applies only within this block; at its end the disk has room again.
        FileSizeLimit diskFull(1000);
        scheduler->nextmsg();
    }
    ASSERT_EQ(texts().size(), 3u);
    // The third box is the store failure, listing the waiting events A and C each on its own
    // indented line.
    EXPECT_NE(texts()[2].find("A\n    C"), std::string::npos) << texts()[2];
    // Meanwhile the user removes B: stored together with what waited.
    store->remove(idOf(2));
    // Removing B stores the waiting move of A and removal of C in the same write, so nothing waits
    // afterwards.
    EXPECT_FALSE(store->hasUnstoredChanges());
    // The tick finds B and C gone and A at 3/5 10:00, and shows no new box.
    scheduler->tick();
    ASSERT_EQ(file.count(), 1);
    EXPECT_EQ(trimmedText(file.read(1).desc), "A");
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10));
    EXPECT_EQ(host.keys(), std::vector<std::string>{"L1"});
    EXPECT_EQ(host.items()[0].nextOccurrence, "3/5/26 10:00 AM");
    EXPECT_EQ(texts().size(), 3u);
}

// An action carried out is never carried out again: not after its move waited for a full disk and
// Kalvor ended, and not after Kalvor stopped while it was carrying it out. The next start says so.
TEST_F(SchedulerTest, ARestartNeverRepeatsAnAction) {
    struct Case {
        const char* what;
        int action;
        int rep;
        // When true, the mail is still being sent when the stop comes; when false, the action has
        // finished but its stored move waits for disk room.
        bool endDuringTheAction; // else after it, with its move waiting for a full disk
    };
    const Case cases[] = {
        {"a program whose removal waited", RunProgram, Once + kRunIfMissed, false},
        {"a mail whose move waited", SendMail, Days + kRunIfMissed, false},
        {"a message whose move waited", DisplayMessage, Days + kRunIfMissed, false},
        {"a mail still on its way", SendMail, Days + kRunIfMissed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartEmpty();
        pastStartup();
        starter.started.clear();
        mail.calls.clear();
        messages.shown.clear();
        add(Event()
                .desc("Backup")
                .txt("backup.sh")
                .when(at(2026, 3, 4, 10, 14))
                .rep(c.rep)
                .action(c.action)
                .extra("0"));
        add(Event().desc("Tomorrow").when(at(2026, 3, 5, 8)));
        // holdSends keeps the send pending until finishSend() is called.
        mail.holdSends = c.endDuringTheAction;
        {
            FileSizeLimit diskFull(1000);
            scheduler->nextmsg();
        }
        // Counts carried-out actions: programs started, mail sends, and automatic message boxes,
        // error boxes excluded.
        const auto actions = [&] {
            return starter.started.size() + std::count(mail.calls.begin(), mail.calls.end(), "send") +
                   std::count_if(messages.shown.begin(), messages.shown.end(),
                                 [](const auto& m) { return m.title == "Kalvor Automatic Message!"; });
        };
        // Each case carries out its one due action exactly once before the stop.
        ASSERT_EQ(actions(), 1u);
        scheduler->requestStop(); // eXit, or the end of the session

        mail.holdSends = false;
        // Dropping the pending send means it never completes in this run.
        mail.pending = nullptr;
        messages.shown.clear();
        // The restart happens with room on the disk, and the second run must find a mark of the
        // earlier action and not carry it out again.
        restart(); // with room on the disk again
        scheduler->nextmsg();
        // Starts and mail calls are not cleared, so the earlier run's program or send is still
        // counted, while a message box was cleared above.
        EXPECT_EQ(actions(), 0u + (c.action != DisplayMessage)); // the earlier run's program or mail only
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].text.find("may have been carried out"), std::string::npos)
            << messages.shown[0].text;
        EXPECT_NE(messages.shown[0].text.find("Backup (due 3/4/26 10:14 AM)"), std::string::npos)
            << messages.shown[0].text;
        if (unitCode(c.rep) == Once)
            EXPECT_EQ(file.count(), 1);
        else
            EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10, 14));
        EXPECT_FALSE(store->hasUnstoredChanges());
        // Told once: the marks are gone with the stored move.
        restart();
        // A second restart shows no box, since the stored move removed the marks.
        scheduler->nextmsg();
        EXPECT_EQ(messages.shown.size(), 1u);
    }
}

// A mail finishes whatever is open meanwhile: its event moves on and is stored at once, and the
// firing goes on from there. Ending while it is on its way still stores it when it is done.
TEST_F(SchedulerTest, AMailOnItsWayHoldsUpNothingOnceItIsDone) {
    pastStartup();
    add(Event().desc("Report").when(at(2026, 3, 4, 10, 15)).action(SendMail).extra("boss"));
    add(Event().txt("Stretch").when(at(2026, 3, 4, 10, 16)));
    mail.holdSends = true;
    // The mail is due at 10:15 and now is 10:15:30, so sending starts and is held.
    scheduler->nextmsg(); // due 10:15, now 10:15:30
    EXPECT_TRUE(scheduler->mailUnderWay());
    EXPECT_EQ(host.status, "Sending the mail \"Report\"...");
    setNow(at(2026, 3, 4, 10, 16, 20));
    // While the mail is under way neither the tick at 10:16:20 nor a nextmsg() fires Stretch, and
    // record 1 keeps its old time.
    scheduler->tick();
    scheduler->nextmsg(); // the editor closed meanwhile
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(whenOf(1), at(2026, 3, 4, 10, 15));

    // Finishing the send signs off, moves and stores the mail event, then the chain goes on and
    // fires Stretch, which was due at 10:16.
    mail.finishSend();
    EXPECT_FALSE(scheduler->mailUnderWay());
    EXPECT_EQ(mail.calls.back(), "signOff");
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10, 15));
    EXPECT_EQ(texts(), std::vector<std::string>{"Stretch"});
    EXPECT_EQ(host.status, "Next Event: 3/5/26 10:15 AM");

    // Told to end while the next one is on its way: it is stored when done, and nothing follows.
    setNow(at(2026, 3, 5, 10, 17));
    // At 3/5 10:17 the mail event, due 10:15, starts sending again ahead of Stretch, due 10:16.
    scheduler->tick();
    EXPECT_TRUE(scheduler->mailUnderWay());
    scheduler->requestStop();
    // Even a failed send moves the event on and stores it, yet after the stop no error box and no
    // further event follows.
    mail.finishSend(MailSystem::Failure{"the server said no"});
    EXPECT_EQ(whenOf(1), at(2026, 3, 6, 10, 15));
    EXPECT_EQ(whenOf(2), at(2026, 3, 5, 10, 16)); // still due: not carried out while ending
    EXPECT_EQ(messages.shown.size(), 1u);
}

// What the user sees and changes is the store: an event edited while a change waits fires at its
// new time, and an occurrence carried out is not carried out again after an edit.
TEST_F(SchedulerTest, EditsSeeAndKeepWhatTheFiringDid) {
    pastStartup();
    add(Event().desc("Once").txt("once").when(at(2026, 3, 4, 10)).rep(Once));
    add(Event().desc("Daily").txt("daily").when(at(2026, 3, 4, 10, 10)));
    add(Event().desc("Later").txt("later").when(at(2026, 3, 4, 11)));
    {
        FileSizeLimit diskFull(1000);
        // The one-time event and Daily fire, and the store failure box follows.
        scheduler->nextmsg();
        ASSERT_EQ(texts().size(), 3u); // two messages, then the store's failure
        // The editor shows what the firing did; a change the disk cannot take is refused whole.
        eventrec daily = store->record(idOf(1));
        EXPECT_EQ(oleToCivil(daily.when), at(2026, 3, 5, 10, 10));
        assignText(daily.desc, "Renamed");
        // With the disk full the edit is refused with FileError, and the store keeps the old
        // description.
        EXPECT_THROW(store->replace(idOf(1), daily), FileError);
        EXPECT_EQ(trimmedText(store->record(idOf(1)).desc), "Daily");
    }
    eventrec daily = store->record(idOf(1));
    assignText(daily.desc, "Renamed");
    // With room again the rename is stored together with what waited.
    store->replace(idOf(1), daily);
    eventrec later = store->record(idOf(2));
    later.when = civilToOle(at(2026, 3, 4, 10, 20)).value();
    store->replace(idOf(2), later);
    // Later, moved to 10:20, becomes the next event; the file now has two records with Daily at
    // 3/5 10:10.
    scheduler->nextmsg();
    EXPECT_EQ(host.status, "Next Event: 3/4/26 10:20 AM");
    EXPECT_EQ(file.count(), 2);
    EXPECT_EQ(trimmedText(file.read(1).desc), "Renamed");
    EXPECT_EQ(whenOf(1), at(2026, 3, 5, 10, 10));

    setNow(at(2026, 3, 4, 10, 21));
    // At 10:21 the edited event fires at its new time.
    scheduler->tick();
    EXPECT_EQ(texts().size(), 4u);
    EXPECT_EQ(texts().back(), "later");
}

// A full disk has no room for a second copy of the file, which a removal needs; a change of the
// user's that fits in place is stored all the same, and the removal waits.
TEST_F(SchedulerTest, AUsersChangeThatFitsIsStoredWhileARemovalWaits) {
    pastStartup();
    add(Event().desc("Once").txt("once").when(at(2026, 3, 4, 10)).rep(Once));
    add(Event().desc("Edited").when(at(2026, 3, 4, 11)));
    add(Event().desc("Third").when(at(2026, 3, 4, 12)));
    add(Event().desc("Fourth").when(at(2026, 3, 4, 13)));
    // The limit leaves room for edits written in place but not for the second copy of the file
    // that a removal needs.
    FileSizeLimit diskFull(6000);
    scheduler->nextmsg();
    ASSERT_TRUE(store->hasUnstoredChanges());
    eventrec edited = store->record(idOf(1));
    edited.when = civilToOle(at(2026, 3, 4, 10, 20)).value();
    store->replace(idOf(1), edited);
    // The file still starts with the removed event, so the edited one is record 2 there while it
    // is idOf(1) in the store.
    EXPECT_EQ(whenOf(2), at(2026, 3, 4, 10, 20)); // the file still holds the removed event first
    EXPECT_TRUE(store->hasUnstoredChanges());
    eventrec fourth = store->record(idOf(3));
    fourth.when = civilToOle(at(2026, 3, 4, 14)).value();
    EXPECT_THROW(store->replace(idOf(3), fourth), FileError); // past what the disk takes
    // The refused edit leaves the store's time at 13:00.
    EXPECT_EQ(oleToCivil(store->when(idOf(3))), at(2026, 3, 4, 13));
    // The status line follows the store, in which the edited event is the earliest.
    scheduler->nextmsg();
    EXPECT_EQ(host.status, "Next Event: 3/4/26 10:20 AM");
}

// Killed at any moment, over and over, Kalvor starts each program at most once, and in the end
// every event has moved on.
TEST_F(SchedulerTest, KilledAtAnyMomentNoProgramStartsTwice) {
    const std::filesystem::path deeds = dir.path() / "deeds.log";
    // Each start is appended to a log and fsync'd before reporting success, so a line survives the
    // child being killed right after.
    struct LoggingStarter : ProgramStarter {
        std::filesystem::path log;
        bool start(const std::string& commandLine, const std::string&, int) override {
            const std::string line = commandLine + "\n";
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
            const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            ::fsync(fd);
            ::close(fd);
            return written;
        }
    };
    // One full run in its own store and scheduler on the same folder; the clock and mail fake are
    // shared with the fixture. It returns how many events are left.
    const auto runKalvor = [&] {
        EventStore events(dir.path());
        FakeHost window;
        RecordingMessages boxes;
        LoggingStarter programs;
        programs.log = deeds;
        Scheduler kalvor(events, clock, window, boxes, programs, mail, locale);
        kalvor.nextmsg();
        return events.size();
    };
    // Runs Kalvor in a child, killed after `micros` unless it is done by then; whether it was.
    const auto runKilledAfter = [&](long micros) {
        // The child runs the scheduler and leaves with _exit, so none of gtest's teardown runs in
        // it.
        const pid_t child = fork();
        if (child == 0) {
            runKalvor();
            _exit(0);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
        int status = 0;
        // Polls without blocking until the child ends or the deadline passes, and then kills it.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return false;
            }
        }
        // Only a normal exit with status 0 counts as a finished run.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Twelve programs due at 9:00 to 9:11, alternating one-time and daily, all with kRunIfMissed;
    // the scenario number in the text keeps log lines distinct across scenarios.
    const auto seed = [&](int scenario) {
        restartEmpty();
        for (int i = 0; i < 12; ++i)
            add(Event()
                    .txt("program " + std::to_string(i) + " of " + std::to_string(scenario))
                    .when(at(2026, 3, 4, 9, i))
                    .rep((i % 2 ? Days : Once) + kRunIfMissed)
                    .action(RunProgram)
                    .extra("0"));
        // The fixture's store is dropped so that only the runs below touch the file.
        store.reset();
    };
    // How long a run takes that nobody kills, the shortest of three (a busy machine makes one slow):
    // the kills fall within it.
    auto span = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        seed(-1 - run);
        const auto begun = std::chrono::steady_clock::now();
        // Each timing run must finish within the ten-second cap; the shortest of the three sets
        // the range for the random kill times.
        ASSERT_TRUE(runKilledAfter(10'000'000));
        span = std::min(
            span, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun));
    }
    std::mt19937 random(7);
    int kills = 0;
    for (int scenario = 1; scenario <= 30; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        seed(scenario);
        // Up to 40 killed runs per scenario, each at a random moment within the measured span; the
        // loop stops at the first run that finishes, and each run cut short counts as a kill.
        for (int round = 0; round < 40 && !runKilledAfter(std::uniform_int_distribution<long>(0, span.count())(random));
             ++round)
            ++kills;
        // A final unkilled run must leave the six daily events, each moved to 3/5, with the
        // one-time ones removed.
        EXPECT_EQ(runKalvor(), 6u);
        for (const double when : file.readAllWhen())
            EXPECT_EQ(oleToCivil(when)->date, (CivilDate{2026, 3, 5}));
    }
    // Counts the log lines per program; any count above one means a start was repeated.
    std::map<std::string, int> started;
    std::ifstream in(deeds);
    for (std::string line; std::getline(in, line);)
        ++started[line];
    for (const auto& [program, times] : started)
        EXPECT_EQ(times, 1) << program;
    // Runs were killed at many moments, not all done before the kill (about 80 kills when quiet).
    EXPECT_GE(kills, 15);
    // Reports the counts for inspecting how the kills were spread.
    std::printf("%d kills, %zu programs started\n", kills, started.size());
}

namespace {

// The chain one event at a time on the records as the store holds them, for the model test: the
// actions it carries out, as "kind:text", and the records after. A mail held on its way stops it.
struct ReferenceChain {
    // Ids kept parallel to records so an event can be found again after others were removed.
    std::vector<EventId> ids;
    std::vector<eventrec> records;
    std::vector<std::string> log;
    // The event whose mail is held and the time it had then; while set, run() does nothing.
    std::optional<std::pair<EventId, double>> heldMail;

    void moveOn(std::size_t i, LocalSeconds now) {
        eventrec& r = records[i];
        const int unit = unitCode(r.rep);
        // A one-time event leaves both vectors at the same index, so they stay aligned.
        if (unit == Once) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            r.when = nextOccurrence(unit, r.occ, r.when, nowmin(now)).value();
        }
    }
    // Same loop as OneAtATime but without its filter on convertible times, since the model test
    // only creates valid times. A mail carried out while holdMail is set is logged and then stops
    // the chain with the event not yet moved.
    void run(LocalSeconds now, bool catchingUp, bool holdMail) {
        while (!heldMail) {
            std::optional<std::size_t> first;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (!first || oleToLinearDays(records[i].when) < oleToLinearDays(records[*first].when))
                    first = i;
            if (!first || !(oleToLinearDays(records[*first].when) < secondsToLinearDays(now)))
                return;
            const eventrec& r = records[*first];
            if (!isExcludedDay(r.days, secondsToCivil(now).date) && !(catchingUp && !runIfMissed(r.rep))) {
                // Indexed by the action code, so the array's order follows the codes for mail,
                // message and program.
                static const char* const kinds[] = {"mail:", "message:", "program:"};
                log.push_back(kinds[r.action] + trimmedText(r.txt));
                if (r.action == SendMail && holdMail) {
                    heldMail = {{ids[*first], r.when}};
                    return;
                }
            }
            moveOn(*first, now);
        }
    }
    // The held mail is done: its occurrence moves on unless the user changed its time meanwhile.
    void finishMail(LocalSeconds now) {
        if (!heldMail)
            return;
        const EventId id = heldMail->first;
        const double when = heldMail->second;
        heldMail.reset();
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end() && records[static_cast<std::size_t>(it - ids.begin())].when == when)
            moveOn(static_cast<std::size_t>(it - ids.begin()), now);
    }
};

} // namespace

// Random sequences of what a user and the clock do: adding, editing and removing events, ticks,
// mails that take their time, a full disk coming and going, and restarts. After each step the
// scheduler did what the one-at-a-time reference does, the list and the status line show the
// store, the file holds it once nothing waits, and no program or mail ever ran twice.
TEST_F(SchedulerTest, AModelOfUseAgreesWithTheReference) {
    std::vector<std::string> log;
    // Only automatic messages are logged; error boxes use a different title.
    messages.whileOpen = [&] {
        if (messages.shown.back().title == Scheduler::kMessageTitle)
            log.push_back("message:" + messages.shown.back().text);
    };
    struct LoggingStarter : ProgramStarter {
        std::vector<std::string>* log;
        bool start(const std::string& commandLine, const std::string&, int) override {
            log->push_back("program:" + commandLine);
            return true;
        }
    } programs;
    programs.log = &log;
    // In the call order shown by the mail test, setBody comes right before send, so the body is
    // two entries from the end when send is recorded.
    mail.onSend = [&] {
        log.push_back("mail:" + mail.calls[mail.calls.size() - 2].substr(std::string("setBody:").size()));
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        // Each seed begins on an empty file at kToday with a fresh store and scheduler.
        std::filesystem::remove(file.path());
        setNow(kToday);
        restartWith(programs);
        // Keyed by action text and the current minute, so a repeat of the same occurrence is
        // caught.
        std::map<std::string, int> started; // program and mail occurrences: "kind:text@when"
        std::optional<FileSizeLimit> diskFull;
        std::optional<std::pair<EventId, double>> heldMail; // the reference's mail on its way
        int named = 0;
        // Events due from two hours before to four hours after now, with repeat codes 0 to 4, any
        // action, and extra "0" or "boss".
        const auto randomEvent = [&] {
            Event e;
            e.txt("event " + std::to_string(++named))
                .when(secondsToCivil(clock.now() + pick(-120, 240) * 60))
                .rep(pick(0, 4) + (pick(0, 1) ? kRunIfMissed : 0))
                .action(pick(0, 2))
                .extra(pick(0, 1) ? "0" : "boss")
                .days(pick(0, 5) == 0 ? 8 : 0);
            e.occ_ = pick(1, 3);
            return recordOf(e);
        };
        for (int step = 0; step < 60; ++step) {
            // The reference starts each step from the store's own ids and records.
            const std::vector<EventId> ids = store->ids();
            ReferenceChain reference;
            reference.ids = ids;
            for (const EventId id : ids)
                reference.records.push_back(store->record(id));
            // Both flags are taken before the step, as the scheduler was when the step began.
            const bool wasHolding = scheduler->mailUnderWay();
            const bool catchingUp = scheduler->state() == Scheduler::State::CatchingUp;
            log.clear();
            // 0 to 1 add, 2 edit, 3 remove, 4 to 8 tick, 9 finish a held mail, 10 toggle the full
            // disk, 11 restart. An edit or removal with no events falls through to the tick, and 9
            // with no mail held does nothing.
            const int what = pick(0, 11);
            bool compare = true;
            try {
                if (what <= 1) {
                    const eventrec r = randomEvent();
                    reference.ids.push_back(store->add(r));
                    reference.records.push_back(r);
                } else if (what == 2 && !ids.empty()) {
                    // A random existing event is moved to 1 to 240 minutes ahead and renamed; the
                    // reference copies the same record.
                    const std::size_t i = static_cast<std::size_t>(pick(0, static_cast<int>(ids.size()) - 1));
                    eventrec r = store->record(ids[i]);
                    r.when = civilToOle(secondsToCivil(clock.now() + pick(1, 240) * 60)).value();
                    assignText(r.desc, "edited");
                    store->replace(ids[i], r);
                    reference.records[i] = r;
                } else if (what == 3 && !ids.empty()) {
                    const std::size_t i = static_cast<std::size_t>(pick(0, static_cast<int>(ids.size()) - 1));
                    store->remove(ids[i]);
                    reference.records.erase(reference.records.begin() + static_cast<std::ptrdiff_t>(i));
                    reference.ids.erase(reference.ids.begin() + static_cast<std::ptrdiff_t>(i));
                } else if (what <= 8) {
                    // Advances 0 to 40 minutes plus 0 to 59 seconds; one tick in three holds its
                    // mails.
                    clock.time += pick(0, 40) * 60 + pick(0, 59);
                    mail.holdSends = pick(0, 2) == 0;
                    scheduler->tick();
                } else if (what == 9 && wasHolding) {
                    mail.holdSends = false;
                    // Finishing the scheduler's mail is mirrored by finishing the reference's held
                    // mail and running its chain on from there.
                    mail.finishSend();
                    reference.heldMail = heldMail;
                    reference.finishMail(clock.now());
                    reference.run(clock.now(), catchingUp, false);
                } else if (what == 10) {
                    diskFull.reset();
                    // Files past the first few records cannot grow; the notes of actions still fit.
                    if (pick(0, 1) == 0)
                        diskFull.emplace(ActionLog::kSlots * ActionLog::kSlotSize);
                } else if (what == 11) {
                    // The held mail is dropped, the disk freed and the scheduler rebuilt; the
                    // restart's catch-up is not modeled, so this step skips the comparison.
                    scheduler->requestStop(); // a mail on its way never finishes
                    mail.pending = nullptr;
                    heldMail.reset();
                    diskFull.reset();
                    mail.holdSends = false;
                    restartWith(programs);
                    scheduler->nextmsg();
                    compare = false;
                }
            } catch (const FileError&) {
                // A refused change leaves the store untouched, so the reference is rebuilt from
                // it.
                reference.ids = store->ids(); // refused whole: nothing changed
                reference.records.clear();
                for (const EventId id : reference.ids)
                    reference.records.push_back(store->record(id));
            }
            // As the main window does after every command, and as the timer does.
            if (what <= 8) {
                // After a user change or a tick the main window calls nextmsg(). The reference
                // runs only if no mail was held at the start of the step, since a held mail stops
                // the chain, and it stops at a mail when this step held sends.
                scheduler->nextmsg();
                if (!wasHolding)
                    reference.run(clock.now(), catchingUp, mail.holdSends);
            }
            // The reference's held mail carries over to later steps and is cleared once finished.
            if (reference.heldMail)
                heldMail = reference.heldMail;
            else if (what == 9 && wasHolding)
                heldMail.reset();
            SCOPED_TRACE("step " + std::to_string(step) + ", what " + std::to_string(what));
            if (compare) {
                // The actions carried out and the records afterwards must match the reference
                // exactly.
                EXPECT_EQ(log, reference.log);
                ASSERT_EQ(store->ids(), reference.ids);
                for (std::size_t i = 0; i < reference.ids.size(); ++i)
                    ASSERT_EQ(store->record(reference.ids[i]).encode(), reference.records[i].encode()) << i;
            }
            // Programs and mails may occur once per text and minute; messages are left out of this
            // check.
            for (const std::string& action : log) {
                if (action.rfind("message:", 0) != 0) {
                    EXPECT_EQ(++started[action + "@" + std::to_string(clock.now() / 60)], 1) << action;
                }
            }
            // The list shows the store; the status line its earliest event.
            std::vector<FakeHost::Item> expected;
            // The earliest time in the store is what the status line has to show.
            std::optional<double> earliest;
            for (const EventId id : store->ids()) {
                expected.push_back({keyOf(store->recordNumber(id)), displayText(store->when(id), locale)});
                if (!earliest || oleToLinearDays(store->when(id)) < oleToLinearDays(*earliest))
                    earliest = store->when(id);
            }
            const auto shown = host.items();
            ASSERT_EQ(shown.size(), expected.size());
            for (std::size_t i = 0; i < shown.size(); ++i)
                EXPECT_TRUE(shown[i].key == expected[i].key && shown[i].nextOccurrence == expected[i].nextOccurrence);
            // While a mail is under way the status line shows the sending instead, so it is
            // checked only otherwise.
            if (!scheduler->mailUnderWay() && earliest) {
                EXPECT_EQ(host.status, "Next Event: " + displayText(*earliest, locale));
            }
            // The file matches the store only when nothing waits and the disk limit is off.
            if (!store->hasUnstoredChanges() && !diskFull) {
                const FileContents stored = file.readAll();
                ASSERT_EQ(stored.records.size(), store->size());
                for (std::size_t i = 0; i < stored.records.size(); ++i)
                    EXPECT_EQ(stored.records[i], store->record(store->ids()[i]).encode());
            }
        }
        // Each seed ends by dropping any held mail and stopping the scheduler before the next seed
        // rebuilds everything.
        mail.holdSends = false;
        mail.pending = nullptr;
        scheduler->requestStop();
    }
    // onSend captures this test's local log, so it is cleared before the test ends.
    mail.onSend = nullptr;
}
