#include "screenplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kalvor::platform {

namespace {

// Enough of the title bar to take hold of with the mouse.
constexpr int kTitleHeight = 30;
constexpr int kGripWidth = 60;

} // namespace

QPoint reachableTopLeft(const QRect& frame) {
    const QRect titleBar(frame.left(), frame.top(), frame.width(), kTitleHeight);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect grip = titleBar.intersected(screen->availableGeometry());
        if (grip.width() >= std::min(kGripWidth, frame.width()) && grip.height() >= kTitleHeight / 2)
            return frame.topLeft();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame.topLeft();
    const QRect area = screen->availableGeometry();
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - kTitleHeight));
    return QPoint(x, y);
}

bool windowPositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace kalvor::platform
