#!/usr/bin/env bash
# Starts the built kalvor on a real X server (Xvfb) with a window manager that has a system tray
# (icewm), with its own XDG folders and a seeded event file, and checks from outside: the main
# window appears, an overdue event without "Run If Missed" is moved on in the file, a second copy
# refuses to start, and SIGTERM writes Kalvor.ini.
# Kalvor runs on a clock faked by libfaketime, started at the local time given as the second
# argument (default 2026-12-11 10:15:05), so that the outcome does not depend on the hour or the
# time zone the test runs in.
set -euo pipefail
kalvor=$(realpath "$1")
start_time=${2:-2026-12-11 10:15:05}
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
require Xvfb icewm xdotool xwininfo "$python" "$faketime_lib"

start_scratch_user
events=$XDG_DATA_HOME/Kalvor/KALVOR.DAT

fail() { echo "FAIL: $*"; [ -f "$work/kalvor.log" ] && cat "$work/kalvor.log"; exit 1; }

# Sends SIGTERM to Kalvor (pid $1) and checks that it ends with 0; $2 says when.
terminate() {
    kill -TERM "$1"
    local rc=0
    wait "$1" || rc=$?
    [ "$rc" -eq 0 ] || fail "kalvor ended with $rc after SIGTERM $2"
}

# Runs a command on the faked clock (env execs it: $! stays its pid). Qt's timers use the
# monotonic clock, left real.
on_fake_clock=(env LD_PRELOAD="$faketime_lib" FAKETIME="@$start_time" FAKETIME_DONT_FAKE_MONOTONIC=1)

# One daily display-message event, due the day before the start at 09:00, "Run If Missed" not set.
"$python" - "$events" "$start_time" <<'PY'
import datetime, struct, sys
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S")
day = (start.date() - datetime.timedelta(days=1) - datetime.date(1899, 12, 30)).days
record = b"Overdue".ljust(50) + b"Say hello".ljust(1000) + struct.pack("<hhd", 3, 1, day + 9 / 24)
record += bytes(1000) + bytes([0]) + struct.pack("<h", 1)
assert len(record) == 2065
open(sys.argv[1], "wb").write(record)
PY

start_desktop

"${on_fake_clock[@]}" "$kalvor" >"$work/kalvor.log" 2>&1 &
first=$!
pids+=($first)
wait_for 20 xdotool search --onlyvisible --name '^Kalvor!$' || fail "the main window did not appear"
echo "ok: the main window appeared"

# The next 09:00 not earlier than the current minute: today's before 09:00, else tomorrow's.
"$python" - "$events" "$start_time" <<'PY' || fail "the overdue event was not moved on"
import datetime, struct, sys
data = open(sys.argv[1], "rb").read()
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S").replace(second=0)
due = datetime.datetime.combine(start.date(), datetime.time(9))
if due < start:
    due += datetime.timedelta(days=1)
expected = (due - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)
rep, occ, when = struct.unpack_from("<hhd", data, 1050)
assert len(data) == 2065, len(data)
assert abs(when - expected) < 1e-6, (when, expected)
PY
xdotool search --name '^Kalvor Automatic Message!$' >/dev/null 2>&1 && fail "an event missed without Run If Missed was shown"
echo "ok: the overdue event moved on to the next 9:00 without being shown"

before=$(stat -c %Y.%s "$events")
"${on_fake_clock[@]}" "$kalvor" >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
wait_for 20 xdotool search --onlyvisible --name '^Kalvor\.\.\.$' || fail "the second copy showed no message"
box=$(xdotool search --onlyvisible --name '^Kalvor\.\.\.$' | head -n 1)
timeout 10 xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key --window "$box" Return
wait_for 10 sh -c "! kill -0 $second" || fail "the second copy did not end"
set +e
wait "$second"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "the second copy ended with $rc"
[ "$(stat -c %Y.%s "$events")" = "$before" ] || fail "the second copy touched the event file"
xdotool search --onlyvisible --name '^Kalvor!$' >/dev/null || fail "the first copy's window went away"
echo "ok: a second copy refused to start"

