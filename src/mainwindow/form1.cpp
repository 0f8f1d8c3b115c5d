#include "form1.h"

#include "eventlist.h"
#include "keycode.h"

#include "dialogs/form3.h"
#include "editor/form2.h"
#include "engine/clock.h"
#include "engine/displaytext.h"
#include "engine/eventjson.h"
#include "engine/fileerror.h"
#include "engine/recordtext.h"
#include "platform/appicons.h"
#include "platform/eventservice.h"
#include "platform/screenplacement.h"
#include "platform/twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include <cstdio>

#include <algorithm>

namespace kalvor {

namespace {

using platform::toPixels;
using platform::toTwips;

constexpr int kMinWidth = 5820;  // twips
constexpr int kMinHeight = 3750; // twips

struct ToolbarButton {
    const char* key;
    const char* caption;
    const char* tip;
    const char* icon;
};
constexpr ToolbarButton kButtons[] = {
    {"add", "Add", "Add Event", "list-add"},
    {"edit", "Edit", "Edit Event", "document-edit"},
    {"remove", "Remove ", "Remove Event", "list-remove"},
    {"about", "aBout", "About Kalvor", "help-about"},
    {"minimize", "Minimize", "Minimize Kalvor", "window-minimize"},
    {"exit", "eXit", "Exit Kalvor", "application-exit"},
};

QSize frameExtent(const QMargins& frame) {
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

std::int16_t toInt16(double twips) {
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(twips), -32768.0, 32767.0));
}

} // namespace

const QString& Form1::closeQuestion() {
    static const QString text = QStringLiteral("Are you sure you want to close Kalvor?\n"
                                               "\n"
                                               " If you wish to have the events remain active\n"
                                               "   you should minimize the Kalvor!");
    return text;
}

Form1::Form1(Setup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), store_(setup_.dataFolder), locale_(setup_.locale), messages_(this),
      placement_(setup_.placementFile) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(platform::programIcon());

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    Timer1_->setInterval(60000);
    connect(Timer1_, &QTimer::timeout, this, [this] { scheduler_->tick(); });

    Tray_ = new QSystemTrayIcon(platform::programIcon(), this);
    Tray_->setObjectName(QStringLiteral("Tray"));
    connect(Tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        trayMouse(reason == QSystemTrayIcon::Trigger ? 1 : reason == QSystemTrayIcon::Context ? 2 : 0);
    });

    buildToolbar();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    List1_ = new EventList(
        store_,
        [this](EventId id) {
            return QStringList{QString::fromStdString(fieldText(store_.record(id).desc)),
                               QString::fromStdString(displayText(store_.when(id), locale_))};
        },
        central);
    List1_->onCommandKey = [this](int code) { listKeyDown(code); };
    List1_->setAccessibleName(QStringLiteral("Events"));
    connect(List1_, &QTreeWidget::itemDoubleClicked, this, [this] { listKeyDown(KeyCode::Enter); });
    // A header click makes that column the sort key, ascending, and the list stays sorted by it:
    // added and changed events take their sorted place.
    List1_->header()->setSectionsClickable(true);
    connect(List1_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        List1_->sortByColumn(column, Qt::AscendingOrder);
        List1_->setSortingEnabled(true);
    });
    List1_->header()->resizeSection(0, toPixels(3200));
    // Wide enough for a date and time in this locale, and never narrower than the design's.
    const QString sample = QString::fromStdString(displayText(*civilToOle({{2028, 12, 28}, 22, 58, 0}), locale_));
    List1_->header()->resizeSection(1, std::max(toPixels(1400), List1_->fontMetrics().horizontalAdvance(sample) + 16));

    statusBar()->setObjectName(QStringLiteral("stat"));
    statusBar()->setSizeGripEnabled(true);
    statusPanel_ = new QLabel(QString::fromLatin1(Scheduler::kStartupStatusText));
    statusPanel_->setObjectName(QStringLiteral("statPanel1"));
    clockPanel_ = new QLabel;
    clockPanel_->setObjectName(QStringLiteral("statPanel2"));
    clockPanel_->setAlignment(Qt::AlignCenter);
    clockPanel_->setMinimumWidth(toPixels(900));
    statusBar()->addWidget(statusPanel_, 1);
    statusBar()->addPermanentWidget(clockPanel_);
    clockTimer_ = new QTimer(this);
    connect(clockTimer_, &QTimer::timeout, this, &Form1::updateClock);
    clockTimer_->start(1000);
    updateClock();

    rtclk_ = new QMenu(QStringLiteral("leftclk"), this);
    rtclk_->setObjectName(QStringLiteral("rtclk"));
    QAction* show = rtclk_->addAction(QStringLiteral("Show Window"), this, [this] { trayMouse(1); });
    show->setObjectName(QStringLiteral("rtclk1"));
    QAction* quit = rtclk_->addAction(QStringLiteral("Quit"), this, [this] { listKeyDown(KeyCode::X); });
    quit->setObjectName(QStringLiteral("rtclk2"));

    resize(toPixels(kMinWidth), toPixels(kMinHeight));

    store_.setObserver(this);
    scheduler_ =
        std::make_unique<Scheduler>(store_, *setup_.clock, *this, messages_, *setup_.programs, *setup_.mail, locale_);

    // Scripts reach the same store; their changes are followed like the user's.
    platform::EventService::Hooks hooks;
    hooks.changed = [this] {
        if (!closing_)
            scheduler_->nextmsg();
    };
    hooks.show = [this] { trayMouse(1); };
    service_ = new platform::EventService(store_, *setup_.clock, std::move(hooks), this);
    service_->setObjectName(QStringLiteral("EventService"));
}

