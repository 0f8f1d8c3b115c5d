#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace kalvor::platform {

// A window's frame, moved, and shrunk where it is larger, so that it lies wholly on one screen (the
// one that holds most of it, else the primary): its title bar and its buttons are within reach,
// whatever place and size were stored, on a monitor removed since or at another scale. A frame
// that lies on a screen is kept as it is.
QRect onScreen(const QRect& frame);

// The same for a widget about to be shown, at its place and size; before the window manager has
// framed it, room for a title bar is kept.
void keepOnScreen(QWidget* window);

// False where windows cannot learn or choose their place on the screen (Wayland): there, stored
// places are kept rather than overwritten with guesses.
bool windowPositionsKnown();

} // namespace kalvor::platform
