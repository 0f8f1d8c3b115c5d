#include "scheduler.h"

#include "clock.h"
#include "displaytext.h"
#include "fileerror.h"
#include "hostwindow.h"
#include "mailsystem.h"
#include "messageboxes.h"
#include "programstarter.h"
#include "recipients.h"
#include "recordtext.h"
#include "recurrence.h"

namespace kalvor {

namespace {

constexpr int kMessageStyle = MessageStyle::OkOnly | MessageStyle::Information | MessageStyle::SystemModal; // 4160
constexpr int kErrorStyle = MessageStyle::OkOnly | MessageStyle::Critical | MessageStyle::SystemModal;      // 4112

} // namespace

Scheduler::Scheduler(EventStore& store, const Clock& clock, HostWindow& host, MessageBoxes& messages,
                     ProgramStarter& programs, MailSystem& mail, const LocaleText& locale)
    : store_(store), clock_(clock), host_(host), messages_(messages), programs_(programs), mail_(mail),
      locale_(locale) {}

void Scheduler::nextmsg() {
    run();
}

void Scheduler::firemsg() {
    run();
}

void Scheduler::tick() {
    if (state_ == State::Firing || state_ == State::Stopping)
        return;
    if (!store_.loaded() || store_.hasUnstoredChanges() || (haveNext_ && isDue()))
        run();
    else
        host_.setTimerInterval(kTickMilliseconds);
}

bool Scheduler::isDue() const {
    return oleToLinearDays(nextd_) < secondsToLinearDays(clock_.now());
}

// Scanning and firing alternate until the earliest event lies in the future. They run as a loop,
// not as calls into each other, so that thousands of overdue events cannot exhaust the stack. While
// an action is under way nothing else starts: the loop picks up from the store when it is over.
void Scheduler::run() {
    if (state_ == State::Firing || state_ == State::Stopping || inChain_)
        return;
    if (!ensureLoaded())
        return;
    inChain_ = true;
    for (;;) {
        const std::optional<EventId> id = pick();
        if (!id || !isDue()) {
            settle();
            break;
        }
        host_.setTimerEnabled(false);
        const eventrec record = store_.record(*id);
        if (!shouldAct(*id, record)) {
            moveOn(*id, record);
            continue;
        }
        // What went before is on disk, and on screen, before anything is shown or started.
        if (store_.hasUnstoredChanges())
            storeWaiting();
        store_.publishChanges();
        if (!carryOut(*id, record) || state_ == State::Stopping)
            break;
    }
    inChain_ = false;
}

bool Scheduler::ensureLoaded() {
    if (!store_.loaded()) {
        try {
            store_.load();
        } catch (const FileError& e) {
            reportReadFailure(e);
            return false;
        }
        lastReported_.clear();
    }
    reportWhatTheLoadFound();
    return true;
}

// Told once, at the first scan after the event file was read.
void Scheduler::reportWhatTheLoadFound() {
    for (const std::string& notice : store_.takeNotices())
        showError(notice);
    const std::vector<EventStore::InterruptedAction> interrupted = store_.takeInterruptedActions();
    if (interrupted.empty())
        return;
    std::string text = "Kalvor was stopped while it was carrying out these events, or before it could store that "
                       "it had. They may have been carried out, so Kalvor does not carry them out again:\n";
    for (const EventStore::InterruptedAction& a : interrupted) {
        text += "\n    " + fieldText(a.description) + " (due " + displayText(a.when, locale_) + ")";
        if (store_.contains(a.id) && store_.when(a.id) == a.when)
            moveOn(a.id, store_.record(a.id));
    }
    storeWaiting();
    store_.publishChanges();
    showError(text);
}

std::optional<EventId> Scheduler::pick() {
    const std::optional<EventId> id = store_.earliest();
    haveNext_ = id.has_value();
    if (id) {
        nextd_ = store_.when(*id);
        nextf_ = store_.recordNumber(*id);
    }
    return id;
}

bool Scheduler::shouldAct(EventId id, const eventrec& record) const {
    const int unit = unitCode(record.rep);
    // A repeat code that this program never writes carries nothing out; a short last record whose
    // weekdays or action are missing is never carried out.
    const bool knownUnit = unit == Once || isRepeatingUnit(unit);
    const bool excludedToday = isExcludedDay(record.days, secondsToCivil(clock_.now()).date);
    const bool missed = state_ == State::CatchingUp && !runIfMissed(record.rep);
    return knownUnit && store_.complete(id) && !excludedToday && !missed && record.action >= SendMail &&
           record.action <= RunProgram;
}

void Scheduler::moveOn(EventId id, eventrec record) {
    const int unit = unitCode(record.rep);
    if (unit == Once) {
        store_.drop(id);
        return;
    }
    const LocalSeconds currentMinute = nowmin(clock_.now());
    // An unknown repeat code waits for the same time tomorrow, so that the event stays in the list
    // until the user corrects it.
    const auto next = isRepeatingUnit(unit) ? nextOccurrence(unit, record.occ, record.when, currentMinute)
                                            : nextOccurrence(Days, 1, record.when, currentMinute);
    // Past the last date there is no further occurrence; the event stays, parked at that date.
    record.when = next.value_or(*secondsToOle(kMaxSeconds));
    store_.move(id, record);
}

bool Scheduler::carryOut(EventId id, const eventrec& record) {
    action_ = Action{id, record.action, record.when, fieldText(record.desc), std::nullopt, state_};
    state_ = State::Firing;
    host_.eventFiring(action_->description, record.action);
    switch (record.action) {
    case DisplayMessage:
        messages_.show(fieldText(record.txt), kMessageTitle, kMessageStyle);
        if (state_ == State::Stopping) {
            // Closed by the ending, not by the user: it stays due, to be shown again.
            action_.reset();
            return true;
        }
        try {
            action_->mark = store_.markAction(id);
        } catch (const FileError&) {
            // Shown all the same: at worst a crash before the move is stored shows it again.
        }
        complete();
        return true;
    case RunProgram: {
        if (!markBeforehand(id, record))
            return true;
        const ProgramSettings settings = readProgramSettings(record.extra, StyleDigitAt::FieldStart);
        if (!programs_.start(fieldText(record.txt), settings.directory, settings.styleDigit + 1))
            showError(kProgramErrorText);
        complete();
        return true;
    }
    default: // SendMail
        if (!markBeforehand(id, record))
            return true;
        sendMail(record);
        return !action_.has_value();
    }
}

// A program or a mail is marked before it starts: one that may have started is never started again.
// Where no mark can be written it is not carried out, and the user is told.
bool Scheduler::markBeforehand(EventId id, const eventrec& record) {
    try {
        action_->mark = store_.markAction(id);
        return true;
    } catch (const FileError& e) {
        state_ = action_->resume;
        action_.reset();
        showError("The event \"" + fieldText(record.desc) +
                  "\" was not carried out: Kalvor could not note that it is carrying it out, and without that "
                  "note a restart could carry it out a second time. It moves on to its next occurrence.\n\n" +
                  e.what());
        moveOn(id, record);
        return false;
    }
}

void Scheduler::sendMail(const eventrec& record) {
    // The window keeps answering while the mail goes out; the status line says so meanwhile.
    const std::string description = fieldText(record.desc);
    host_.setStatusText("Sending the mail \"" + description + "\"...");
    bool signedOn = false;
    try {
        mail_.signOn();
        signedOn = true;
        mail_.attachSession();
        mail_.compose();
        sendto(mail_, fieldText(record.extra));
        mail_.setSubject(kMailSubject);
        mail_.setBody(fieldText(record.txt));
        mail_.send([this, description](const std::optional<MailSystem::Failure>& failure) {
            mailDone(failure, description, true);
        });
    } catch (const MailError& e) {
        mailDone(MailSystem::Failure{e.what()}, description, signedOn);
    }
}

void Scheduler::mailDone(const std::optional<MailSystem::Failure>& failure, const std::string& description,
                         bool signOff) {
    if (signOff) {
        try {
            mail_.signOff();
        } catch (const MailError&) {
        }
    }
    if (failure)
        showError("The scheduled mail \"" + description + "\" " +
                  (failure->reachedSome ? "did not reach everyone" : "reached no one") + ".\n\n" + failure->reason);
    complete();
    if (!inChain_)
        run(); // the firing goes on from where the mail left it, whatever window is open now
}

void Scheduler::complete() {
    const Action done = std::move(*action_);
    action_.reset();
    if (state_ != State::Stopping)
        state_ = done.resume;
    if (done.mark)
        store_.actionEnded(*done.mark);
    // The occurrence carried out moves on. A time the user set meanwhile stands, and an event the
    // user removed stays removed.
    if (store_.contains(done.id) && store_.when(done.id) == done.when)
        moveOn(done.id, store_.record(done.id));
    carriedOutUnstored_.push_back(done.description);
    storeWaiting();
    store_.publishChanges();
}

void Scheduler::settle() {
    const std::optional<FileError> failure = storeWaiting();
    store_.publishChanges();
    showScanResult();
    if (state_ == State::CatchingUp)
        state_ = State::Idle;
    // Told once a scan is over and shows its outcome, for all that could not be stored then.
    if (failure)
        reportStoreFailure(*failure);
}

std::optional<FileError> Scheduler::storeWaiting() {
    try {
        store_.store();
    } catch (const FileError& e) {
        return e;
    }
    carriedOutUnstored_.clear();
    reportedUnstored_ = 0;
    lastReported_.clear();
    return std::nullopt;
}

void Scheduler::showScanResult() {
    host_.setTimerInterval(kTickMilliseconds);
    if (haveNext_)
        showStatus(kNextEventText + displayText(nextd_, locale_));
    else
        showStatus(store_.size() > 0 ? kNoValidTimeText : kNoEventsText);
    // While changes wait in the store the timer keeps ticking, to store them.
    host_.setTimerEnabled(haveNext_ || store_.hasUnstoredChanges());
}

void Scheduler::reportStoreFailure(const FileError& error) {
    std::string text;
    if (carriedOutUnstored_.size() > reportedUnstored_) {
        text = "These events were carried out, but their next occurrence could not be stored in the event file:\n";
        for (std::size_t i = reportedUnstored_; i < carriedOutUnstored_.size(); ++i)
            text += "\n    " + carriedOutUnstored_[i];
        text += "\n\nThey are not carried out again for this occurrence, not even after a restart. Kalvor keeps "
                "the changes and tries again to store them every few seconds; the other events go on firing.";
        reportedUnstored_ = carriedOutUnstored_.size();
    } else if (lastReported_ != error.what()) {
        text = "The event file could not be written. Kalvor keeps the changes and tries again to store them "
               "every few seconds; the events go on firing.";
    } else {
        return;
    }
    lastReported_ = error.what();
    showError(text + "\n\n" + error.what());
}

void Scheduler::reportReadFailure(const FileError& error) {
    haveNext_ = false;
    host_.setTimerEnabled(false);
    if (lastReported_ != error.what()) {
        lastReported_ = error.what();
        showError(std::string("The event file could not be read, so no event is carried out for now. "
                              "Kalvor tries again in a minute.\n\n") +
                  error.what());
    }
    if (state_ == State::Stopping)
        return;
    host_.setTimerInterval(kRetryMilliseconds);
    host_.setTimerEnabled(true);
}

void Scheduler::showStatus(const std::string& text) {
    host_.setStatusText(text);
    host_.setTrayTip(text);
}

void Scheduler::showError(const std::string& text) {
    if (state_ == State::Stopping) // the program is ending: nobody is there to read it
        return;
    messages_.show(text, kErrorTitle, kErrorStyle);
}

} // namespace kalvor
