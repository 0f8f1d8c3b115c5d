#pragma once

namespace kalvor::platform {

// Whether a session bus is named (DBUS_SESSION_BUS_ADDRESS) or at its usual place
// ($XDG_RUNTIME_DIR/bus). Without either there is none to reach: asked anyway, the D-Bus library
// tries to start one, through the display where there is one.
bool sessionBusExpected();

} // namespace kalvor::platform
