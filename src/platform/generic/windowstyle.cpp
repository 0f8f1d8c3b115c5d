#include "platform/windowstyle.h"

namespace kalvor::platform {

// Without X11 a program's window cannot be given a style from outside: it opens as it likes.
void applyWindowStyleLater(qint64, const QString&, int) {}

} // namespace kalvor::platform
