#pragma once

#include <QtGlobal>

namespace kalvor::platform {

// Gives the first top-level window that the started process `pid` (or a process it started) opens
// within a few seconds the window style (kalvor::WindowStyle's values), without waiting for it. Where the platform
// cannot (no X11, e.g. natively on Wayland) it does nothing. One implementation per platform, chosen by CMake.
void applyWindowStyleLater(qint64 pid, int windowStyle);

} // namespace kalvor::platform