Form1::~Form1() {
    store_.setObserver(nullptr);
}

void Form1::buildToolbar() {
    Toolbar1_ = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1_->setMovable(false);
    Toolbar1_->setFloatable(false);
    Toolbar1_->setIconSize(QSize(16, 16));
    Toolbar1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont captions = Toolbar1_->font();
    captions.setPointSizeF(8);
    Toolbar1_->setFont(captions);
    // Six captions must fit the least window width.
    Toolbar1_->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; }"
                                            "QToolBar::separator { width: 4px; }"
                                            "QToolButton { padding: 0px 1px; margin: 0px; }"));
    Toolbar1_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    for (const ToolbarButton& b : kButtons) {
        const QString key = QLatin1String(b.key);
        if (key == QLatin1String("about")) {
            auto* placeholder = new QWidget(Toolbar1_);
            placeholder->setFixedWidth(toPixels(500));
            Toolbar1_->addWidget(placeholder);
        } else {
            Toolbar1_->addSeparator();
        }
        QAction* action = Toolbar1_->addAction(platform::commandIcon(QLatin1String(b.icon)), QLatin1String(b.caption));
        action->setObjectName(key);
        action->setToolTip(QLatin1String(b.tip));
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        if (QWidget* button = Toolbar1_->widgetForAction(action)) {
            button->setMinimumWidth(toPixels(750));
            button->setFixedHeight(toPixels(540));
        }
    }
}

void Form1::load() {
    if (!setup_.startInTray)
        splash_ = Form3::presentSplash();
    fillList();
    if (setup_.serveScripts)
        publishService();
    loadPlacement();
    if (setup_.splashMilliseconds > 0 && !setup_.startInTray)
        QTimer::singleShot(setup_.splashMilliseconds, this, &Form1::finishStartup);
    else
        finishStartup();
}

void Form1::finishStartup() {
    if (splash_)
        splash_->close();
    scheduler_->nextmsg();
    if (setup_.startInTray)
        minimizeToTray();
    else
        showSized();
    emit loaded();
}

