/*
 * Edits one scheduled event in a fixed-size dialog whose controls are placed in twips and are all
 * children of the dialog itself; each tab only decides which page's controls showPage() makes
 * visible. Before opening, reset() or fill() loads the fields. On OK the path is save(), then
 * recordFromFields() (checks plus composeEvent() and a recipient check), then storeRecord(), which
 * replaces or adds the event in the host's EventStore. shownWhen_ holds the stored date-time with
 * the texts it was shown as, so that unchanged boxes keep the stored value exactly. placeAt(),
 * event() and keepPosition() share placedTwips_, shownPos_ and sinceShown_ to tell the window
 * manager's moves from the user's, and event filters route Enter, Delete, the repeat-unit keys and
 * right-click help.
 */
#include "form2.h"

#include "contexthelp.h"
#include "editorhost.h"

#include "dialogs/form4.h"
#include "engine/clock.h"
#include "engine/displaytext.h"
#include "engine/eventdraft.h"
#include "engine/eventstore.h"
#include "engine/fileerror.h"
#include "engine/mailsystem.h"
#include "engine/messageboxes.h"
#include "engine/numbertext.h"
#include "engine/recipients.h"
#include "engine/recordtext.h"
#include "engine/recurrence.h"
#include "platform/appicons.h"
#include "platform/messagedialog.h"
#include "platform/qtlocaletext.h"
#include "platform/screenplacement.h"
#include "platform/twips.h"
#include "platform/widgetplacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWhatsThis>

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

using platform::fitText;
using platform::place;
using platform::toPixels;
using platform::toTwips;

// The one message style for every refusal, used by refuse() and by mydate()'s date message.
constexpr int kErrorStyle = MessageStyle::OkOnly | MessageStyle::Exclamation; // 48
// The index in this list is the repeat unit stored in the record: fill() clamps a unit code to
// 0..6, the seven entries, and reset() selects index 1, "Minute(s)".
const char* const kUnits[] = {"Once", "Minute(s)", "Hour(s)", "Day(s)", "Week(s)", "Month(s)", "Year(s)"};
// Index i is both the weekday checkbox cday(i) and bit i of the mask built by mydays(), so Sunday
// is bit 0.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Left edges of the weekday boxes inside Frame2_, in twips, 735 apart.
constexpr int kDayLeft[] = {105, 840, 1575, 2310, 3045, 3780, 4515};
// The index is the style digit: fill() caps a stored digit at 2, and recordFromFields() turns the
// typed text back into an index with findText().
const char* const kStyles[] = {"Normal", "Minimized", "Maximized"};

// Creates a caption on the given parent at twip coordinates, then lets fitText() adjust it to its
// text.
QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
    return fitText(place(new QLabel(QLatin1String(text), parent), name, left, top, width, height));
}

// One-line record field shown as text, without the record's line-break conversion that
// shownLines() applies.
QString shownText(std::span<const char> field) {
    return QString::fromStdString(fieldText(field));
}

// Multi-line texts keep the record's CR LF line breaks.
QString shownLines(std::span<const char> field) {
    return QString::fromStdString(withLineFeeds(fieldText(field)));
}

} // namespace

// ----------------------------------------------------------------------------------------------------
// Layout: the controls, their names and their help.

Form2::Form2(EditorHost& host, QWidget* parent) : NoCancelDialog(parent), host_(host) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Add Message"));
    setWindowIcon(platform::programIcon());
    // The context help button in the title bar is the way into What's This mode where the window
    // manager shows one; build() adds the Shift+F1 and F1 shortcuts for when it does not.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    // Twips turned into pixels, so the dialog's size follows the same unit as the layout.
    setFixedSize(toPixels(7380), toPixels(4980));
    // The small font is set before build(), so the fitText() calls and the date width measured in
    // buildSharedFields() use the font the controls will show.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    build();
    // Must follow build(): every pointer it names is created there.
    nameForScreenReaders();
}