terminate "$first" "with its window shown"
ini=$XDG_CONFIG_HOME/Kalvor/Kalvor.ini
for key in Left Top Height Width SubLeft SubTop; do
    grep -Eq "^$key=-?[0-9]+$" "$ini" || fail "Kalvor.ini has no $key"
done
grep -q '^Width=5820$' "$ini" || fail "the stored width is not the window's outer width: $(cat "$ini")"
echo "ok: SIGTERM wrote Kalvor.ini"

# Ending with a reminder on screen: two missed events with "Run If Missed", then a missed one-time
# program. SIGTERM while the first one's message is shown carries out nothing more and leaves all
# three due in the file, to be caught up at the next start.
marker=$work/program-ran
"$python" - "$events" "$start_time" "$marker" <<'PY'
import datetime, struct, sys
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S")
day = (start.date() - datetime.timedelta(days=1) - datetime.date(1899, 12, 30)).days
def record(desc, txt, rep, when, extra, action):
    r = desc.ljust(50).encode() + txt.ljust(1000).encode() + struct.pack("<hhd", rep, 1, when)
    return r + extra.ljust(1000).encode() + bytes([0]) + struct.pack("<h", action)
data = (record("First", "On screen when the session ends", 13, day + 9 / 24, "", 1)
        + record("Second", "Never shown", 13, day + 9.5 / 24, "", 1)
        + record("Program", "touch " + sys.argv[3], 10, day + 10 / 24, "0", 2))
open(sys.argv[1], "wb").write(data)
PY
seeded=$(sha256sum <"$events")
"${on_fake_clock[@]}" "$kalvor" >"$work/kalvor.log" 2>&1 &
ending=$!
pids+=($ending)
wait_for 20 xdotool search --onlyvisible --name '^Kalvor Automatic Message!$' || fail "the missed event's message did not appear"
terminate "$ending" "with a message on screen"
[ "$(sha256sum <"$events")" = "$seeded" ] || fail "the event file changed after the ending"
[ ! -e "$marker" ] || fail "the program event ran while Kalvor was ending"
echo "ok: ending with a message on screen carried out nothing more and kept the events due"

# Edit then OK without a change, on an event due in 2031: not a byte of the file changes (a
# two-digit year read back in a fixed window once made it 1931).
"$python" - "$events" <<'PY'
import datetime, struct, sys
when = (datetime.date(2031, 6, 15) - datetime.date(1899, 12, 30)).days + 9 / 24
record = b"In 2031".ljust(50) + b"Far ahead".ljust(1000) + struct.pack("<hhd", 3, 1, when)
open(sys.argv[1], "wb").write(record + bytes(1000) + bytes([0]) + struct.pack("<h", 1))
PY
seeded=$(sha256sum <"$events")
"${on_fake_clock[@]}" "$kalvor" >"$work/kalvor.log" 2>&1 &
editing=$!
pids+=($editing)
wait_for 20 xdotool search --onlyvisible --name '^Kalvor!$' || fail "the main window did not appear"
main=$(xdotool search --onlyvisible --name '^Kalvor!$' | head -n 1)
# The first row of the list: its place in twips (105 + a little, 630 + the header) in pixels.
xdotool mousemove --window "$main" 40 70 click --repeat 2 --delay 80 1
wait_for 10 xdotool search --onlyvisible --name '^Edit Event$' || fail "double-clicking the event opened no editor"
editor=$(xdotool search --onlyvisible --name '^Edit Event$' | head -n 1)
xdotool mousemove --window "$editor" 357 319 click 1 # OK, at 4830, 4620 twips
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Edit Event$'" || fail "OK did not close the editor"
[ "$(sha256sum <"$events")" = "$seeded" ] || fail "Edit then OK without a change changed the event file"
terminate "$editing" "after an edit"
echo "ok: Edit then OK of an event due in 2031 kept every byte"
echo "6 passed, 0 failed"