void Form1::showSized() {
    show();
    if (sizedOnScreen_)
        return;
    sizedOnScreen_ = true;
    // The stored size is the outer one; the frame is known once the window is on screen, and with
    // some window managers a moment later.
    applyOuterSize();
    QTimer::singleShot(300, this, &Form1::applyOuterSize);
}

void Form1::fillList() {
    try {
        store_.load();
    } catch (const FileError&) {
        // The first scan, right after the splash, reports the reason and retries.
        return;
    }
    store_.publishChanges();
}

void Form1::loadPlacement() {
    loadedPlacement_ = WindowPlacement::load(placement_);
    const WindowPlacement& stored = loadedPlacement_;
    // Applied as stored (the placement keeps them well inside what the window system accepts).
    const QSize storedSize(toPixels(static_cast<int>(stored.width)), toPixels(static_cast<int>(stored.height)));
    const QPoint topLeft(toPixels(static_cast<int>(stored.left)), toPixels(static_cast<int>(stored.top)));
    // Wholly on a screen: a size stored on a larger screen (or at another scale) shrinks to it.
    const QRect fitted =
        platform::onScreen(QRect(topLeft, storedSize.expandedTo(QSize(toPixels(kMinWidth), toPixels(kMinHeight)))));
    outerSize_ = storedSize.boundedTo(fitted.size());
    move(fitted.topLeft());
    applyOuterSize();
    subleft = toInt16(stored.subLeft);
    subtop = toInt16(stored.subTop);
}

void Form1::applyOuterSize() {
    const QSize frame = frameExtent(windowFrame());
    setMinimumSize(QSize(toPixels(kMinWidth), toPixels(kMinHeight)) - frame);
    resize(outerSize_ - frame);
}

