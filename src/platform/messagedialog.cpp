/*
 * Shows the program's message boxes from a numeric style whose bit fields choose the buttons, the
 * icon and the default button, and maps the pressed button back to a MessageAnswer. In test mode,
 * show() opens no window: it records each box in shared state and answers from a queue.
 * setTestMode, setNextAnswer and takeShown manage that state.
 */
#include "messagedialog.h"

#include "engine/recordtext.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace kalvor::platform {

namespace {

// Test state shared by show() and the test calls; setTestMode clears both lists whether it turns
// test mode on or off.
bool testMode = false;
std::deque<MessageAnswer> nextAnswers;
QList<MessageDialog::Shown> shownBoxes;

struct ButtonChoice {
    QMessageBox::StandardButton button;
    MessageAnswer answer;
};

// The low four bits pick the button set, in display order; any value not listed gives a single Ok
// button.
std::vector<ButtonChoice> buttonsOf(int style) {
    using B = QMessageBox;
    switch (style & 0xF) {
    case MessageStyle::OkCancel:
        return {{B::Ok, MessageAnswer::Ok}, {B::Cancel, MessageAnswer::Cancel}};
    case MessageStyle::AbortRetryIgnore:
        return {{B::Abort, MessageAnswer::Abort}, {B::Retry, MessageAnswer::Retry}, {B::Ignore, MessageAnswer::Ignore}};
    case MessageStyle::YesNoCancel:
        return {{B::Yes, MessageAnswer::Yes}, {B::No, MessageAnswer::No}, {B::Cancel, MessageAnswer::Cancel}};
    case MessageStyle::YesNo:
        return {{B::Yes, MessageAnswer::Yes}, {B::No, MessageAnswer::No}};
    case MessageStyle::RetryCancel:
        return {{B::Retry, MessageAnswer::Retry}, {B::Cancel, MessageAnswer::Cancel}};
    default:
        return {{B::Ok, MessageAnswer::Ok}};
    }
}

// Bits 0x70 pick the icon; a value that matches none of the four styles shows no icon.
QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case MessageStyle::Critical:
        return QMessageBox::Critical;
    case MessageStyle::Question:
        return QMessageBox::Question;
    case MessageStyle::Exclamation:
        return QMessageBox::Warning;
    case MessageStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Bits 8 and 9 give the default button's index, falling back to the first button when that index
// is past the set. For example, style bits 0x100 with YesNo give index 1 (No), but with a single
// Ok button they give 0.
std::size_t defaultIndex(int style, std::size_t buttons) {
    const auto index = static_cast<std::size_t>((style >> 8) & 3);
    return index < buttons ? index : 0;
}

} // namespace

MessageAnswer MessageDialog::show(QWidget* parent, const QString& text, const QString& title, int style) {
    const std::vector<ButtonChoice> buttons = buttonsOf(style);
    if (testMode) {
        shownBoxes.append({text, title, style});
        if (!nextAnswers.empty()) {
            const MessageAnswer answer = nextAnswers.front();
            nextAnswers.pop_front();
            return answer;
        }
        // An empty queue answers as though Enter had pressed the default button.
        return buttons[defaultIndex(style, buttons.size())].answer;
    }

    const bool systemModal = (style & MessageStyle::SystemModal) != 0;
    // A system-modal box gets no parent, so it still appears while the parent window is hidden.
    QMessageBox box(iconOf(style), title, text, QMessageBox::NoButton, systemModal ? nullptr : parent);
    if (systemModal) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.setWindowModality(Qt::ApplicationModal);
    }
    std::vector<QAbstractButton*> made;
    for (const ButtonChoice& choice : buttons)
        made.push_back(box.addButton(choice.button));
    // Wide enough for its title ("Kalvor Automatic Message!"), which the window manager would cut
    // short otherwise: the title, in a bold font a little larger, and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont titleFont = box.font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + 140;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.setDefaultButton(static_cast<QPushButton*>(made[defaultIndex(style, made.size())]));
    box.exec();
    // made and buttons share one order, so the clicked button's index names its answer.
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return buttons[i].answer;
    // Closed without a button (Escape or the window's close box): the box's escape answer.
    const bool hasCancel = std::any_of(buttons.begin(), buttons.end(),
                                       [](const ButtonChoice& b) { return b.answer == MessageAnswer::Cancel; });
    // Without a Cancel button the last button answers, so a YesNo box closed this way gives No.
    return hasCancel ? MessageAnswer::Cancel : buttons.back().answer;
}

void MessageDialog::showFileError(QWidget* parent, const QString& what, const std::string& reason) {
    show(parent, what + QStringLiteral("\n\n") + QString::fromStdString(reason), QStringLiteral("Kalvor Error!"),
         MessageStyle::Critical);
}

void MessageDialog::setTestMode(bool enabled) {
    testMode = enabled;
    nextAnswers.clear();
    shownBoxes.clear();
}

void MessageDialog::setNextAnswer(MessageAnswer answer) {
    nextAnswers.push_back(answer);
}

// Hands back every box recorded since the last call and empties the record.
QList<MessageDialog::Shown> MessageDialog::takeShown() {
    return std::exchange(shownBoxes, {});
}

MessageAnswer QtMessageBoxes::show(const std::string& text, const std::string& title, int style) {
    // Event texts keep the event file's CR LF line breaks.
    QString lines = QString::fromStdString(withLineFeeds(text));
    // Zero bytes (a foreign file's padding) would be drawn as blocks.
    lines.remove(QChar(0));
    return MessageDialog::show(parent_, lines, QString::fromStdString(title), style);
}

} // namespace kalvor::platform
