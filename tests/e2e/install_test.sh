#!/usr/bin/env bash
# Installs the built Kalvor for one user (`cmake --install --prefix ~/.local`) into a scratch home
# and checks what a desktop session would find: the menu and autostart entries, whose Exec line,
# run as the session runs it (the prefix's bin folder not on the PATH), starts Kalvor; a stripped
# program; the icon, the man page and the AppStream metainfo.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'kill "${started:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

export HOME=$work/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
prefix=$HOME/.local
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }

autostart=$HOME/.config/autostart/kalvor.desktop
[ -f "$autostart" ] || fail "no autostart entry in ~/.config/autostart"
[ -f "$prefix/share/applications/kalvor.desktop" ] || fail "no menu entry"
exec_line=$(sed -n 's/^Exec=//p' "$autostart")
[ "$exec_line" = "$prefix/bin/kalvor" ] || fail "the autostart entry runs '$exec_line'"
echo "ok: menu and autostart entries name $exec_line"

readelf -S "$prefix/bin/kalvor" | grep -q '\.symtab' && fail "the installed program is not stripped"
for f in share/icons/hicolor/scalable/apps/kalvor.svg share/icons/hicolor/48x48/apps/kalvor.png \
         share/man/man1/kalvor.1 share/metainfo/kalvor.metainfo.xml; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
echo "ok: stripped, with icons, man page and metainfo"

# As the session starts it: a bare PATH without ~/.local/bin, no terminal.
mkdir -p "$work/run" && chmod 700 "$work/run"
env -i HOME="$HOME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 sh -c "exec $exec_line" >"$work/kalvor.log" 2>&1 &
started=$!
# Kalvor makes its (empty) event file as it starts.
for _ in $(seq 1 100); do
    [ -e "$HOME/.local/share/Kalvor/KALVOR.DAT" ] && break
    kill -0 "$started" 2>/dev/null || { cat "$work/kalvor.log"; fail "Kalvor ended at once"; }
    sleep 0.1
done
[ -e "$HOME/.local/share/Kalvor/KALVOR.DAT" ] || fail "Kalvor did not start"
kill -TERM "$started"
wait "$started" || true
echo "ok: the autostart entry's Exec line started Kalvor"
echo "3 passed, 0 failed"
