#!/usr/bin/env bash
# Installs the built Kalvor for one user (`cmake --install --prefix ~/.local`) into a scratch home
# whose name has characters special to patterns, from an empty folder, and checks what a desktop
# session would find: the menu and autostart entries, whose Exec lines, run as the session runs them
# (the prefix's bin folder not on the PATH), start Kalvor; a stripped program; the icon, the man
# page and AppStream metainfo that validates as installed; an autostart entry the user switched off
# or deleted stays so when installing again; --help and --version answer without a display.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'kill "${started:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }

export HOME="$work/home+[1]"
unset XDG_CONFIG_HOME
mkdir -p "$HOME" "$work/empty"
prefix=$HOME/.local
install() {
    (cd "$work/empty" && cmake --install "$build" --prefix "$prefix") >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "cmake --install failed"; }
}
install
[ -z "$(ls -A "$work/empty")" ] || fail "installing wrote into the folder it ran from: $(ls -A "$work/empty")"

id=io.github.kalvor.kalvor
autostart=$HOME/.config/autostart/kalvor.desktop
menu=$prefix/share/applications/$id.desktop
[ -f "$autostart" ] || fail "no autostart entry in ~/.config/autostart"
[ -f "$menu" ] || fail "no menu entry"
[ "$(sed -n 's/^Exec=//p' "$menu")" = "$prefix/bin/kalvor" ] || fail "the menu entry runs '$(sed -n 's/^Exec=//p' "$menu")'"
exec_line=$(sed -n 's/^Exec=//p' "$autostart")
[ "$exec_line" = "$prefix/bin/kalvor --tray" ] || fail "the autostart entry runs '$exec_line'"
ok "menu and autostart entries name $prefix/bin/kalvor, the autostart one starting in the tray"

readelf -S "$prefix/bin/kalvor" | grep -q '\.symtab' && fail "the installed program is not stripped"
module=$(find "$prefix" -name kalvor-mail.so)
[ -n "$module" ] || fail "the mail module was not installed"
readelf -S "$module" | grep -q '\.symtab' && fail "the installed mail module is not stripped"
for f in share/icons/hicolor/scalable/apps/kalvor.svg share/icons/hicolor/48x48/apps/kalvor.png \
         share/man/man1/kalvor.1 share/metainfo/$id.metainfo.xml; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
appstreamcli validate-tree --no-net "$prefix" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "the installed metainfo does not validate"; }
ok "stripped, with icons, man page and metainfo that validates as installed"

env -i PATH=/usr/bin:/bin "$prefix/bin/kalvor" --help | grep -q -- "--tray" || fail "--help did not answer"
[ "$(env -i PATH=/usr/bin:/bin "$prefix/bin/kalvor" --version)" = "Kalvor 1.0.0" ] || fail "--version did not answer"
rc=0
env -i PATH=/usr/bin:/bin "$prefix/bin/kalvor" --no-such-option 2>"$work/refused" || rc=$?
[ "$rc" -eq 2 ] && grep -q "no-such-option" "$work/refused" || fail "an unknown option ended with $rc"
ok "--help and --version answer without a display; an unknown option is refused with 2"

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
ok "the autostart entry's Exec line started Kalvor"

# The user switches autostart off, or deletes the entry; installing again keeps that choice.
echo "Hidden=true" >>"$autostart"
install
grep -q "^Hidden=true" "$autostart" || fail "installing again switched autostart back on"
rm "$autostart"
install
[ ! -e "$autostart" ] || fail "installing again brought back the deleted autostart entry"
ok "installing again keeps autostart switched off or deleted"
echo "$passed passed, 0 failed"
