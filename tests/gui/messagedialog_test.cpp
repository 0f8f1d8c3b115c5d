/*
 * Shows a real modal box through `QtMessageBoxes`, with test mode off so the box appears. The
 * `whenModal` callback records the box's width, its title's advance and its text, then clicks Ok.
 * Test mode is turned back on right after the call.
 */
#include "platform/messagedialog.h"

#include "support/mainwindowfixture.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

using kalvor::platform::MessageDialog;
using kalvor::platform::QtMessageBoxes;

// A box is wide enough for its title, and a record's zero bytes are not drawn.
TEST(MessageDialog, FitsItsTitleAndDrawsNoZeroBytes) {
    MessageDialog::setTestMode(false);
    int width = 0;
    int titleWidth = 0;
    QString shownText;
    kalvor_test::whenModal([&](QWidget* box) {
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        shownText = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    // The length argument 4 keeps the two trailing zero bytes in the string; without it the
    // literal would stop at "Hi".
    QtMessageBoxes(nullptr).show(std::string("Hi\0\0", 4), "Kalvor Automatic Message!", 4160);
    MessageDialog::setTestMode(true);
    EXPECT_GT(width, titleWidth + 100);
    EXPECT_EQ(shownText, QStringLiteral("Hi"));
}
