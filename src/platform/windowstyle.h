#pragma once

#include <QString>

namespace kalvor::platform {

// Gives the first top-level window that the started process `pid` (or a process it started) opens
// within a few seconds the window style (kalvor::WindowStyle's values), without waiting for it. A
// window that names no process (X Toolkit programs, programs started through a wrapper) counts when
// it is new and its command, where it names one, is `program`. Where the platform cannot (no X11,
// e.g. natively on Wayland) it does nothing. One implementation per platform, chosen by CMake.
void applyWindowStyleLater(qint64 pid, const QString& program, int windowStyle);

} // namespace kalvor::platform
