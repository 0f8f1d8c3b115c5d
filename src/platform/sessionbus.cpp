/*
 * Answers from the environment alone: a named bus address first, then a "bus" entry in the runtime
 * folder.
 */
#include "sessionbus.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace kalvor::platform {

bool sessionBusExpected() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

} // namespace kalvor::platform
