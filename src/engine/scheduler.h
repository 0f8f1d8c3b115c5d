#pragma once

#include "eventrec.h"
#include "eventstore.h"
#include "fileerror.h"
#include "mailsystem.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvor {

class Clock;
class HostWindow;
class LocaleText;
class MessageBoxes;
class ProgramStarter;
struct eventrec;

// Finds the event that falls due next, and fires due events one after the other: carries out the
// action, moves the event on to its next occurrence (or removes a one-time event) and looks again.
// Everything it reads and changes goes through the event store.
//
// Moves without an action (missed events, excluded days) are stored together: before anything is
// shown or started, and at the end. An action is marked in the store before it starts (a message
// once it was closed), and its move is stored as soon as it is over, whatever window is open: a
// restart never repeats it. A move the file refuses waits in the store and is stored at a later
// tick; the other events keep firing.
class Scheduler {
public:
    static constexpr int kTickMilliseconds = 10000;
    // After the event file could not be read, the next attempt waits this long.
    static constexpr int kRetryMilliseconds = 60000;

    static constexpr const char* kStartupStatusText = "Kalvor!";
    static constexpr const char* kNoEventsText = "No Events";
    static constexpr const char* kNoValidTimeText = "No event has a valid time";
    static constexpr const char* kNextEventText = "Next Event: ";
    static constexpr const char* kMessageTitle = "Kalvor Automatic Message!";
    static constexpr const char* kErrorTitle = "Kalvor Error!";
    static constexpr const char* kProgramErrorText = "There was an error attempting to execute your scheduled program!";
    static constexpr const char* kMailSubject = "Kalvor Automatic Mailing!";

    enum class State {
        CatchingUp, // the first scan has not finished: missed events without Run If Missed only move on
        Idle,       // waiting for the next event
        Firing,     // an action is under way: a message on screen, a mail on its way
        Stopping,   // the program is ending: nothing more is carried out, moved on or removed
    };

    Scheduler(EventStore& store, const Clock& clock, HostWindow& host, MessageBoxes& messages, ProgramStarter& programs,
              MailSystem& mail, const LocaleText& locale);

    // The due-event scan: finds the earliest event, fires it and every further event that is due,
    // then shows the next one (or "No Events") and sets the timer.
    void nextmsg();
    // Timer1's tick: fires the next event once its time has passed, and retries a store or a read
    // that failed.
    void tick();
    // Fires the due events, earliest first, then shows the next one.
    void firemsg();
    // The program is ending. An action still under way may finish (a mail in flight is then moved
    // on and stored); a message on screen stays due in the file.
    void requestStop() noexcept { state_ = State::Stopping; }

    State state() const noexcept { return state_; }
    // Whether a mail is on its way: the program, when it ends, gives it a while to finish.
    bool mailUnderWay() const noexcept { return action_ && action_->kind == SendMail; }
    // The earliest due time of the last scan, and its record number (lowest on a tie).
    double nextd() const noexcept { return nextd_; }
    int nextf() const noexcept { return nextf_; }

private:
    // The action being carried out, and the state the firing goes back to once it is over.
    struct Action {
        EventId id;
        int kind; // the record's action code
        double when;
        std::string description;
        std::optional<std::size_t> mark;
        State resume;
    };

    void run();
    bool ensureLoaded();
    void reportWhatTheLoadFound();
    std::optional<EventId> pick();
    bool isDue() const;
    bool shouldAct(EventId id, const eventrec& record) const;
    // Moves the event on to its next occurrence (or removes it), in the store.
    void moveOn(EventId id, eventrec record);
    // Carries out the action; false while it goes on (a mail): complete() follows.
    bool carryOut(EventId id, const eventrec& record);
    bool markBeforehand(EventId id, const eventrec& record);
    void sendMail(const eventrec& record);
    void mailDone(const std::optional<MailSystem::Failure>& failure, const std::string& description, bool signOff);
    // The action is over: its occurrence moves on and is stored.
    void complete();
    // The end of a scan: what waits is stored, the next event shown, the timer set.
    void settle();
    // Stores what waits; the reason when the file refused it.
    std::optional<FileError> storeWaiting();
    void reportStoreFailure(const FileError& error);
    void reportReadFailure(const FileError& error);
    void showScanResult();
    void showStatus(const std::string& text);
    void showError(const std::string& text);

    EventStore& store_;
    const Clock& clock_;
    HostWindow& host_;
    MessageBoxes& messages_;
    ProgramStarter& programs_;
    MailSystem& mail_;
    const LocaleText& locale_;

    State state_ = State::CatchingUp;
    std::optional<Action> action_;
    bool inChain_ = false;
    double nextd_ = 0.0;
    int nextf_ = 0;
    bool haveNext_ = false;
    std::string lastReported_;
    // Descriptions of the events carried out since the last store that worked; how many of them
    // the user has been told could not be stored.
    std::vector<std::string> carriedOutUnstored_;
    std::size_t reportedUnstored_ = 0;
};

} // namespace kalvor
