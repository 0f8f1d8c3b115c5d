#!/usr/bin/env bash
# Starts programs Minimized and Maximized on a real X server with a window manager (Xvfb, icewm), as
# run-program events do, and checks the state the window manager gave their windows.
set -euo pipefail
helper=$(realpath "$1")
for tool in Xvfb icewm xdotool xprop xwininfo xmessage; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    pkill -f "windowstyle_helper --window kalvor-style-" 2>/dev/null || true
    pkill -f "xmessage -name kalvor-style-" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
export HOME=$work XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_desktop

# Each case: the style code, the window's name, the property and what it must hold.
for style in "3 maximized _NET_WM_STATE _NET_WM_STATE_MAXIMIZED_VERT" "2 minimized WM_STATE window.state:.Iconic"; do
    read -r code name prop expected <<<"$style"
    "$helper" "$code" "kalvor-style-$name" &
    pids+=($!)
    wait_for 20 xdotool search --name "^kalvor-style-$name\$" || fail "the $name program's window did not appear"
    window=$(xdotool search --name "^kalvor-style-$name\$" | head -n 1)
    wait_for 10 sh -c "xprop -id $window $prop | grep -q '$expected'" ||
        fail "the program started $name is not: $(xprop -id "$window" "$prop")"
    echo "ok: a program started $name is $name"
done
# An X Toolkit program names no process on its window: its new window with its command counts.
"$helper" 2 --run "xmessage -name kalvor-style-xmessage hello" &
pids+=($!)
wait_for 20 xdotool search --name '^kalvor-style-xmessage$' || fail "xmessage's window did not appear"
window=$(xdotool search --name '^kalvor-style-xmessage$' | head -n 1)
wait_for 10 sh -c "xprop -id $window WM_STATE | grep -q 'window.state:.Iconic'" ||
    fail "xmessage started minimized is not: $(xprop -id "$window" WM_STATE)"
echo "ok: a program without _NET_WM_PID started minimized is minimized"
echo "3 passed, 0 failed"
