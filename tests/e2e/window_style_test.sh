#!/usr/bin/env bash
# Starts programs Minimized and Maximized on a real X server with a window manager (Xvfb, icewm), as
# run-program events do, and checks the state the window manager gave their windows.
set -euo pipefail
helper=$(realpath "$1")
for tool in Xvfb icewm xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    pkill -f "windowstyle_helper --window kalvor-style-" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
export HOME=$work XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
icewm >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xwininfo -root -tree | grep -q "icewm"' || fail "icewm did not start"

"$helper" 3 kalvor-style-maximized &
pids+=($!)
wait_for 20 xdotool search --name '^kalvor-style-maximized$' || fail "the maximized program's window did not appear"
window=$(xdotool search --name '^kalvor-style-maximized$' | head -n 1)
wait_for 10 sh -c "xprop -id $window _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT" ||
    fail "the program started Maximized is not maximized: $(xprop -id "$window" _NET_WM_STATE)"
echo "ok: a program started Maximized is maximized"

"$helper" 2 kalvor-style-minimized &
pids+=($!)
wait_for 20 xdotool search --name '^kalvor-style-minimized$' || fail "the minimized program's window did not appear"
window=$(xdotool search --name '^kalvor-style-minimized$' | head -n 1)
wait_for 10 sh -c "xprop -id $window WM_STATE | grep -q 'window state: Iconic'" ||
    fail "the program started Minimized is not minimized: $(xprop -id "$window" WM_STATE)"
echo "ok: a program started Minimized is minimized"
echo "2 passed, 0 failed"
