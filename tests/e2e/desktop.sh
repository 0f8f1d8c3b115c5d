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

# A scratch folder ($work) removed at the end with what was started ($pids), and a user of its
# own there: home, XDG folders (the data folder made), US English, X11.
start_scratch_user() {
    work=$(mktemp -d)
    pids=()
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
    export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
    export LANG=en_US.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
    mkdir -p "$HOME" "$XDG_DATA_HOME/Kalvor" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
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
