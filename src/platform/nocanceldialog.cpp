#include "nocanceldialog.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kalvor::platform {

void NoCancelDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // No button is the default: Enter presses the focused button, and only that one; elsewhere
    // (a one-line box) it closes nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool editsPickList(const QKeyEvent& key) {
    const bool typing = !key.text().isEmpty() && key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab;
    return typing || key.key() == Qt::Key_Delete || key.key() == Qt::Key_Backspace;
}

} // namespace kalvor::platform
