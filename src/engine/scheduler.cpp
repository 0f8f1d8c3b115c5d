#include "scheduler.h"

#include "clock.h"
#include "displaytext.h"
#include "eventfile.h"
#include "fileerror.h"
#include "hostwindow.h"
#include "mailsystem.h"
#include "messageboxes.h"
#include "programstarter.h"
#include "recipients.h"
#include "recordtext.h"
#include "recurrence.h"

#include <algorithm>
#include <unordered_map>

namespace kalvor {

namespace {

constexpr int kMessageStyle = MessageStyle::OkOnly | MessageStyle::Information | MessageStyle::SystemModal; // 4160
constexpr int kErrorStyle = MessageStyle::OkOnly | MessageStyle::Critical | MessageStyle::SystemModal;      // 4112

// Up to this many moved-on records are written in place (each through the redo journal) rather
// than by replacing the whole file.
constexpr std::size_t kInPlaceLimit = 8;

// Applies the image's changes to `current`, a file that was written since the image was read:
// each change goes to the record it was made to, found by the checksum of its bytes as read. A
// record the user changed or removed meanwhile keeps the user's version.
FileContents rebase(const FileContents& current, const EventImage& image) {
    FileContents merged = current;
    const std::size_t n = merged.records.size();
    std::unordered_multimap<std::uint64_t, std::size_t> bySum;
    for (std::size_t j = 0; j < n; ++j)
        bySum.emplace(EventImage::checksum(merged.records[j]), j);
    std::vector<bool> taken(n, false), dropped(n, false);
    auto place = [&](std::size_t slot) -> std::optional<std::size_t> {
        const std::uint64_t sum = image.originalChecksum(slot);
        std::optional<std::size_t> found; // its old place if it is still there, else the first
        for (auto [it, end] = bySum.equal_range(sum); it != end; ++it) {
            const std::size_t j = it->second;
            if (taken[j])
                continue;
            if (j == slot)
                return j;
            if (!found || j < *found)
                found = j;
        }
        return found;
    };
    for (const std::size_t slot : image.replacedSlots())
        if (const auto j = place(slot)) {
            taken[*j] = true;
            merged.records[*j] = image.record(slot).encode();
        }
    for (const std::size_t slot : image.removedSlots())
        if (const auto j = place(slot))
            taken[*j] = dropped[*j] = true;
    const bool lastDropped = n > 0 && dropped.back();
    std::size_t out = 0;
    for (std::size_t j = 0; j < n; ++j)
        if (!dropped[j])
            merged.records[out++] = merged.records[j];
    merged.records.resize(out);
    if (lastDropped)
        merged.lastLength = eventrec::kSize;
    return merged;
}

} // namespace

Scheduler::Scheduler(EventFile& file, const Clock& clock, HostWindow& host, MessageBoxes& messages,
                     ProgramStarter& programs, MailSystem& mail, const LocaleText& locale)
    : file_(file), clock_(clock), host_(host), messages_(messages), programs_(programs), mail_(mail), locale_(locale) {}

void Scheduler::nextmsg() {
    run();
}

void Scheduler::firemsg() {
    run();
}

void Scheduler::tick() {
    if (readFailed_ || unstored_ || (haveNext_ && isDue()))
        firemsg();
    else
        host_.setTimerInterval(kTickMilliseconds);
}

bool Scheduler::isDue() const {
    return oleToLinearDays(nextd_) < secondsToLinearDays(clock_.now());
}

void Scheduler::run() {
    if (stopping_)
        return;
    if (running_) {
        // Called from an event loop inside a firing: the chain looks again when that is done.
        rescanRequested_ = true;
        return;
    }
    running_ = true;
    try {
        chain();
    } catch (const FileError& e) {
        reportReadFailure(e);
    }
    running_ = false;
}

EventImage Scheduler::loadImage() {
    if (unstored_) {
        EventImage image = std::move(*unstored_);
        unstored_.reset();
        return image;
    }
    FileContents contents = file_.readAll();
    if (readFailed_) {
        // The file can be read again: the list may have missed what it holds.
        readFailed_ = false;
        lastReported_.clear();
        reloadList(contents);
    }
    return EventImage(std::move(contents), file_.changeCount());
}

// The record with the earliest valid time, the lowest number on a tie, among `whens`.
bool Scheduler::scanTimes(const std::vector<double>& whens) {
    haveNext_ = false;
    double earliest = 0.0;
    for (std::size_t i = 0; i < whens.size(); ++i) {
        const auto key = dueOrderKey(whens[i]);
        if (!key)
            continue;
        if (!haveNext_ || *key < earliest) {
            earliest = *key;
            nextd_ = whens[i];
            nextf_ = static_cast<int>(i) + 1;
            haveNext_ = true;
        }
    }
    return haveNext_;
}

void Scheduler::showScanResult(bool anyRecords, bool ticking) {
    host_.setTimerInterval(kTickMilliseconds);
    if (haveNext_)
        showStatus(kNextEventText + displayText(nextd_, locale_));
    else
        showStatus(anyRecords ? kNoValidTimeText : kNoEventsText);
    host_.setTimerEnabled(haveNext_ || ticking);
}

// Scanning and firing alternate until the earliest event lies in the future. They run as a loop,
// not as calls into each other, so that thousands of overdue events cannot exhaust the stack.
void Scheduler::chain() {
    if (!unstored_ && !readFailed_) {
        // Most scans find nothing due: for that the times alone will do.
        const std::vector<double> whens = file_.readAllWhen();
        if (!scanTimes(whens) || !isDue()) {
            showScanResult(!whens.empty(), false);
            return;
        }
    }
    EventImage image = loadImage();
    std::string storeError;
    // Stores the changes; with goOn, the image is then read anew from what was stored.
    auto storeOrKeep = [&](bool goOn) {
        if (!image.changed())
            return true;
        try {
            storeChanges(image, goOn);
            return true;
        } catch (const FileError& e) {
            storeError = e.what();
            return false;
        }
    };
    for (;;) {
        const auto slot = image.earliest();
        haveNext_ = slot.has_value();
        if (slot) {
            nextf_ = image.recordNumber(*slot);
            nextd_ = image.when(*slot);
        }
        if (!slot || !isDue()) {
            const bool anyRecords = image.liveCount() > 0;
            const bool stored = storeOrKeep(false);
            if (!stored)
                unstored_.emplace(std::move(image));
            // While changes wait in memory the timer keeps ticking, to store them.
            showScanResult(anyRecords, unstored_.has_value());
            if (!stored)
                reportStoreFailure(FileError(storeError));
            return;
        }

        host_.setTimerEnabled(false);
        const eventrec record = image.record(*slot);
        const int unit = unitCode(record.rep);
        // A repeat code that this program never writes: nothing is carried out, and the event
        // waits for the same time tomorrow, so that it stays in the list until the user corrects it.
        const bool knownUnit = unit == Once || isRepeatingUnit(unit);
        // A short last record whose weekdays or action are missing is never carried out.
        const bool complete = image.hasBytesUpTo(*slot, eventrec::kSize);
        const bool excludedToday = isExcludedDay(record.days, secondsToCivil(clock_.now()).date);
        const bool catchingUp = host_.statusText() == kStartupStatusText && !runIfMissed(record.rep);
        const bool acts = knownUnit && complete && !excludedToday && !catchingUp && record.action >= SendMail &&
                          record.action <= RunProgram;
        if (acts) {
            // What went before is on disk before anything is shown or started. A stored image is
            // read anew, its slots renumbered: look again.
            if (image.changed() && storeOrKeep(true))
                continue;
            carryOut(record);
            if (stopping_)
                return;
            carriedOutUnstored_.push_back(fieldText(record.desc));
        }
        advance(image, *slot, record, knownUnit);
        if (acts && rescanRequested_) {
            // The file may have changed while the action's window was open.
            rescanRequested_ = false;
            if (storeOrKeep(false))
                image = loadImage();
        }
    }
}

void Scheduler::advance(EventImage& image, std::size_t slot, eventrec record, bool knownUnit) {
    const int unit = unitCode(record.rep);
    if (unit == Once) {
        image.remove(slot);
        return;
    }
    const LocalSeconds currentMinute = nowmin(clock_.now());
    const auto next = knownUnit ? nextOccurrence(unit, record.occ, record.when, currentMinute)
                                : nextOccurrence(Days, 1, record.when, currentMinute);
    // Past the last date there is no further occurrence; the event stays, parked at that date.
    record.when = next.value_or(*secondsToOle(kMaxSeconds));
    image.replace(slot, record);
}

void Scheduler::storeChanges(EventImage& image, bool goOn) {
    if (file_.changeCount() != image.fileVersion()) {
        // The file was written while these changes waited: merge them into what is there now.
        FileContents merged = rebase(file_.readAll(), image);
        file_.replaceAll(merged);
        reloadList(merged);
        image = EventImage(std::move(merged), file_.changeCount());
    } else {
        const std::vector<std::size_t> replaced = image.replacedSlots();
        const bool fewInPlace = !image.hasRemovals() && replaced.size() <= kInPlaceLimit &&
                                std::none_of(replaced.begin(), replaced.end(), [&](std::size_t slot) {
                                    return !image.hasBytesUpTo(slot, eventrec::kSize);
                                });
        if (fewInPlace) {
            for (const std::size_t slot : replaced)
                file_.write(static_cast<int>(slot) + 1, image.record(slot));
        } else {
            file_.replaceAll(image.pieces());
        }
        ListChanges changes;
        for (const std::size_t slot : replaced)
            changes.nextOccurrence.emplace_back(static_cast<int>(slot) + 1, displayText(image.when(slot), locale_));
        for (const std::size_t slot : image.removedSlots())
            changes.removed.push_back(static_cast<int>(slot) + 1);
        host_.applyListChanges(changes);
        if (goOn)
            image = EventImage(image.contents(), file_.changeCount());
    }
    carriedOutUnstored_.clear();
    reportedUnstored_ = 0;
    lastReported_.clear();
}

void Scheduler::reloadList(const FileContents& contents) {
    std::vector<ListRow> rows;
    rows.reserve(contents.records.size());
    for (const eventrec::Bytes& bytes : contents.records) {
        const eventrec r = eventrec::decode(bytes);
        rows.push_back({fieldText(r.desc), displayText(r.when, locale_)});
    }
    host_.reloadList(rows);
}

void Scheduler::reportStoreFailure(const FileError& error) {
    std::string text;
    if (carriedOutUnstored_.size() > reportedUnstored_) {
        text = "These events were carried out, but their next occurrence could not be stored in the event file:\n";
        for (std::size_t i = reportedUnstored_; i < carriedOutUnstored_.size(); ++i)
            text += "\n    " + carriedOutUnstored_[i];
        text += "\n\nThey are not carried out again for this occurrence. Kalvor keeps the changes and tries "
                "again to store them every few seconds; the other events go on firing.";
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
    readFailed_ = true;
    host_.setTimerEnabled(false);
    if (lastReported_ != error.what()) {
        lastReported_ = error.what();
        showError(std::string("The event file could not be read, so no event is carried out for now. "
                              "Kalvor tries again in a minute.\n\n") +
                  error.what());
    }
    if (stopping_)
        return;
    host_.setTimerInterval(kRetryMilliseconds);
    host_.setTimerEnabled(true);
}

void Scheduler::showStatus(const std::string& text) {
    host_.setStatusText(text);
    host_.setTrayTip(text);
}

void Scheduler::carryOut(const eventrec& record) {
    switch (record.action) {
    case SendMail:
        sendMail(record);
        break;
    case DisplayMessage:
        messages_.show(fieldText(record.txt), kMessageTitle, kMessageStyle);
        break;
    case RunProgram:
        runProgram(record);
        break;
    default:
        break;
    }
}

void Scheduler::runProgram(const eventrec& record) {
    const ProgramSettings settings = readProgramSettings(record.extra, StyleDigitAt::FieldStart);
    if (!programs_.start(fieldText(record.txt), settings.directory, settings.styleDigit + 1))
        showError(kProgramErrorText);
}

void Scheduler::sendMail(const eventrec& record) {
    // The status line says so while the mail goes out (the window keeps answering meanwhile); its
    // text comes back after, since catching up at start-up is told by it.
    const std::string status = host_.statusText();
    host_.setStatusText("Sending the mail \"" + fieldText(record.desc) + "\"...");
    struct RestoreStatus {
        HostWindow& host;
        const std::string& text;
        ~RestoreStatus() { host.setStatusText(text); }
    } restore{host_, status};
    bool signedOn = false;
    try {
        mail_.signOn();
        signedOn = true;
        mail_.attachSession();
        mail_.compose();
        sendto(mail_, fieldText(record.extra));
        mail_.setSubject(kMailSubject);
        mail_.setBody(fieldText(record.txt));
        mail_.send();
        signedOn = false;
        mail_.signOff();
    } catch (const MailError& e) {
        if (signedOn) {
            try {
                mail_.signOff();
            } catch (const MailError&) {
            }
        }
        showError("The scheduled mail \"" + fieldText(record.desc) + "\" did not reach everyone.\n\n" + e.what());
    }
}

void Scheduler::showError(const std::string& text) {
    if (stopping_) // the program is ending: nobody is there to read it
        return;
    messages_.show(text, kErrorTitle, kErrorStyle);
}

} // namespace kalvor
