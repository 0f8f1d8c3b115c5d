#pragma once

#include "eventimage.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvor {

class Clock;
class EventFile;
class FileError;
class HostWindow;
class LocaleText;
class MailSystem;
class MessageBoxes;
class ProgramStarter;
struct eventrec;

// Finds the event that falls due next, and fires due events one after the other: carries out the
// action, moves the event on to its next occurrence (or removes a one-time event) and looks again.
//
// A chain of firings works on the event file held in memory and stores its changes together: in
// one step before anything is shown or started, and at the end of the chain. When a store fails,
// the changes are kept in memory and stored at a later tick: an occurrence that was carried out is
// never carried out again because its store failed, and the other events keep firing.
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

    Scheduler(EventFile& file, const Clock& clock, HostWindow& host, MessageBoxes& messages, ProgramStarter& programs,
              MailSystem& mail, const LocaleText& locale);

    // The due-event scan: finds the earliest event, fires it and every further event that is due,
    // then shows the next one (or "No Events") and sets the timer.
    void nextmsg();
    // Timer1's tick: fires the next event once its time has passed (firemsg), and retries a store
    // or a read that failed.
    void tick();
    // Fires the due events, earliest first, then shows the next one.
    void firemsg();
    // The program is ending: from now on nothing is carried out, moved on or removed. An event
    // whose action is under way (a message box open) stays due in the file.
    void requestStop() noexcept { stopping_ = true; }
    // The list could not be filled from the file: it is built anew at the next read that works.
    void rebuildListAtNextRead() noexcept { readFailed_ = true; }

    // The earliest due time of the last scan, and its record number (lowest on a tie).
    double nextd() const noexcept { return nextd_; }
    int nextf() const noexcept { return nextf_; }
    // Whether changes wait in memory for the event file to take them.
    bool hasUnstoredChanges() const noexcept { return unstored_.has_value(); }

private:
    void run();
    void chain();
    bool scanTimes(const std::vector<double>& whens);
    // The status line, the tray tip and the timer after a scan; ticking keeps the timer on.
    void showScanResult(bool anyRecords, bool ticking);
    EventImage loadImage();
    // Moves the event in `slot` on (or removes it), in memory.
    void advance(EventImage& image, std::size_t slot, eventrec record, bool knownUnit);
    // Stores the image's changes and brings the list into line; throws FileError when the file
    // refuses them. With goOn the image is then rebuilt from what was stored, to work on.
    void storeChanges(EventImage& image, bool goOn);
    void reportStoreFailure(const FileError& error);
    void reportReadFailure(const FileError& error);
    void reloadList(const FileContents& contents);
    bool isDue() const;
    void showStatus(const std::string& text);
    void carryOut(const eventrec& record);
    void runProgram(const eventrec& record);
    void sendMail(const eventrec& record);
    void showError(const std::string& text);

    EventFile& file_;
    const Clock& clock_;
    HostWindow& host_;
    MessageBoxes& messages_;
    ProgramStarter& programs_;
    MailSystem& mail_;
    const LocaleText& locale_;

    double nextd_ = 0.0;
    int nextf_ = 0;
    bool haveNext_ = false;
    bool running_ = false;
    bool stopping_ = false;
    bool rescanRequested_ = false;
    bool readFailed_ = false;
    std::string lastReported_;
    // Changes the event file refused, kept until it takes them.
    std::optional<EventImage> unstored_;
    // Descriptions of the events carried out since the last successful store; how many of them
    // the user has been told could not be stored.
    std::vector<std::string> carriedOutUnstored_;
    std::size_t reportedUnstored_ = 0;
};

} // namespace kalvor
