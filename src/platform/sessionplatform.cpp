/*
 * preferredQtPlatform is a pure function of four environment values. choosePlatformForSession
 * reads those values and sets QT_QPA_PLATFORM only when the answer is not empty.
 */
#include "sessionplatform.h"

#include <QtGlobal>

namespace kalvor::platform {

QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& display, const QByteArray& sessionType) {
    if (!qtQpaPlatform.isEmpty())
        return {};
    // Either the Wayland display or the declared session type marks a Wayland session, and "xcb"
    // is chosen only when DISPLAY is also set.
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    return wayland && !display.isEmpty() ? QByteArray("xcb") : QByteArray();
}

void choosePlatformForSession() {
    const QByteArray platform = preferredQtPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                                    qgetenv("DISPLAY"), qgetenv("XDG_SESSION_TYPE"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace kalvor::platform
