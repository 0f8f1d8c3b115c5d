#pragma once

#include <string>

namespace kalvor {

// What the scheduler needs of the main window. Texts are UTF-8. The list of events follows the
// event store by itself.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // The first panel of the status bar, and the tray icon's tip.
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setTrayTip(const std::string& text) = 0;

    // Timer1, whose ticks call Scheduler::tick().
    virtual void setTimerEnabled(bool enabled) = 0;
    virtual void setTimerInterval(int milliseconds) = 0;

    // An event came due and its action is being carried out (for those who listen: scripts).
    virtual void eventFiring(const std::string& description, int action) {
        (void)description;
        (void)action;
    }
};

} // namespace kalvor
