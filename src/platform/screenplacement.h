#pragma once

#include <QPoint>
#include <QRect>

namespace kalvor::platform {

// The top-left of a window's frame, moved where needed so that a grip of its title bar lies on a
// screen: a stored place on a monitor removed since, or out of any screen, must not lose the
// window. A place that is reachable is kept as it is.
QPoint reachableTopLeft(const QRect& frame);

// False where windows cannot learn or choose their place on the screen (Wayland): there, stored
// places are kept rather than overwritten with guesses.
bool windowPositionsKnown();

} // namespace kalvor::platform
