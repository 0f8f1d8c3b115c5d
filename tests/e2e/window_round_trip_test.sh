#!/usr/bin/env bash
# The main window's trips into the tray and back under a real window manager (icewm on Xvfb),
# driven with real key presses and clicks: hidden with Esc while maximized it comes back maximized,
# and restoring it gives the normal place and size from before maximizing; hidden with the minimize
# box it comes back normal at that place. Ending while in the tray stores the outer size.
set -euo pipefail
kalvor=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
require Xvfb icewm xdotool xwininfo xprop

start_scratch_user
: >"$XDG_DATA_HOME/Kalvor/KALVOR.DAT"

fail() { echo "FAIL: $*"; [ -f "$work/kalvor.log" ] && cat "$work/kalvor.log"; exit 1; }
# Screenshots for a person to look at, where KALVOR_E2E_SHOTS names a folder.
shot() { [ -z "${KALVOR_E2E_SHOTS:-}" ] || xwd -root -silent >"$KALVOR_E2E_SHOTS/$1.xwd" 2>/dev/null || true; }

# The client area as "x,y WxH", from the window's absolute place.
place() {
    xwininfo -id "$main" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^  Width/ {w = $NF} /^  Height/ {h = $NF} END {print x "," y " " w "x" h}'
}
mapped() { xwininfo -id "$main" | grep -q IsViewable; }
unmapped() { xwininfo -id "$main" | grep -q IsUnMapped; }
maximized() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
normal() { mapped && ! maximized; }
where_before() { [ "$(place)" = "$before" ]; }
# Keys as the user types them: to the focused window, not sent to a window behind its back.
press() {
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key --clearmodifiers "$1"
}
# A left click on the tray icon, the only one in icewm's tray; the pointer rests elsewhere first
# so that no tooltip covers the icon.
click_tray() {
    local at="" tries
    # The tree query fails when a window goes away meanwhile (icewm's frames come and go): again.
    for tries in 1 2 3 4 5; do
        at=$(xwininfo -root -tree 2>/dev/null | awk '/"SystemTray"/ {split($NF, p, "+"); print p[2] + 12, p[3] + 12; exit}') || true
        [ -z "$at" ] || break
        sleep 0.2
    done
    [ -n "$at" ] || fail "icewm's tray was not found"
    xdotool mousemove 10 10 sleep 0.3 mousemove $at click 1
}

start_desktop
"$kalvor" >"$work/kalvor.log" 2>&1 &
running=$!
pids+=($running)
wait_for 20 xdotool search --onlyvisible --name '^Kalvor!$' || fail "the main window did not appear"
main=$(xdotool search --onlyvisible --name '^Kalvor!$' | head -n 1)
wait_for 10 normal || fail "the main window did not show"
sleep 0.5 # the first outer size is applied once the frame is known
before=$(place)

press alt+F10
wait_for 10 maximized || fail "Alt+F10 did not maximize the window"
press Escape
wait_for 10 unmapped || fail "Esc did not hide the maximized window"
click_tray
wait_for 10 sh -c "xwininfo -id $main | grep -q IsViewable && xprop -id $main _NET_WM_STATE | grep -q MAXIMIZED_HORZ" ||
    fail "the window hidden maximized did not come back maximized"
shot maximized-back
press alt+F10
wait_for 10 normal || fail "Alt+F10 did not restore the window"
wait_for 5 where_before || fail "restored after the tray at $(place), before maximizing $before"
echo "ok: hidden maximized with Esc, it came back maximized and restored to $before"

press alt+F10
wait_for 10 maximized || fail "Alt+F10 did not maximize the window"
xdotool windowminimize "$main"
wait_for 10 unmapped || fail "the minimize box did not hide the window"
click_tray
wait_for 10 normal || fail "the window hidden with the minimize box did not come back normal"
wait_for 5 where_before || fail "back from the minimize box at $(place), before maximizing $before"
shot normal-back
echo "ok: hidden maximized with the minimize box, it came back normal at $before"

# The default place and size (1200, 585, 5820 x 3750 twips) are the outer ones, frame included.
press Escape
wait_for 10 unmapped || fail "Esc did not hide the window"
kill -TERM "$running"
wait "$running" || fail "kalvor ended with $? after SIGTERM"
ini=$XDG_CONFIG_HOME/Kalvor/Kalvor.ini
for entry in Left=1200 Top=585 Height=3750 Width=5820; do
    grep -qx "$entry" "$ini" || fail "ended in the tray, Kalvor.ini lacks $entry: $(cat "$ini")"
done
echo "ok: ended in the tray, the outer place and size were stored"
echo "3 passed, 0 failed"
