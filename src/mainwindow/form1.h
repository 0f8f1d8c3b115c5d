#pragma once

#include "editor/editorhost.h"
#include "engine/eventstore.h"
#include "engine/hostwindow.h"
#include "engine/scheduler.h"
#include "mainwindow/windowplacement.h"
#include "platform/messagedialog.h"
#include "platform/profilefile.h"
#include "platform/qtlocaletext.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace kalvor {

class Clock;
class FileError;
class EventList;
class MailSystem;
namespace platform {
class EventService;
}
class ProgramStarter;

// The main window: the list of events, the toolbar, the status bar, the tray icon and the timer
// that drives the scheduler. Every command runs through listKeyDown().
class Form1 : public QMainWindow, public HostWindow, public EditorHost, public EventStore::Observer {
    Q_OBJECT
public:
    struct Setup {
        std::filesystem::path dataFolder;
        QString placementFile; // Kalvor.ini
        const Clock* clock = nullptr;
        ProgramStarter* programs = nullptr;
        MailSystem* mail = nullptr;
        // Asked at each minimize: a desktop's notification area may start after Kalvor.
        std::function<bool()> trayAvailable = [] { return true; };
        int splashMilliseconds = 3000;
        // Started with the session: no splash and no window, only the tray icon (the task bar
        // where there is no notification area).
        bool startInTray = false;
        // Ends the program; tests record it instead.
        std::function<void()> quit = [] { QCoreApplication::exit(0); };
        QLocale locale = QLocale();
        // Answers scripts on the session bus (io.github.kalvor.kalvor).
        bool serveScripts = false;
    };

    // Close modes of queryUnload().
    enum CloseMode { UserClose = 0, ProgramClose = 1, SessionEnd = 2, TaskManager = 3 };

    static constexpr const char* kCaption = "Kalvor!";
    static constexpr const char* kCloseTitle = "ShutDown Kalvor?";
    static const QString& closeQuestion();

    explicit Form1(Setup setup, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: the splash, the list from the event file, the placement, then (after the splash's
    // pause) the first scan and the window shown. Emits loaded() at the end.
    void load();

    // The command dispatcher, by key code (Esc/M minimize, Enter/E edit, Delete/R remove,
    // Insert/A add, X exit, B about).
    void listKeyDown(int keyCode);
    void toolbarClick(const QString& buttonKey);
    // The tray icon's mouse event: 1 left button, 2 right button.
    void trayMouse(int button);
    // The close handler: asks first for modes 0 and 1, then saves the placement and ends the
    // program. False when the user chose to keep Kalvor running.
    bool queryUnload(int closeMode);

    Scheduler& scheduler() { return *scheduler_; }

    std::int16_t subleft = 1200;
    std::int16_t subtop = 585;

    // The first panel of the status bar.
    std::string statusText() const;

    // HostWindow
    void setStatusText(const std::string& text) override;
    void setTrayTip(const std::string& text) override;
    void setTimerEnabled(bool enabled) override;
    void setTimerInterval(int milliseconds) override;
    void eventFiring(const std::string& description, int action) override;

    // EventStore::Observer: the list follows the events.
    void eventsChanged(const EventStore::Changes& changes) override;

    // EditorHost
    EventStore& eventStore() override { return store_; }
    const Clock& clock() const override { return *setup_.clock; }
    const platform::QtLocaleText& localeText() const override { return locale_; }
    MailSystem& mailSystem() override { return *setup_.mail; }
    QPoint editorPosition() const override { return QPoint(subleft, subtop); }
    void setEditorPosition(QPoint twips) override;

signals:
    void loaded();

protected:
    // Opens the event editor, adding (record empty) or editing the event `id`; the editor stores
    // the event.
    virtual void runEditor(bool adding, const std::optional<eventrec>& record, std::optional<EventId> id);

    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void fillList();
    void loadPlacement();
    void savePlacement();
    // The placement as read from Kalvor.ini: its window place is kept where it cannot be read back.
    WindowPlacement loadedPlacement_;
    void applyOuterSize();
    QMargins windowFrame();
    void noteNormalPlace();
    void giveBackNormalPlace(const QRect& normal);
    // Shows the window; the first time, at its stored outer size.
    void showSized();
    void finishStartup();
    void addEvent();
    void editEvent();
    void removeEvent();
    void minimizeToTray();
    void showFileError(const FileError& error);
    void updateClock();
    void publishService();

    // A mail still on its way when Kalvor is told to end gets this long to finish.
    static constexpr int kEndingGraceMilliseconds = 10000;
    void waitForMailUnderWay();

    Setup setup_;
    EventStore store_;
    platform::QtLocaleText locale_;
    platform::QtMessageBoxes messages_;
    platform::ProfileFile placement_;
    platform::EventService* service_ = nullptr;
    std::unique_ptr<Scheduler> scheduler_;

    QTimer* Timer1_;
    QTimer* clockTimer_;
    QToolBar* Toolbar1_;
    EventList* List1_;
    QLabel* statusPanel_;
    QLabel* clockPanel_;
    QSystemTrayIcon* Tray_;
    QMenu* rtclk_;
    // The window manager may close the splash early: it then deletes itself.
    QPointer<class Form3> splash_;
    QSize outerSize_;
    QMargins lastFrame_;
    // Where the window was last seen normal (neither maximized nor minimized), client area.
    QRect normalPlace_;
    bool normalPlacePending_ = false;
    // The normal place being given back, while the window manager may still move the window.
    QRect givingBack_;
    static constexpr int kGiveBackMs = 1500;
    bool sizedOnScreen_ = false;
    bool closing_ = false;
};

} // namespace kalvor