// The window manager's frame around the window. A hidden window has none, and one just shown may
// not have it yet: the last frame seen stands in, so that sizes taken or set meanwhile stay outer
// sizes (a window hidden into the tray would otherwise grow by its frame, or be stored smaller).
QMargins Form1::windowFrame() {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins seen(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    if (isVisible() && !seen.isNull())
        lastFrame_ = seen;
    return lastFrame_;
}

void Form1::savePlacement() {
    const QRect outer = geometry().marginsAdded(windowFrame());
    WindowPlacement placement = loadedPlacement_;
    // Where the platform cannot tell a window's place, the stored one stays.
    if (platform::windowPositionsKnown()) {
        placement.left = toTwips(outer.x());
        placement.top = toTwips(outer.y());
    }
    placement.height = toTwips(outer.height());
    placement.width = toTwips(outer.width());
    placement.subLeft = subleft;
    placement.subTop = subtop;
    placement.save(placement_);
}

void Form1::listKeyDown(int keyCode) {
    switch (keyCode) {
    case KeyCode::Escape:
    case KeyCode::M:
        minimizeToTray();
        break;
    case KeyCode::Enter:
    case KeyCode::E:
        editEvent();
        break;
    case KeyCode::Delete:
    case KeyCode::R:
        removeEvent();
        break;
    case KeyCode::Insert:
    case KeyCode::A:
        addEvent();
        break;
    case KeyCode::X:
        queryUnload(ProgramClose);
        break;
    case KeyCode::B:
        Form3::presentAbout(this);
        break;
    default:
        break;
    }
}

void Form1::toolbarClick(const QString& buttonKey) {
    static const std::pair<const char*, int> codes[] = {{"exit", KeyCode::X},          {"add", KeyCode::Insert},
                                                        {"edit", KeyCode::Enter},      {"remove", KeyCode::Delete},
                                                        {"minimize", KeyCode::Escape}, {"about", KeyCode::B}};
    for (const auto& [key, code] : codes) {
        if (buttonKey == QLatin1String(key)) {
            listKeyDown(code);
            return;
        }
    }
}

void Form1::addEvent() {
    setStatusText("Add Event");
    runEditor(true, std::nullopt, std::nullopt);
    if (!closing_) // the program may have been ended while the editor was open
        scheduler_->nextmsg();
}

void Form1::editEvent() {
    setStatusText("Edit Event");
    const std::optional<EventId> id = List1_->selectedEvent();
    if (!id || !store_.contains(*id))
        return;
    runEditor(false, store_.record(*id), id);
    if (!closing_)
        scheduler_->nextmsg();
}

void Form1::runEditor(bool adding, const std::optional<eventrec>& record, std::optional<EventId> id) {
    Form2 editor(*this, this);
    editor.reset(adding);
    if (record && id)
        editor.fill(*record, *id);
    editor.placeAt(QPoint(subleft, subtop));
    editor.exec();
}

void Form1::setEditorPosition(QPoint twips) {
    subleft = static_cast<std::int16_t>(std::clamp(twips.x(), -32768, 32767));
    subtop = static_cast<std::int16_t>(std::clamp(twips.y(), -32768, 32767));
}

void Form1::removeEvent() {
    const std::optional<EventId> id = List1_->selectedEvent();
    if (!id || !store_.contains(*id))
        return;
    try {
        store_.remove(*id);
    } catch (const FileError& e) {
        showFileError(e);
        return;
    }
    // Nothing stays selected, so that a second press (a bouncing key) removes nothing more.
    List1_->setCurrentItem(nullptr);
    List1_->clearSelection();
    scheduler_->nextmsg();
}

void Form1::minimizeToTray() {
    if (!setup_.trayAvailable()) {
        // Without a notification area a hidden window could not be brought back.
        showMinimized();
        return;
    }
    Tray_->setVisible(true);
    hide();
}

void Form1::trayMouse(int button) {
    if (button == 1) {
        if (isHidden() && (windowState() & Qt::WindowMinimized)) {
            // Hidden from the minimize box: it comes back normal, where it last was normal.
            setWindowState(Qt::WindowNoState);
            if (normalPlace_.isValid())
                giveBackNormalPlace(normalPlace_);
        }
        showSized();
        raise();
        activateWindow();
        Tray_->setVisible(false);
    } else if (button == 2) {
        rtclk_->popup(QCursor::pos());
    }
}

bool Form1::queryUnload(int closeMode) {
    if (closing_)
        return true;
    if (closeMode == UserClose || closeMode == ProgramClose) {
        const int style = MessageStyle::YesNo | MessageStyle::Question | MessageStyle::DefaultButton2; // 292
        if (platform::MessageDialog::show(this, closeQuestion(), QLatin1String(kCloseTitle), style) !=
            MessageAnswer::Yes)
            return false;
    }
    closing_ = true;
    // A firing whose message box the ending closed must not go on to the next events.
    scheduler_->requestStop();
    Timer1_->stop();
    savePlacement();
    Tray_->hide();
    waitForMailUnderWay();
    setup_.quit();
    return true;
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    noteNormalPlace();
    const QSize frame = frameExtent(windowFrame());
    const int width = toTwips(this->width() + frame.width());
    const int height = toTwips(this->height() + frame.height());
    const QPoint listPlace = QPoint(toPixels(105), toPixels(630)) - centralWidget()->pos();
    List1_->setGeometry(listPlace.x(), std::max(0, listPlace.y()), toPixels(width - 320), toPixels(height - 1500));
    setMinimumSize(toPixels(kMinWidth) - frame.width(), toPixels(kMinHeight) - frame.height());
    if (height < kMinHeight || width < kMinWidth)
        resize(toPixels(std::max(width, kMinWidth)) - frame.width(),
               toPixels(std::max(height, kMinHeight)) - frame.height());
    QHeaderView* header = List1_->header();
    header->resizeSection(0, toPixels(width - 2580));
    if (header->sectionSize(1) < toPixels(1400))
        header->resizeSection(1, toPixels(1400));
}

void Form1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    noteNormalPlace();
}

