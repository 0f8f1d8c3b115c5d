/*
 * Tests preferredQtPlatform, which picks the Qt platform to request from a set platform, the
 * Wayland and X11 display names and the session type. An empty result leaves the choice to Qt.
 */
#include "platform/sessionplatform.h"

#include <gtest/gtest.h>

using kalvor::platform::preferredQtPlatform;

TEST(SessionPlatform, WaylandSessionsUseXWaylandUnlessToldOtherwise) {
    struct Case {
        const char *qpa, *waylandDisplay, *display, *sessionType, *expected;
    };
    const Case cases[] = {
        {"", "wayland-0", ":0", "wayland", "xcb"}, // XWayland serves X11 programs
        {"", "", ":0", "wayland", "xcb"},
        {"", "wayland-0", "", "wayland", ""}, // no XWayland: Qt's own choice
        {"", "", ":0", "x11", ""},            // an X11 session
        {"", "", "", "", ""},
        {"wayland", "wayland-0", ":0", "wayland", ""}, // QT_QPA_PLATFORM decides
        {"offscreen", "", ":0", "x11", ""},
    };
    // Only a Wayland session with an X11 display and no platform set yields "xcb". Any platform
    // already set wins.
    for (const Case& c : cases)
        EXPECT_EQ(preferredQtPlatform(c.qpa, c.waylandDisplay, c.display, c.sessionType), QByteArray(c.expected))
            << c.qpa << "|" << c.waylandDisplay << "|" << c.display << "|" << c.sessionType;
}