// Every box and list by the caption beside it, so that a screen reader tells them apart (the
// three pages' boxes of the same kind share one caption, but only one page shows at a time).
void Form2::nameForScreenReaders() {
    const std::pair<QWidget*, const char*> names[] = {
        {mydesc_, "Description"},
        {txt_[0], "Message Text"},
        {txt_[1], "Message Text"},
        {occ_, "Repeat Every"},
        {rep_, "Repeat unit"},
        {tme_, "Time"},
        {dte_, "Date"},
        {who_, "Recipient to add"},
        {List1_, "To"},
        {cmd_, "Command line to run"},
        {start_, "Starting directory"},
        {styl_, "Run style"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QLatin1String(name));
}

void Form2::build() {
    // The tab pages stay empty widgets; the controls are laid over them on the dialog, and the tab
    // index is the event's action.
    mytab_ = place(new QTabWidget(this), "mytab", 0, 0, 7365, 4530);
    for (const char* caption : {"Mail Message", "Display Message", "Run Program"})
        mytab_->addTab(new QWidget, QLatin1String(caption));
    // A tab change shows that page's controls and hides the other two pages' controls.
    connect(mytab_, &QTabWidget::currentChanged, this, &Form2::showPage);

    // The popup that eventFilter() opens on a right-click over a control marked for help.
    myclick_ = new QMenu(this);
    myclick_->setObjectName(QStringLiteral("myclick"));
    QAction* what = myclick_->addAction(QStringLiteral("What's This?"), this, [this] {
        // thiscontrol stays null until the first right-click on a marked control, so the menu
        // shows nothing before that.
        if (thiscontrol)
            QWhatsThis::showText(thiscontrol->mapToGlobal(thiscontrol->rect().center()), thiscontrol->whatsThis(),
                                 thiscontrol);
    });
    what->setObjectName(QStringLiteral("what"));
    // Context help within reach where the window manager shows no help button: Shift+F1 enters
    // What's This mode, F1 shows the topic of the focused control.
    QAction* whatsThisMode = QWhatsThis::createAction(this);
    whatsThisMode->setShortcut(Qt::SHIFT | Qt::Key_F1);
    addAction(whatsThisMode);
    auto* focusedTopic = new QAction(this);
    focusedTopic->setShortcut(Qt::Key_F1);
    connect(focusedTopic, &QAction::triggered, this, &Form2::showFocusedTopic);
    addAction(focusedTopic);
    // The dialog's own topic, which showFocusedTopic() falls back to when no focused control or
    // parent has one.
    setWhatsThis(helpText(10));

    // The page controls lie over the tab control at the dialog's own coordinates and show with
    // their page; the shared fields lie over them all.
    buildMailPage();
    buildDisplayPage();
    buildRunPage();
    buildSharedFields();

    auto* ok = place(new QPushButton(QStringLiteral("OK"), this), "Command2", 4830, 4620, 1065, 330);
    auto* cancel = place(new QPushButton(QStringLiteral("Cancel"), this), "Command3", 6195, 4620, 1065, 330);
    // Neither button is a default button, so Enter in a field does not press OK; in who_ the Enter
    // key adds a recipient instead.
    for (QPushButton* button : {ok, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(ok, &QPushButton::clicked, this, &Form2::save);
    connect(cancel, &QPushButton::clicked, this, &Form2::cancel);

    // The Browse buttons are found by the object names given to them in buildRunPage(), so those
    // names and these lookups must stay alike.
    QWidget* order[] = {mydesc_,
                        cmd_,
                        findChild<QPushButton*>(QStringLiteral("Command4")),
                        start_,
                        findChild<QPushButton*>(QStringLiteral("Command5")),
                        styl_,
                        txt_[0],
                        Command1_,
                        txt_[1],
                        who_,
                        List1_,
                        tme_,
                        dte_,
                        occ_,
                        rep_};
    // Chains each control to the next, pair by pair: order[0] to order[1], order[1] to order[2],
    // and so on.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The chain goes on through the seven weekday boxes, OK, Cancel and the tab bar, and ends at
    // "Run If Missed".
    setTabOrder(rep_, cday_[0]);
    for (std::size_t i = 1; i < cday_.size(); ++i)
        setTabOrder(cday_[i - 1], cday_[i]);
    setTabOrder(cday_[6], ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, mytab_);
    setTabOrder(mytab_, miss_);
}

void Form2::buildSharedFields() {
    mydesc_ = place(new QLineEdit(this), "mydesc", 105, 630, 4845, 285);
    // The description can be no longer than the record's description field.
    mydesc_->setMaxLength(static_cast<int>(eventrec::kDescSize));
    // No right-click menu here, so an edit box keeps its own context menu; its help comes only
    // through F1 or What's This mode.
    setHelp(mydesc_, 70, false);

    occ_ = place(new QLineEdit(this), "occ", 3990, 2730, 435, 330);
    rep_ = place(new QComboBox(this), "rep", 4515, 2730, 1065, 315);
    for (const char* unit : kUnits)
        rep_->addItem(QLatin1String(unit));
    fitText(rep_);
    // Key presses on the unit list go to eventFilter(), which lets platform::editsPickList decide
    // whether a key is consumed.
    rep_->installEventFilter(this);
    // A change of unit enables or greys out the count box.
    connect(rep_, &QComboBox::currentIndexChanged, this, &Form2::applyRepeatUnitRule);
    setHelp(occ_, 100, false);
    setHelp(rep_, 100, false);

    Frame1_ = place(new QGroupBox(QStringLiteral("Next Occurence"), this), "Frame1", 2100, 2415, 1695, 1065);
    setHelp(Frame1_, 90, true);
    QLabel* timeLabel = label(Frame1_, "Label3", "Time:", 105, 210, 435, 225);
    tme_ = place(new QLineEdit(Frame1_), "tme", 525, 210, 960, 285);
    QLabel* dateLabel = label(Frame1_, "Label5", "Date:", 105, 630, 435, 225);
    dte_ = place(new QLineEdit(Frame1_), "dte", 525, 630, 960, 285);
    // Where the font makes a caption wider than its place, its box moves right rather than cover it.
    const int boxLeft = std::max({tme_->x(), timeLabel->geometry().right() + 2, dateLabel->geometry().right() + 2});
    tme_->move(boxLeft, tme_->y());
    dte_->move(boxLeft, dte_->y());
    // The date shows a four-digit year: the boxes and their frame widen to fit the widest date of
    // the locale, as far as the count box beside the frame allows.
    const int dateWidth = dte_->fontMetrics().horizontalAdvance(host_.localeText().editorDateText({2026, 12, 28})) +
                          dte_->fontMetrics().averageCharWidth() + 8;
    // The count box's left edge (3990 twips) less a 60-twip gap, taken in the frame's own
    // coordinates.
    const int frameRoom = toPixels(3990 - 60) - Frame1_->x();
    // At least the box's present width and at most what fits in the frame with 4 pixels to spare,
    // so the frame never reaches the count box.
    const int boxWidth = std::min(std::max(dte_->width(), dateWidth), frameRoom - boxLeft - 4);
    for (QLineEdit* box : {tme_, dte_})
        box->resize(boxWidth, box->height());
    // The frame only grows, to the right edge of the boxes plus 4 pixels.
    Frame1_->resize(std::max(Frame1_->width(), boxLeft + boxWidth + 4), Frame1_->height());
    for (QWidget* w : {static_cast<QWidget*>(timeLabel), static_cast<QWidget*>(dateLabel)})
        setHelp(w, 90, true);
    setHelp(tme_, 90, false);
    setHelp(dte_, 90, false);

    Frame2_ = place(new QGroupBox(QStringLiteral("Do not run on these days:"), this), "Frame2", 2100, 3675, 5160, 645);
    setHelp(Frame2_, 120, true);
    for (int i = 0; i < 7; ++i) {
        // Each box is named "cday(0)" to "cday(6)".
        const QByteArray name = "cday(" + QByteArray::number(i) + ")";
        cday_[static_cast<std::size_t>(i)] =
            fitText(place(new QCheckBox(QLatin1String(kDays[i]), Frame2_), name.constData(), kDayLeft[i], 315,
                          i == 6 ? 540 : 645, 225));
        setHelp(cday_[static_cast<std::size_t>(i)], 120, true);
    }

    miss_ = fitText(place(new QCheckBox(QStringLiteral("Run If Missed"), this), "miss", 4080, 3240, 1335, 255));
    setHelp(miss_, 110, true);
}

// A caption of one page, named after its page ("Label1(0)"), with its help topic.
void Form2::pageCaption(int page, const char* name, const char* text, QRect twips, int topic) {
    // For example page 2 with "Label1" gives "Label1(2)", so the same caption on each page keeps a
    // distinct object name.
    const std::string pageName = std::string(name) + "(" + std::to_string(page) + ")";
    QLabel* caption = label(this, pageName.c_str(), text, twips.x(), twips.y(), twips.width(), twips.height());
    // Being listed under its page is what lets showPage() hide the caption with the other pages.
    pageControls_[static_cast<std::size_t>(page)] << caption;
    setHelp(caption, topic, true);
}

// The description caption, and the message text with its caption, alike on the mail and display pages.
void Form2::buildMessageFields(int page) {
    pageCaption(page, "Label1", "Description:", QRect(105, 420, 960, 225), 70);
    pageCaption(page, "Label2", "Message Text:", QRect(105, 1050, 1380, 225), 80);
    // A reference into txt_, so creating the box below also stores it in the slot for this page.
    QPlainTextEdit*& text = txt_[static_cast<std::size_t>(page)];
    const std::string name = "txt(" + std::to_string(page) + ")";
    text = place(new QPlainTextEdit(this), name.c_str(), 105, 1260, 7155, 1065);
    // Tab moves the focus on instead of typing a tab character into the message.
    text->setTabChangesFocus(true);
    pageControls_[static_cast<std::size_t>(page)] << text;
    setHelp(text, 80, false);
}

void Form2::buildRepeatCaption(int page) {
    pageCaption(page, "Label4", "Repeat Every:", QRect(3990, 2520, 1065, 225), 100);
}

void Form2::buildMailPage() {
    buildMessageFields(0);
    Command1_ = place(new QPushButton(QStringLiteral("To:"), this), "Command1", 105, 2415, 435, 330);
    Command1_->setAutoDefault(false);
    // The "To:" button opens the address book instead of adding the typed name.
    connect(Command1_, &QPushButton::clicked, this, &Form2::addressBook);
    who_ = place(new QLineEdit(this), "who", 630, 2415, 1380, 330);
    // Enter in this box adds its text to the recipient list; see eventFilter().
    who_->installEventFilter(this);
    List1_ = place(new QListWidget(this), "List1", 105, 2835, 1905, 1620);
    // The Delete key on the list removes the selected recipient; see eventFilter().
    List1_->installEventFilter(this);
    connect(List1_, &QListWidget::itemDoubleClicked, this, &Form2::removeSelectedRecipient);
    pageControls_[0] << Command1_ << who_ << List1_;
    setHelp(Command1_, 140, true);
    setHelp(who_, 140, false);
    setHelp(List1_, 160, true);
    buildRepeatCaption(0);
}

void Form2::buildDisplayPage() {
    // The display page has only the message fields and the repeat caption; the recipient controls
    // belong to the mail page alone.
    buildMessageFields(1);
    buildRepeatCaption(1);
}

void Form2::buildRunPage() {
    // The run page has a description caption but no message text; the description box itself is
    // the shared mydesc_.
    pageCaption(2, "Label1", "Description:", QRect(105, 420, 960, 225), 70);
    QLabel* label9 = label(this, "Label9", "Command line to run:", 105, 1050, 1590, 225);
    cmd_ = place(new QLineEdit(this), "cmd", 105, 1260, 4845, 285);
    auto* browseProgram = place(new QPushButton(QStringLiteral("Browse"), this), "Command4", 5040, 1260, 750, 330);
    QLabel* label10 = label(this, "Label10", "Starting directory:", 105, 1680, 1275, 225);
    start_ = place(new QLineEdit(this), "start", 105, 1890, 4845, 285);
    auto* browseDirectory = place(new QPushButton(QStringLiteral("Browse"), this), "Command5", 5040, 1890, 750, 330);
    QLabel* label11 = label(this, "Label11", "Run style:", 105, 2310, 855, 225);
    styl_ = place(new QComboBox(this), "styl", 105, 2520, 1380, 315);
    // Editable, so a style can be typed, but NoInsert keeps typed text out of the list;
    // recordFromFields() maps the text back to an index.
    styl_->setEditable(true);
    styl_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* style : kStyles)
        styl_->addItem(QLatin1String(style));
    for (QPushButton* button : {browseProgram, browseDirectory})
        button->setAutoDefault(false);
    // The same dialog serves both Browse buttons; the flag picks the target box and the caption.
    connect(browseProgram, &QPushButton::clicked, this, [this] { browse(true); });
    connect(browseDirectory, &QPushButton::clicked, this, [this] { browse(false); });
    pageControls_[2] << label9 << cmd_ << browseProgram << label10 << start_ << browseDirectory << label11 << styl_;
    setHelp(label9, 170, true);
    setHelp(cmd_, 170, false);
    setHelp(label10, 180, true);
    setHelp(start_, 180, false);
    setHelp(label11, 190, true);
    setHelp(styl_, 190, false);
    buildRepeatCaption(2);
}

// Sets the What's This text; with rightClickMenu the widget is marked and filtered, so a
// right-click offers "What's This?".
void Form2::setHelp(QWidget* widget, int topic, bool rightClickMenu) {
    widget->setWhatsThis(helpText(topic));
    if (rightClickMenu) {
        widget->setProperty("rightClickHelp", true);
        widget->installEventFilter(this);
        // A list widget receives its mouse events, right-clicks included, on its viewport, so the
        // viewport is filtered too and mapped back to the list in eventFilter().
        if (auto* list = qobject_cast<QListWidget*>(widget))
            list->viewport()->installEventFilter(this);
    }
}

// Only the controls of the given page show; an index outside 0..2 hides every page's controls.
void Form2::showPage(int page) {
    for (std::size_t p = 0; p < pageControls_.size(); ++p)
        for (QWidget* w : pageControls_[p])
            w->setVisible(static_cast<int>(p) == page);
}

// ----------------------------------------------------------------------------------------------------
// Field rules: filling the fields from an event and reading them back.

void Form2::reset(bool adding) {
    // setCurrentIndex() emits no change when the index is already current, so showPage() is called
    // directly on the next line.
    mytab_->setCurrentIndex(adding ? 1 : 0);
    showPage(mytab_->currentIndex());
    for (QLineEdit* box : {mydesc_, who_, cmd_, start_})
        box->clear();
    txt_[0]->clear();
    txt_[1]->clear();
    List1_->clear();
    // A new event starts at the clock's present time.
    const CivilDateTime now = secondsToCivil(host_.clock().now());
    const platform::QtLocaleText& locale = host_.localeText();
    tme_->setText(locale.timeText(now.hour, now.minute));
    dte_->setText(locale.editorDateText(now.date));
    // With nothing recorded, mydate() and storeRecord() read the boxes instead of a stored value.
    shownWhen_.reset();
    occ_->setText(QStringLiteral("1"));
    rep_->setCurrentIndex(1);
    styl_->setCurrentIndex(0);
    miss_->setChecked(false);
    for (QCheckBox* day : cday_)
        day->setChecked(false);
    // Called directly, because setting the unit emits nothing when index 1 was already selected.
    applyRepeatUnitRule();
    // storeRecord() tells adding from editing by this caption.
    setWindowTitle(QLatin1String(adding ? kAddCaption : kEditCaption));
    editing_.reset();
}

void Form2::fill(const eventrec& record, EventId id) {
    editing_ = id;
    // An action outside 0..2 is clamped to the nearest tab.
    mytab_->setCurrentIndex(std::clamp<int>(record.action, 0, 2));
    showPage(mytab_->currentIndex());
    mydesc_->setText(shownText(record.desc));
    // When the stored time cannot be converted, the date and time boxes keep the text they had.
    if (const auto when = oleToCivil(record.when)) {
        dte_->setText(host_.localeText().editorDateText(when->date));
        tme_->setText(host_.localeText().timeText(when->hour, when->minute));
        // Records the exact stored value with the texts it was shown as; mydate() and
        // storeRecord() compare the boxes against these texts.
        shownWhen_ = ShownWhen{record.when, dte_->text(), tme_->text()};
    }
    occ_->setText(QString::number(record.occ));
    rep_->setCurrentIndex(std::clamp(unitCode(record.rep), 0, 6));
    miss_->setChecked(runIfMissed(record.rep));
    for (int i = 0; i < 7; ++i)
        cday_[static_cast<std::size_t>(i)]->setChecked((record.days >> i) & 1U);
    switch (record.action) {
    case SendMail:
        txt_[0]->setPlainText(shownLines(record.txt));
        for (const std::string& name : splitRecipients(fieldText(record.extra)))
            List1_->addItem(QString::fromStdString(name));
        break;
    case RunProgram: {
        cmd_->setText(shownText(record.txt));
        // Reads the style digit and starting directory stored in the record's extra field.
        const ProgramSettings settings = readProgramSettings(record.extra, StyleDigitAt::TrimmedStart);
        styl_->setCurrentIndex(std::min(settings.styleDigit, static_cast<int>(std::size(kStyles)) - 1));
        start_->setText(QString::fromStdString(settings.directory));
        break;
    }
    default:
        txt_[1]->setPlainText(shownLines(record.txt));
        break;
    }
    applyRepeatUnitRule();
}

void Form2::applyRepeatUnitRule() {
    // Only the "Once" entry disables the count.
    const bool once = rep_->currentIndex() == Once;
    occ_->setEnabled(!once);
    QPalette palette = occ_->palette();
    // Grey background when disabled, the dialog's own background otherwise.
    palette.setColor(QPalette::Base, once ? QColor(192, 192, 192) : this->palette().color(QPalette::Base));
    // The style's grey text would all but vanish on that grey: the count stays readable.
    palette.setColor(QPalette::Disabled, QPalette::Text, this->palette().color(QPalette::Active, QPalette::Text));
    occ_->setPalette(palette);
}

// The stored value is returned unchanged while both boxes show the texts fill() put there, so
// seconds that the boxes cannot show are kept.
double Form2::mydate() {
    if (shownWhen_ && dte_->text() == shownWhen_->date && tme_->text() == shownWhen_->time)
        return shownWhen_->when;
    const platform::QtLocaleText& locale = host_.localeText();
    const auto date = locale.parseDate(dte_->text(), secondsToCivil(host_.clock().now()).date.year);
    const auto time = locale.parseTime(tme_->text());
    const auto when =
        date && time ? civilToOle({*date, time->hour, time->minute, time->second}) : std::optional<double>();
    // The zero point would read as "no date": it gets the message, never a silent stop.
    if (!when || *when == 0.0) {
        platform::MessageDialog::show(this, QStringLiteral("There is a problem with the date/time setting(s)!"),
                                      QStringLiteral("Error!"), kErrorStyle);
        // 0.0 is the failure value that recordFromFields() checks for; the message has already
        // been shown.
        return 0.0;
    }
    return *when;
}

QString Form2::mytime2(double tme) const {
    return QString::fromStdString(mytime(tme, host_.localeText()));
}

int Form2::mydays() const {
    // For example Sunday and Saturday checked give 1 + 64 = 65.
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        if (cday_[static_cast<std::size_t>(i)]->isChecked())
            mask += 1 << i;
    return mask;
}

QString Form2::mytos() const {
    QStringList names;
    for (int i = 0; i < List1_->count(); ++i)
        names << List1_->item(i)->text();
    // For example two entries "a" and "b" give "a;b"; an empty list gives an empty string.
    return names.join(QLatin1Char(';'));
}

// ----------------------------------------------------------------------------------------------------
// Recipients: checking them with the mail system and picking them from its address book.

int Form2::ckaddress() {
    MailSystem& mail = host_.mailSystem();
    // The wait cursor is restored on both paths before any message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try so the message can name the recipient that failed; a failure before
    // the loop leaves it empty.
    QString name;
    try {
        mail.signOn();
        mail.attachSession();
        mail.compose();
        for (int i = 0; i < List1_->count(); ++i) {
            name = List1_->item(i)->text();
            // Each list entry becomes mail recipient i and is resolved in turn; the first name
            // that fails to resolve throws.
            mail.setRecipient(i, name.toStdString());
            mail.resolveName(i);
        }
        QApplication::restoreOverrideCursor();
        mail.signOff();
        return 0;
    } catch (const MailError& e) {
        QApplication::restoreOverrideCursor();
        // A failing sign-off is ignored, so the message about the address still shows.
        try {
            mail.signOff();
        } catch (const MailError&) {
        }
        // The failed name is indented by addressIndent(), which is given the name's length.
        refuse(QStringLiteral("There is a problem with the following address:\n") +
               QString(addressIndent(static_cast<std::size_t>(name.size())), QLatin1Char(' ')) + name +
               QStringLiteral("\n\n") + QString::fromStdString(e.what()));
        return 1;
    }
}

void Form2::addressBook() {
    MailSystem& mail = host_.mailSystem();
    try {
        // The address book opens with the current list as its recipients; when it returns, the
        // list is replaced by whatever the mail system then holds.
        mail.compose();
        for (int i = 0; i < List1_->count(); ++i)
            mail.setRecipient(i, List1_->item(i)->text().toStdString());
        mail.showAddressBook();
        List1_->clear();
        for (int i = 0; i < mail.recipientCount(); ++i)
            List1_->addItem(QString::fromStdString(mail.recipientName(i)));
    } catch (const MailError&) {
        // A cancelled or failed address book leaves the list as it was.
    }
}

void Form2::removeSelectedRecipient() {
    QListWidgetItem* item = List1_->currentItem();
    // Removes something only when the current item is also selected.
    if (!item || !item->isSelected())
        return;
    // Deleting a list widget item takes it out of the list.
    delete item;
    // Nothing stays selected, so that a second press (a bouncing key) removes nothing more.
    List1_->setCurrentItem(nullptr);
    List1_->clearSelection();
}

// ----------------------------------------------------------------------------------------------------
// Saving: OK builds the event from the fields and stores it; Cancel closes.

void Form2::save() {
    if (const std::optional<eventrec> record = recordFromFields())
        storeRecord(*record);
}

std::optional<eventrec> Form2::recordFromFields() {
    EventDraft draft;
    // The tab index becomes the event's action.
    draft.action = mytab_->currentIndex();
    draft.description = mydesc_->text().toStdString();
    // A description of only blanks is refused, though the draft keeps the text as typed.
    if (mydesc_->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("You must have a description!"));
        return std::nullopt;
    }
    draft.when = mydate();
    // mydate() has already shown its message.
    if (draft.when == 0.0)
        return std::nullopt;
    // The seven-bit mask fits an unsigned char, at most 127.
    draft.days = static_cast<unsigned char>(mydays());
    draft.count = leadingNumber(occ_->text().toStdString());
    draft.unit = rep_->currentIndex();
    draft.runIfMissed = miss_->isChecked();
    switch (draft.action) {
    case SendMail:
        draft.text = txt_[0]->toPlainText().toStdString();
        draft.recipients = mytos().toStdString();
        break;
    case DisplayMessage:
        draft.text = txt_[1]->toPlainText().toStdString();
        break;
    default:
        draft.commandLine = cmd_->text().toStdString();
        // Typed text that names no style starts the program normally.
        draft.styleDigit = std::max(0, styl_->findText(styl_->currentText().trimmed(), Qt::MatchFixedString));
        draft.directory = start_->text().toStdString();
        break;
    }
    // composeEvent() gives either a record or the text of a refusal, which is shown as it is.
    const ComposedEvent composed = composeEvent(draft);
    if (!composed.record) {
        refuse(QString::fromStdString(composed.refusal));
        return std::nullopt;
    }
    // Names are looked up only once the list is known to be stored whole.
    if (draft.action == SendMail && ckaddress() != 0)
        return std::nullopt;
    return composed.record;
}

void Form2::storeRecord(eventrec record) {
    // The caption set in reset() decides: an edit keeps "Edit Event".
    const bool adding = windowTitle() == QLatin1String(kAddCaption);
    EventStore& store = host_.eventStore();
    try {
        // Replaces the event only when one is being edited and the store still holds it.
        if (!adding && editing_ && store.contains(*editing_)) {
            // Date and time as shown keep the stored time: if the event fired while it was edited,
            // the occurrence it moved on to, so that what was carried out is not carried out again.
            if (shownWhen_ && dte_->text() == shownWhen_->date && tme_->text() == shownWhen_->time)
                record.when = store.when(*editing_);
            store.replace(*editing_, record);
        } else {
            if (!adding) {
                // A firing removed the event under edit (a one-time event that came due): adding the
                // edit back is the user's choice, or the past occurrence would fire again at once.
                const int style = MessageStyle::YesNo | MessageStyle::Question | MessageStyle::DefaultButton2; // 292
                // Any answer but Yes closes the editor through cancel(), storing nothing.
                if (platform::MessageDialog::show(this, QLatin1String(kRemovedWhileEditedText),
                                                  QLatin1String(kRemovedWhileEditedTitle),
                                                  style) != MessageAnswer::Yes) {
                    cancel();
                    return;
                }
            }
            // The limit is checked only when adding; replacing does not grow the store.
            if (store.size() >= static_cast<std::size_t>(EventFile::kMaxRecords)) {
                refuse(QStringLiteral("You cannot have more than %1 events!").arg(EventFile::kMaxRecords));
                return;
            }
            // editing_ now names the stored event.
            editing_ = store.add(record);
        }
    } catch (const FileError& e) {
        platform::MessageDialog::showFileError(this, QStringLiteral("The event could not be stored."), e.what());
        return;
    }
    // The position is handed to the host before the dialog closes.
    keepPosition();
    accept();
}

// Always false after showing the message.
bool Form2::refuse(const QString& text) {
    platform::MessageDialog::show(this, text, QStringLiteral("Error!"), kErrorStyle);
    return false;
}

void Form2::cancel() {
    keepPosition();
    reject();
}

// ----------------------------------------------------------------------------------------------------
// Placement: where the editor opens, and where it was left.

void Form2::placeAt(QPoint twips) {
    // The given place in pixels, before any correction.
    const QPoint given(toPixels(twips.x()), toPixels(twips.y()));
    move(given);
    // keepOnScreen() may move the dialog to keep it reachable.
    platform::keepOnScreen(this);
    const QPoint reachable = pos();
    // Unmoved, the twips given are kept exactly, since a twips-to-pixels-to-twips round trip can
    // come back different; otherwise the reachable pixel place is turned back into twips.
    placedTwips_ = reachable == given ? twips : QPoint(toTwips(reachable.x()), toTwips(reachable.y()));
}

bool Form2::event(QEvent* event) {
    // The window manager frames and places the dialog just after it is shown, and may or may not
    // tell where: what Qt reports until then is the dialog's unmoved place.
    if (event->type() == QEvent::Show) {
        // Each showing records the place and restarts the settle timer.
        shownPos_ = pos();
        sinceShown_.start();
    } else if (event->type() == QEvent::Move && sinceShown_.isValid() && sinceShown_.elapsed() < settleMilliseconds) {
        shownPos_ = pos();
    }
    return NoCancelDialog::event(event);
}

void Form2::keepPosition() {
    // Without placeAt() there is no given place to keep, so the present one is saved.
    if (!placedTwips_) {
        host_.setEditorPosition(QPoint(toTwips(pos().x()), toTwips(pos().y())));
        return;
    }
    // Not moved by the user: the place it was given, as it was, so that the window manager's frame
    // never makes it creep. Moved: the place the user left it, as the frame now stands there (the
    // window manager may have put the frame beside the place asked when it first framed it).
    if (pos() == shownPos_) {
        host_.setEditorPosition(*placedTwips_);
        return;
    }
    host_.setEditorPosition(QPoint(toTwips(pos().x()), toTwips(pos().y())));
}

// ----------------------------------------------------------------------------------------------------
// Event filters: keys, right-click help and browsing.

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rep_ && event->type() == QEvent::KeyPress) {
        // The helper's answer decides whether the key is consumed or passes on to the list.
        return platform::editsPickList(*static_cast<QKeyEvent*>(event));
    }
    if (watched == who_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The typed text is added as it is, and the box is emptied for the next name.
            List1_->addItem(who_->text());
            who_->clear();
            return true;
        }
    }
    if (watched == List1_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelectedRecipient();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Right-clicks on the list arrive at its viewport, which carries no mark, so they count as
        // the list's.
        if (widget == List1_->viewport())
            widget = List1_;
        // Unmarked widgets fall through to the base filter and keep their own context menu.
        if (widget && widget->property("rightClickHelp").toBool()) {
            thiscontrol = widget;
            myclick_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return NoCancelDialog::eventFilter(watched, event);
}

void Form2::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event ends it here, so no menu appears over the dialog itself.
    event->accept();
}

void Form2::showFocusedTopic() {
    QWidget* widget = focusWidget() ? focusWidget() : this;
    // Climbs from the focused control to the first parent with a topic, stopping at the dialog,
    // whose own topic is set in build().
    while (widget != this && widget->whatsThis().isEmpty())
        widget = widget->parentWidget();
    QWhatsThis::showText(widget->mapToGlobal(widget->rect().center()), widget->whatsThis(), widget);
}

void Form2::browse(bool forProgram) {
    // The browse dialog is given the box it serves, the command line or the starting directory,
    // and runs modally.
    Form4 browser(forProgram ? cmd_ : start_, this);
    browser.setWindowTitle(QLatin1String(forProgram ? Form4::kProgramCaption : Form4::kDirectoryCaption));
    browser.exec();
}

} // namespace kalvor