void Form1::noteNormalPlace() {
    // Taken once the window system's events at hand are handled: a window manager that maximizes
    // may report the new size before the new state, and that size is no normal place.
    if (normalPlacePending_)
        return;
    normalPlacePending_ = true;
    QTimer::singleShot(0, this, [this] {
        normalPlacePending_ = false;
        if (!isVisible() || windowState() != Qt::WindowNoState)
            return;
        if (givingBack_.isValid() && geometry() != givingBack_) {
            // The window manager placed the window after it was given its normal place back.
            setGeometry(givingBack_);
            return;
        }
        normalPlace_ = geometry();
    });
}

void Form1::giveBackNormalPlace(const QRect& normal) {
    // Held for a moment: the window manager may map or restore the window at the size it last
    // had (maximized) after Kalvor set the place, and each such move is undone until it settles.
    givingBack_ = normal;
    setGeometry(normal);
    QTimer::singleShot(kGiveBackMs, this, [this, normal] {
        if (givingBack_ == normal)
            givingBack_ = QRect();
    });
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
        windowState() == Qt::WindowNoState && normalPlace_.isValid()) {
        // Some window managers (icewm) forget the normal place of a maximized window that was
        // hidden, and restore it at its maximized size: the normal place from before maximizing is
        // given back. Taken now, before the restoring moves are noted as normal ones.
        const QRect normal = normalPlace_;
        QTimer::singleShot(0, this, [this, normal] {
            if (windowState() == Qt::WindowNoState)
                giveBackNormalPlace(normal);
        });
    }
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && setup_.trayAvailable()) {
        // The window is never left minimized: it goes back to normal and into the tray.
        QTimer::singleShot(0, this, [this] {
            if (!(windowState() & Qt::WindowMinimized))
                return;
            // Into the tray; the window is made normal (not maximized) when it comes back. Made normal
            // before hiding it races the window manager's iconifying, and made normal while hidden
            // Qt maps it again: either way an empty frame may stay on screen.
            listKeyDown(KeyCode::Escape);
        });
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    if (queryUnload(UserClose))
        event->accept();
    else
        event->ignore();
}

void Form1::showFileError(const FileError& error) {
    platform::MessageDialog::showFileError(this, QStringLiteral("The event file could not be read or written."),
                                           error.what());
}

void Form1::updateClock() {
    const CivilDateTime now = secondsToCivil(setup_.clock->now());
    clockPanel_->setText(locale_.timeText(now.hour, now.minute));
}

std::string Form1::statusText() const {
    return statusPanel_->text().toStdString();
}

void Form1::setStatusText(const std::string& text) {
    statusPanel_->setText(QString::fromStdString(text));
}

void Form1::setTrayTip(const std::string& text) {
    Tray_->setToolTip(QString::fromStdString(text));
}

void Form1::setTimerEnabled(bool enabled) {
    if (enabled)
        Timer1_->start();
    else
        Timer1_->stop();
}

void Form1::setTimerInterval(int milliseconds) {
    if (Timer1_->interval() != milliseconds)
        Timer1_->setInterval(milliseconds);
}

void Form1::eventsChanged(const EventStore::Changes& changes) {
    List1_->follow(changes);
    if (service_)
        service_->announceChanges();
}

void Form1::eventFiring(const std::string& description, int action) {
    if (service_)
        service_->announceFiring(QString::fromStdString(description), QString::fromStdString(actionName(action)));
}

void Form1::publishService() {
    QString why;
    // Kalvor runs on without the bus; scripts are then told that it cannot be reached.
    if (!service_->publish(&why))
        std::fprintf(stderr, "kalvor: scripts cannot reach this Kalvor on the session bus: %s\n", qPrintable(why));
}

// A mail on its way is given a while to finish, so that it is moved on and stored rather than left
// for the next start to report as possibly sent.
void Form1::waitForMailUnderWay() {
    if (!scheduler_->mailUnderWay())
        return;
    hide();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!scheduler_->mailUnderWay())
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(kEndingGraceMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kalvor
