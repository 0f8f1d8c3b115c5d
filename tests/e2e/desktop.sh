# Shared by the end-to-end scripts (sourced): a real X server with a window manager that has a tray.
# The caller defines `work` (a scratch folder), `pids` (what to stop at the end) and `fail` before it
# starts the desktop.

# libfaketime, preloaded to run Kalvor at a chosen time; Debian's Python, which has aiosmtpd.
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
python=/usr/bin/python3

# Stops the script unless every tool named (a command or a file) is there.
require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || [ -f "$tool" ] || { echo "FAIL: ${tool:-libfaketime} is not installed"; exit 1; }
    done
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# Starts Xvfb and icewm and exports DISPLAY.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
    icewm >/dev/null 2>&1 &
    pids+=($!)
    # Ready once it manages windows and its tray takes icons; a loaded machine may take its time.
    wait_for 120 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "icewm did not start"
    wait_for 120 sh -c 'xwininfo -root -tree | grep -q "\"SystemTray\""' || fail "icewm's tray did not start"
}
