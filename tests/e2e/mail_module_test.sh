#!/usr/bin/env bash
# The mail stack (libcurl, its TLS, the keyring) lives in a module loaded when mail is first used:
# a Kalvor that never sends a mail has none of it mapped; one whose mail event fires loads it and
# the mail arrives at a real SMTP server (aiosmtpd on loopback).
# Runs the built kalvor on the offscreen platform, on a clock faked by libfaketime.
set -euo pipefail
kalvor=$(realpath "$1")
start_time="2026-12-11 10:15:05"
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
require "$python" "$faketime_lib"
"$python" -c "import aiosmtpd" || { echo "FAIL: aiosmtpd is not installed"; exit 1; }

start_scratch_user
export QT_QPA_PLATFORM=offscreen
events=$XDG_DATA_HOME/Kalvor/KALVOR.DAT
mkdir -p "$XDG_CONFIG_HOME/Kalvor"
chmod 700 "$XDG_CONFIG_HOME/Kalvor"
on_fake_clock=(env LD_PRELOAD="$faketime_lib" FAKETIME="@$start_time" FAKETIME_DONT_FAKE_MONOTONIC=1)
mail_stack='libcurl|libssl|libcrypto|libgnutls|qt6keychain|kalvor-mail'

fail() { echo "FAIL: $*"; [ -f "$work/kalvor.log" ] && cat "$work/kalvor.log"; exit 1; }

# Starts Kalvor and waits until its event file is loaded (the action log is made then).
start_kalvor() {
    rm -f "$XDG_DATA_HOME/Kalvor/KALVOR.RUN"
    "${on_fake_clock[@]}" "$kalvor" >"$work/kalvor.log" 2>&1 &
    kalvor_pid=$!
    pids+=($kalvor_pid)
    wait_for 30 test -s "$XDG_DATA_HOME/Kalvor/KALVOR.RUN" || fail "Kalvor did not load its events"
}

# 1. No mail event: nothing of the mail stack is mapped, also past the splash and the first scan.
: >"$events"
start_kalvor
sleep 5 # a time in which nothing may happen: there is no event to wait for
if grep -E "$mail_stack" "/proc/$kalvor_pid/maps" >"$work/mapped"; then
    fail "mapped without a mail sent: $(awk '{print $6}' "$work/mapped" | sort -u | tr '\n' ' ')"
fi
kill -TERM "$kalvor_pid"
wait "$kalvor_pid" || fail "kalvor ended with $? after SIGTERM"
echo "ok: a Kalvor that sends no mail maps none of the mail stack"

# 2. A missed daily mail with Run If Missed: it goes out through the module.
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
env -u LD_PRELOAD "$python" -m aiosmtpd -n -l "127.0.0.1:$port" -c aiosmtpd.handlers.Mailbox "$work/maildir" &
pids+=($!)
wait_for 20 "$python" -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" ||
    fail "the SMTP server did not start"
printf '[Mail]\nServer=127.0.0.1\nPort=%s\nSecurity=none\nFrom=kalvor@example.org\n' "$port" \
    >"$XDG_CONFIG_HOME/Kalvor/mail.ini"
chmod 600 "$XDG_CONFIG_HOME/Kalvor/mail.ini"
"$python" - "$events" "$start_time" <<'PY'
import datetime, struct, sys
start = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S") - datetime.timedelta(minutes=1)
when = (start - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)
record = b"Report".ljust(50) + b"The figures".ljust(1000) + struct.pack("<hhd", 13, 1, when)
record += b"a@example.com".ljust(1000) + bytes([0]) + struct.pack("<h", 0)
open(sys.argv[1], "wb").write(record)
PY
start_kalvor
wait_for 30 sh -c "ls '$work/maildir/new' | grep -q ." || fail "the mail did not arrive"
grep -q "kalvor-mail.so" "/proc/$kalvor_pid/maps" || fail "the mail went out without the module"
kill -TERM "$kalvor_pid"
wait "$kalvor_pid" || fail "kalvor ended with $? after SIGTERM"
echo "ok: a mail event loads the module and its mail arrives"
echo "2 passed, 0 failed"
