#!/bin/sh
# Makes the README's screenshots under Xvfb with openbox: the main window
# running a sample schedule, the configuration dialog and the event editor;
# then the main window at the scales 1, 1.5 and 2 (main-window-1x.png etc.).
# usage: scripts/screenshots.sh [BUILD_DIR]   (writes docs/screenshots/*.png)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
if [ -z "${SCREENSHOTS_INNER:-}" ]; then
    SCREENSHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

out="$here/docs/screenshots"
tmp=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$out"
. "$here/tests/support/private-home.sh"
private_home "$tmp"
unset QT_QPA_PLATFORM
cp "$build/app/qmlaunch" "$tmp/"
python3 "$here/scripts/sample-schedule.py" "$tmp/qmlaunch.dat"

openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

# The window by its exact title, once it is on screen.
window() {
    xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}
shot() {
    sleep "$2"
    import -frame -window "$1" "$out/$3"
    echo "wrote $out/$3"
}

# main_window SCALE FILE
main_window() {
    QT_SCALE_FACTOR=$1 "$tmp/qmlaunch" &
    launcher=$!
    pids="$pids $launcher"
    main=$(window "Kestrion Media Quillmoor Launcher v0.96")
    shot "$main" 2 "$2"
    kill "$launcher"
    wait "$launcher" 2>/dev/null || true
}
main_window 1 main-window.png
for scale in 1 1.5 2; do
    main_window "$scale" "main-window-${scale}x.png"
done

"$tmp/qmlaunch" CONFIG &
launcher=$!
pids="$pids $launcher"
conf=$(window "Kestrion Media Quillmoor Launcher v0.96 - Configuration")
xdotool windowactivate --sync "$conf"
# The "Events" page, its first event selected.
xdotool mousemove --window "$conf" 95 74 click 1
shot "$conf" 1 configuration.png
# Edit opens the event editor on it.
xdotool mousemove --window "$conf" 411 218 click 1
editor=$(window "Kestrion Media Quillmoor Launcher v0.96- Event Editor")
shot "$editor" 1 event-editor.png
kill "$launcher"
