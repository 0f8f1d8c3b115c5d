#!/usr/bin/env bash
# Kalvor's commands from a shell, checked on the real binary: first on the event file with no
# Kalvor running and no display, then through a running Kalvor (Xvfb + icewm, a session bus of
# its own, a clock faked by libfaketime), then with a Kalvor that holds the lock but cannot be
# reached. Nothing written where a command is refused or cannot be carried out.
set -euo pipefail
kalvor=$(realpath "$1")
start_time=${2:-2026-12-11 10:15:05}
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
require Xvfb icewm xdotool xwininfo dbus-daemon gdbus "$python" "$faketime_lib"

start_scratch_user
dat=$XDG_DATA_HOME/Kalvor/KALVOR.DAT
fail() { echo "FAIL: $*"; [ -f "$work/kalvor.log" ] && cat "$work/kalvor.log"; exit 1; }
shot() { [ -z "${KALVOR_E2E_SHOTS:-}" ] || xwd -root -silent >"$KALVOR_E2E_SHOTS/$1.xwd" 2>/dev/null || true; }
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
# Runs a command that must be refused: its exit status and message, and the file left as it was.
refused() { # status text-on-stderr command...
    local status=$1 text=$2 before after got=0
    shift 2
    before=$(sha256sum "$dat")
    "$kalvor" "$@" >"$work/out" 2>"$work/err" || got=$?
    after=$(sha256sum "$dat")
    [ "$got" = "$status" ] || fail "kalvor $* ended with $got, not $status: $(cat "$work/err")"
    grep -qF -- "$text" "$work/err" || fail "kalvor $* said \"$(cat "$work/err")\", not \"$text\""
    [ "$before" = "$after" ] || fail "kalvor $* changed the event file"
}
count_events() { "$kalvor" list --json | "$python" -c 'import json, sys; print(len(json.load(sys.stdin)))'; }

# 1. No Kalvor running, no display, no bus: the commands work on the file.
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
[ "$("$kalvor" add "Water the plants" --message "The ferns too" --at "2030-05-01 08:00" --every 1 weeks --skip sun)" = 1 ] ||
    fail "the first event was not record 1"
[ "$("$kalvor" add Backup --run "rsync -a doc /mnt" --in /tmp --at "2030-01-01 09:00" --run-if-missed)" = 2 ] ||
    fail "the second event was not record 2"
"$kalvor" next | grep -qx "2030-01-01 09:00  Backup" || fail "next: $("$kalvor" next)"
refused 2 "You cannot exclude ALL days" add Never --message x --skip sun,mon,tue,wed,thu,fri,sat
refused 2 "is \"Backup\", not \"Backups\"" remove 2 --description Backups
"$kalvor" remove 2 --description Backup || fail "remove 2 failed"
[ "$(count_events)" = 1 ] || fail "after remove: $("$kalvor" list)"
ok "without a running Kalvor the commands work on the event file (no display, no bus)"

# 2. A running Kalvor: every command goes through it.
mkdir -p "$XDG_RUNTIME_DIR"
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
wait_for 10 test -S "$XDG_RUNTIME_DIR/bus" || fail "the session bus did not start"
start_desktop
env LD_PRELOAD="$faketime_lib" FAKETIME="@$start_time" FAKETIME_DONT_FAKE_MONOTONIC=1 "$kalvor" >"$work/kalvor.log" 2>&1 &
running=$!
pids+=($running)
wait_for 30 xdotool search --onlyvisible --name '^Kalvor!$' || fail "the main window did not appear"
gdbus introspect --session --dest io.github.kalvor.kalvor --object-path /io/github/kalvor/kalvor |
    grep -q "Add(" || fail "the service cannot be introspected"
ok "the service is on the session bus and introspectable"

[ "$("$kalvor" add Tea --message "The tea is ready" --in 1m)" = 2 ] || fail "the event added through Kalvor was not record 2"
shot added-from-a-shell
through=$("$kalvor" list --json)
from_file=$(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/nowhere" "$kalvor" list --json 2>/dev/null)
[ "$through" = "$from_file" ] || fail "Kalvor's list and the file differ: $through / $from_file"
echo "$through" | grep -q '"description":"Tea"' || fail "the new event is not in Kalvor's list: $through"
refused 2 "You must have a description!" add --message "no description"
"$kalvor" remove 1 --description "Water the plants" || fail "remove through Kalvor failed"
[ "$("$kalvor" list --json)" = "$(env -u DBUS_SESSION_BUS_ADDRESS "$kalvor" list --json 2>/dev/null)" ] ||
    fail "after remove Kalvor's list and the file differ"
[ "$(count_events)" = 1 ] || fail "after remove through Kalvor: $("$kalvor" list)"
ok "add and remove through the running Kalvor keep its list and the file in step"

# 3. Holding the lock but out of reach: a clear message and nothing written.
before=$(sha256sum "$dat")
status=0
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/nowhere" "$kalvor" add Lost --message x >/dev/null 2>"$work/err" || status=$?
[ "$status" = 3 ] && grep -q "cannot be reached" "$work/err" && [ "$before" = "$(sha256sum "$dat")" ] ||
    fail "unreachable Kalvor: status $status, $(cat "$work/err")"
ok "a Kalvor out of reach: \"$(cat "$work/err")\""

# 4. The event added from the shell fires at its time; show brings the window back.
wait_for 90 xdotool search --onlyvisible --name '^Kalvor Automatic Message!$' || fail "the event added from a shell did not fire"
shot fired
box=$(xdotool search --onlyvisible --name '^Kalvor Automatic Message!$' | head -n 1)
xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Kalvor Automatic Message!$'" || fail "the message box did not close"
[ "$(count_events)" = 0 ] || fail "the one-time event is still listed after firing: $("$kalvor" list)"
ok "the event added from a shell fired at its time and is gone"

main=$(xdotool search --onlyvisible --name '^Kalvor!$' | head -n 1)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers Escape
wait_for 10 sh -c "xwininfo -id $main | grep -q IsUnMapped" || fail "Esc did not hide the window"
"$kalvor" show || fail "show failed"
wait_for 10 sh -c "xwininfo -id $main | grep -q IsViewable" || fail "show did not bring the window back"
shot shown
ok "show brings the hidden window back"
echo "$passed passed, 0 failed"
