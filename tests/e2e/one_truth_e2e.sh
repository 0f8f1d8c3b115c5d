#!/usr/bin/env bash
# The real kalvor on a real X server with a window manager (Xvfb, icewm), on a clock faked by
# libfaketime, checked from outside: an action carried out is not carried out again after Kalvor
# ended with its move waiting for a full disk, nor after Kalvor was killed right after it; a mail on
# its way when Kalvor is told to end is finished and stored, and one that does not finish in time is
# not sent again; a read-only data folder, or a KALVOR.LCK that is a folder, is no second copy.
# Full and read-only data folders are mounts of their own, in a mount namespace of this test.
set -euo pipefail
if [ "${KALVOR_E2E_NAMESPACE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a full or read-only data folder needs root"; exit 0; }
    exec env KALVOR_E2E_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
kalvor=$(realpath "$1")
start_time=${2:-2026-12-11 10:15:05}
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
require Xvfb icewm xdotool xwininfo "$python" "$faketime_lib"
"$python" -c "import aiosmtpd" || { echo "FAIL: aiosmtpd is not installed"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    umount "$data" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export LANG=en_US.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kalvor" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Kalvor"
data=$XDG_DATA_HOME/Kalvor
mkdir -p "$data"
chmod 700 "$data"
events=$data/KALVOR.DAT
passed=0

fail() { echo "FAIL: $*"; for log in "$work"/kalvor*.log; do [ -f "$log" ] && cat "$log"; done; exit 1; }
ok() { echo "ok: $*"; passed=$((passed + 1)); }
# Screenshots for a person to look at, where KALVOR_E2E_SHOTS names a folder.
shot() { [ -z "${KALVOR_E2E_SHOTS:-}" ] || xwd -root -silent >"$KALVOR_E2E_SHOTS/$1.xwd" 2>/dev/null || true; }

# Writes the event file: one record per argument "description|text|rep|seconds from the start|extra|action".
seed() {
    "$python" - "$events" "$start_time" "$@" <<'PY'
import datetime, struct, sys
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S")
out = b""
for fields in sys.argv[3:]:
    desc, text, rep, offset, extra, action = fields.split("|")
    when = (start + datetime.timedelta(seconds=int(offset)) - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)
    r = desc.ljust(50).encode() + text.ljust(1000).encode() + struct.pack("<hhd", int(rep), 1, when)
    out += r + extra.ljust(1000).encode() + bytes([0]) + struct.pack("<h", int(action))
open(sys.argv[1], "wb").write(out)
PY
}

# The descriptions in the event file, one a line.
descriptions() {
    "$python" - "$events" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for i in range(0, len(data) // 2065):
    print(data[i * 2065:i * 2065 + 50].decode().strip())
PY
}

# Starts Kalvor on the faked clock, $2 seconds after the start time; its pid in $kalvor_pid.
start_kalvor() {
    local label=$1 offset=${2:-0}
    local at
    at=$(date -d "$start_time $offset seconds" "+%Y-%m-%d %H:%M:%S")
    env LD_PRELOAD="$faketime_lib" FAKETIME="@$at" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        "$kalvor" >"$work/kalvor-$label.log" 2>&1 &
    kalvor_pid=$!
    pids+=($kalvor_pid)
    echo "$kalvor_pid" >"$work/kalvor.pid"
}

# Ends Kalvor with SIGTERM (at logout) and checks that it ends with 0 within $2 seconds.
end_kalvor() {
    local pid=$1 within=${2:-10}
    kill -TERM "$pid"
    wait_for "$within" sh -c "! kill -0 $pid" || fail "kalvor did not end within $within s of SIGTERM"
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "kalvor ended with $rc after SIGTERM"
}

# Closes the first box of that title with Return.
answer() {
    local box
    box=$(xdotool search --onlyvisible --name "$1" | head -n 1)
    timeout 10 xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null ||
        xdotool key --window "$box" Return
    wait_for 10 sh -c "! xdotool search --onlyvisible --name '$1' | grep -qx $box" || fail "the box '$1' stayed"
}

lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# Waits for the main window, answering the error boxes that come first; told=1 when one came.
main_window() {
    told=0
    local deadline=$((SECONDS + 40))
    while [ $SECONDS -lt $deadline ]; do
        xdotool search --onlyvisible --name '^Kalvor!$' >/dev/null 2>&1 && return 0
        if xdotool search --onlyvisible --name '^Kalvor Error!$' >/dev/null 2>&1; then
            told=1
            shot "$1"
            answer '^Kalvor Error!$'
        fi
        sleep 0.2
    done
    fail "the main window did not appear"
}

start_desktop

# 1. A data folder that refuses writes, and a KALVOR.LCK that is a folder: Kalvor starts, shows the
# events and says that changes cannot be stored; it does not claim another copy runs.
seed "Read-only|Shown from a read-only folder|3|86400||1"
mkdir "$data/KALVOR.LCK"
mount --bind "$data" "$data"
mount -o remount,bind,ro "$data"
start_kalvor readonly
wait_for 20 xdotool search --onlyvisible --name '^(Kalvor Error!|Kalvor\.\.\.)$' || fail "no box about the read-only folder"
xdotool search --onlyvisible --name '^Kalvor\.\.\.$' >/dev/null && fail "a read-only folder was taken for a second copy"
main_window read-only-notice
[ "$told" -eq 1 ] || fail "Kalvor did not say that changes cannot be stored"
kill -0 "$kalvor_pid" || fail "kalvor ended"
end_kalvor "$kalvor_pid"
umount "$data"
rmdir "$data/KALVOR.LCK"
ok "a read-only data folder with a KALVOR.LCK folder starts Kalvor and says changes cannot be stored"

# 2. A one-time program runs while the disk is full, so its removal cannot be stored; Kalvor is ended
# and started again with room: the program does not run a second time, and Kalvor says why.
mount -t tmpfs -o size=96k,mode=700 tmpfs "$data"
seed "Later|Tomorrow|3|86400||1" "Backup|sh -c \"echo ran >> $work/backup-runs\"|10|25|0|2"
start_kalvor full
wait_for 20 xdotool search --onlyvisible --name '^Kalvor!$' || fail "the main window did not appear"
[ -s "$data/KALVOR.RUN" ] || fail "no room was made for the notes of actions"
dd if=/dev/zero of="$data/filler" bs=1k 2>/dev/null || true # the disk is full now
wait_for 40 test -s "$work/backup-runs" || fail "the program did not run"
wait_for 20 xdotool search --onlyvisible --name '^Kalvor Error!$' || fail "the failed store was not told"
shot full-disk-told
answer '^Kalvor Error!$'
end_kalvor "$kalvor_pid"
rm "$data/filler"
start_kalvor full-again 60
main_window may-have-run
[ "$told" -eq 1 ] || fail "the next start did not say what may have run"
sleep 12 # a tick: nothing is carried out again
[ "$(lines "$work/backup-runs")" -eq 1 ] || fail "the program ran $(lines "$work/backup-runs") times"
[ "$(descriptions)" = "Later" ] || fail "the event file holds: $(descriptions)"
end_kalvor "$kalvor_pid"
umount "$data"
ok "a program whose removal waited for a full disk did not run again after a restart"

# 3. Kalvor is killed right after it started a missed program: the next start does not start it again.
seed "Later|Tomorrow|3|86400||1" "Crash|sh -c \"echo ran >> $work/crash-runs; kill -9 \$(cat $work/kalvor.pid)\"|10|-60|0|2"
start_kalvor killed
wait_for 30 sh -c "! kill -0 $kalvor_pid" || fail "the program did not kill Kalvor"
[ "$(lines "$work/crash-runs")" -eq 1 ] || fail "the program ran $(lines "$work/crash-runs") times before the kill"
start_kalvor after-kill 60
main_window after-kill
sleep 12
[ "$(lines "$work/crash-runs")" -eq 1 ] || fail "the program ran again after the kill"
[ "$(descriptions)" = "Later" ] || fail "the event file holds: $(descriptions)"
end_kalvor "$kalvor_pid"
ok "a program started just before Kalvor was killed did not start again"

# 4. A mail on its way when the session ends: the server takes its time after the message; Kalvor
# waits for it, stores the move and ends. Then one that takes too long: it is not sent again.
cat >"$work/slow-server.py" <<'PY'
import sys, time, asyncio
from aiosmtpd.controller import Controller
received, delay, port = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
class Slow:
    async def handle_DATA(self, server, session, envelope):
        with open(received, "a") as f:
            f.write("data\n")
        await asyncio.sleep(delay)
        return "250 OK"
Controller(Slow(), hostname="127.0.0.1", port=port).start()
while True:
    time.sleep(1)
PY
for delay in 4 30; do
    port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    received=$work/received-$delay
    env -u LD_PRELOAD "$python" "$work/slow-server.py" "$received" "$delay" "$port" &
    pids+=($!)
    wait_for 20 "$python" -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" ||
        fail "the SMTP server did not start"
    printf '[Mail]\nServer=127.0.0.1\nPort=%s\nSecurity=none\nFrom=kalvor@example.org\n' "$port" \
        >"$XDG_CONFIG_HOME/Kalvor/mail.ini"
    chmod 600 "$XDG_CONFIG_HOME/Kalvor/mail.ini"
    seed "Report|The figures|13|-60|a@example.com|0"
    start_kalvor "mail-$delay"
    wait_for 30 test -s "$received" || fail "the mail did not reach the server"
    if [ "$delay" -eq 4 ]; then
        end_kalvor "$kalvor_pid" 15
        "$python" - "$events" "$start_time" <<'PY' || fail "the mail sent was not moved on"
import datetime, struct, sys
data = open(sys.argv[1], "rb").read()
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S") - datetime.timedelta(seconds=60)
expected = (start + datetime.timedelta(days=1) - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)
assert abs(struct.unpack_from("<d", data, 1054)[0] - expected) < 1e-6
PY
    else
        SECONDS=0
        end_kalvor "$kalvor_pid" 25
        [ "$SECONDS" -ge 8 ] || fail "Kalvor did not wait for the mail on its way"
    fi
    start_kalvor "mail-$delay-again" 60
    main_window "mail-$delay-again"
    [ "$told" -eq $((delay == 30)) ] || fail "the next start told=$told after a mail that took ${delay} s"
    sleep 12
    [ "$(lines "$received")" -eq 1 ] || fail "the mail was sent $(lines "$received") times"
    end_kalvor "$kalvor_pid"
done
ok "a mail on its way at the end is finished and stored, or, when it takes too long, not sent again"

echo "$passed passed, 0 failed"
