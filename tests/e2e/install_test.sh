#!/bin/sh
# cmake --install into a folder inside a fresh home: the launcher folder, the
# menu entry and icons where the desktop finds them, the autostart entry on
# request, and the installed program answering --version and --help.
# usage: install_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../support/private-home.sh"
private_home "$tmp"
dir="$HOME/qm launch"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$dir" >/dev/null
[ -x "$dir/qmlaunch" ] || fail "no executable"
[ -f "$dir/qmlaunch.dat" ] || fail "no schedule beside it"
entry="$HOME/.local/share/applications/qmlaunch.desktop"
[ -f "$entry" ] || fail "no menu entry"
grep -q "^Exec=\"$dir/qmlaunch\"$" "$entry" || fail "Exec does not name the installed program: $(grep ^Exec "$entry")"
desktop-file-validate "$entry" || fail "menu entry does not validate"
for size in 16 32 48 256; do
    [ -f "$HOME/.local/share/icons/hicolor/${size}x${size}/apps/qmlaunch.png" ] || fail "no ${size}px icon"
done
[ ! -e "$HOME/.config/autostart/qmlaunch.desktop" ] || fail "autostart placed without being asked"

# A second install keeps the operator's schedule.
printf 'x%.0s' $(seq 1048) > "$dir/qmlaunch.dat"
cmake --install "$build" --prefix "$dir" >/dev/null
[ "$(wc -c < "$dir/qmlaunch.dat")" -eq 1048 ] || fail "reinstall replaced the schedule"

cmake --install "$build" --prefix "$dir" --component autostart >/dev/null
auto="$HOME/.config/autostart/qmlaunch.desktop"
[ -f "$auto" ] || fail "no autostart entry"
desktop-file-validate "$auto" || fail "autostart entry does not validate"

# The manual through the launcher folder on PATH, and the completion where
# bash-completion looks for a user's own.
PATH="$dir:$PATH" man -w qmlaunch | grep -qx "$dir/share/man/man1/qmlaunch.1" || fail "man does not find qmlaunch(1)"
[ -f "$HOME/.local/share/bash-completion/completions/qmlaunch" ] || fail "no bash completion"

# GNOME Shell's extension as a user extension, in a folder named after its
# uuid (the shell loads it only there).
extensions="$HOME/.local/share/gnome-shell/extensions"
metadata=$(ls "$extensions"/*/metadata.json 2>/dev/null) || fail "no GNOME Shell extension"
uuid=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uuid"])' "$metadata")
[ "$metadata" = "$extensions/$uuid/metadata.json" ] || fail "extension folder $metadata is not its uuid $uuid"
[ -f "$extensions/$uuid/extension.js" ] || fail "no extension.js"

# The systemd user unit, where a user manager looks, starting the installed
# program by its path.
unit="$HOME/.local/share/systemd/user/qmlaunch.service"
[ -f "$unit" ] || fail "no systemd user unit"
grep -qx "ExecStart=\"$dir/qmlaunch\"" "$unit" || fail "ExecStart does not name the program: $(grep ^ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
    systemd-analyze --user --man=no verify "$unit" || fail "the unit does not verify"
fi

"$dir/qmlaunch" --version | grep -q "^QmLaunch 0.96$" || fail "--version"
"$dir/qmlaunch" --help > "$tmp/help"
grep -q CONFIG "$tmp/help" || fail "--help does not mention CONFIG"
grep -q "$dir/qmlaunch.dat" "$tmp/help" || fail "--help does not show where the schedule lives"
grep -q "$HOME/.config/QmLaunch.ini" "$tmp/help" || fail "--help does not show where the settings live"
echo "1 passed, 0 failed"
