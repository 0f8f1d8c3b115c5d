#pragma once

#include <QByteArray>

namespace kalvor::platform {

// The Qt platform to ask for, from the session's environment: on a Wayland session where XWayland
// serves X11 programs (DISPLAY is set), "xcb", since natively on Wayland windows can neither be
// placed nor tell their place, the splash cannot be centred and most compositors have no tray.
// Empty (Qt's own choice) elsewhere, and whenever QT_QPA_PLATFORM says what to use.
QByteArray preferredQtPlatform(const QByteArray& qtQpaPlatform, const QByteArray& waylandDisplay,
                               const QByteArray& display, const QByteArray& sessionType);

// Sets QT_QPA_PLATFORM from preferredQtPlatform(); to be called before the application is made.
void choosePlatformForSession();

} // namespace kalvor::platform
