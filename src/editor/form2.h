#pragma once

#include "engine/eventrec.h"
#include "engine/eventstore.h"

#include "platform/nocanceldialog.h"
#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kalvor {

class EditorHost;

// The event editor: one event's description, next occurrence, repeat rule, excluded weekdays and
// action (a page of its tabs each: mail, display, run). Its caption says whether OK adds a new
// event or stores the edited one.
class Form2 : public platform::NoCancelDialog {
    Q_OBJECT
public:
    static constexpr const char* kAddCaption = "Add Event";
    static constexpr const char* kEditCaption = "Edit Event";
    static constexpr const char* kRemovedWhileEditedTitle = "Edit Event";
    static constexpr const char* kRemovedWhileEditedText =
        "The event you are editing has come due and was removed meanwhile.\n\nAdd it again as a new event?";

    explicit Form2(EditorHost& host, QWidget* parent = nullptr);

    // Empties every field for a new opening; the add mode shows the "Display Message" page.
    void reset(bool adding);
    // Fills the fields from a stored event, to be written back to that event.
    void fill(const eventrec& record, EventId id);
    // Places the dialog at the editor's position (twips). OK and Cancel give back this position,
    // moved by as much as the user moved the dialog: a window manager's frame never makes it creep.
    void placeAt(QPoint twips);
    // Moves reported this soon after showing are the window manager's, not the user's.
    static inline int settleMilliseconds = 500;

    // The date and time boxes as one date-time; 0 (after a message where they cannot be read).
    double mydate();
    QString mytime2(double tme) const;
    // The excluded-days mask of the seven weekday boxes.
    int mydays() const;
    // The recipients joined by ";".
    QString mytos() const;
    // Checks every recipient with the mail system: 0 when all resolve, 1 after a message.
    int ckaddress();

    // The control last right-clicked, for "What's This?".
    QWidget* thiscontrol = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Right-clicking a control without help of its own (OK, Cancel, Browse, the tab bar) does
    // nothing: the dialog's own topic is not offered there.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    void buildSharedFields();
    void pageCaption(int page, const char* name, const char* text, QRect twips, int topic);
    void buildMessageFields(int page);
    void buildRepeatCaption(int page);
    void buildMailPage();
    void buildDisplayPage();
    void buildRunPage();
    void setHelp(QWidget* widget, int topic, bool rightClickMenu);
    void applyRepeatUnitRule();
    void showPage(int page);
    // OK: the event the fields describe, stored; a failed check or store keeps the editor open.
    void save();
    // The event the fields describe, or nothing after a message saying what is wrong.
    std::optional<eventrec> recordFromFields();
    // Stores the event over the edited one or as a new one, and closes the editor.
    void storeRecord(eventrec record);
    void cancel();
    void browse(bool forProgram);
    void addressBook();
    bool refuse(const QString& text);
    void keepPosition();
    void removeSelectedRecipient();
    void nameForScreenReaders();
    // F1: the topic of the control that has the focus (or of the dialog).
    void showFocusedTopic();

    EditorHost& host_;
    // The event being edited; nothing when adding.
    std::optional<EventId> editing_;
    // The stored time and the texts it was shown as: unchanged texts keep the stored value to the
    // bit (its seconds, too).
    struct ShownWhen {
        double when;
        QString date, time;
    };
    std::optional<ShownWhen> shownWhen_;
    // Where placeAt() put the dialog, and its place as reported once the window manager framed it.
    std::optional<QPoint> placedTwips_;
    QPoint shownPos_;
    QElapsedTimer sinceShown_;

    QTabWidget* mytab_;
    QLineEdit* mydesc_;
    QLineEdit* occ_;
    QComboBox* rep_;
    QGroupBox* Frame1_;
    QLineEdit* tme_;
    QLineEdit* dte_;
    QGroupBox* Frame2_;
    std::array<QCheckBox*, 7> cday_{};
    QCheckBox* miss_;
    std::array<QPlainTextEdit*, 2> txt_{};
    QPushButton* Command1_;
    QLineEdit* who_;
    QListWidget* List1_;
    QLineEdit* cmd_;
    QLineEdit* start_;
    QComboBox* styl_;
    QMenu* myclick_;
    std::array<QList<QWidget*>, 3> pageControls_;
};

} // namespace kalvor
