/*
 * Fits window frames onto the screens Qt knows. onScreen picks the screen with the largest
 * overlap, shrinks the frame to that screen's available area and slides it inside. keepOnScreen
 * applies the result to a widget, and windowPositionsKnown tells whether placing windows means
 * anything on this platform.
 */
#include "screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kalvor::platform {

namespace {

// A window manager's title bar and borders, for a window not framed yet.
constexpr int kTitleHeight = 30;
constexpr int kBorder = 4;

} // namespace

QRect onScreen(const QRect& frame) {
    const QScreen* best = QGuiApplication::primaryScreen();
    // A screen wins only with a positive overlap, so a frame on no screen goes to the primary one.
    long long bestOverlap = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = frame.intersected(screen->availableGeometry());
        const long long area = static_cast<long long>(overlap.width()) * overlap.height();
        if (area > bestOverlap) {
            bestOverlap = area;
            best = screen;
        }
    }
    if (!best)
        return frame;
    const QRect area = best->availableGeometry();
    const QSize size = frame.size().boundedTo(area.size());
    // right()+1 is the first column past the area, and the bounded size keeps the upper limit at
    // or above the lower one. An area of 0 to 1919 with width 800 and left 1500 gives x 1120.
    const int x = std::clamp(frame.left(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.top(), area.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

void keepOnScreen(QWidget* window) {
    QRect frame = window->frameGeometry();
    // A hidden window whose frame equals its geometry has no window manager frame yet.
    if (frame == window->geometry() && !window->isVisible())
        frame.adjust(0, 0, 2 * kBorder, kTitleHeight + kBorder);
    const QRect fitted = onScreen(frame);
    if (fitted.size() != frame.size())
        window->resize(window->size() - (frame.size() - fitted.size()));
    if (fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}

bool windowPositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace kalvor::platform
