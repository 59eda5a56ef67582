#!/bin/sh
# Start-up time and resident memory of the launcher with an oversized data
# file, against the same launcher with a full schedule (1000 records, the
# floor), each case in one run:
#   floor       1000 records, every weekday
#   100k        100,000 records, every weekday (105 MB)
#   2G sparse   1000 records, then a hole to 2 GiB
# Start-up is from the start until --list first shows today's rows (the
# 5-second splash included, as in every case); memory is VmRSS from
# /proc/PID/status then and with the configuration dialog open, and VmHWM
# (the peak) at the end. Offscreen, on a private session bus.
# Given a second launcher executable (another build), it runs beside.
# usage: bench/bigfile-figures.sh QMLAUNCH [OTHER_QMLAUNCH]
set -eu
work=$(mktemp -d)
bus_pid=""
cleanup() {
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The private home first: it points the session bus nowhere, and then at this one.
. "$(dirname "$0")/../tests/support/private-home.sh"
private_home "$work"
dbus-daemon --session --nofork --print-address=1 --address="unix:tmpdir=$work" >"$work/bus" &
bus_pid=$!
while [ ! -s "$work/bus" ]; do sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
export QT_QPA_PLATFORM=offscreen QMLAUNCH_NO_ERROR_BOX=1

# records N FILE: N maintenance records for every weekday at 03:00:00.
records() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
n, path = int(sys.argv[1]), sys.argv[2]
def short(text, cap):
    b = text.encode("cp1252")
    return bytes([len(b)]) + b + bytes(cap - len(b))
with open(path, "wb") as f:
    for i in range(n):
        f.write(short("r%06d" % i, 255) + short("03:00:00", 8) + struct.pack("<h", 2) + bytes([1] * 7)
                + struct.pack("<h", 3) + bytes(1) + short("", 255) * 3 + struct.pack("<h", 0) + bytes(1))
PY
}
records 1000 "$work/floor.dat"
records 100000 "$work/100k.dat"
cp "$work/floor.dat" "$work/2G.dat" && truncate -s 2G "$work/2G.dat"

now() { date +%s.%N; }
# measure LABEL QMLAUNCH DATAFILE
measure() {
    dir=$(mktemp -d "$work/run.XXXX")
    cp "$2" "$dir/qmlaunch"
    cp --sparse=always "$3" "$dir/qmlaunch.dat"
    start=$(now)
    "$dir/qmlaunch" >"$dir/log" 2>&1 &
    pid=$!
    until "$dir/qmlaunch" --list 2>/dev/null | grep -q r00000; do
        kill -0 "$pid" 2>/dev/null || { echo "$1: the launcher ended"; cat "$dir/log"; return 1; }
        sleep 0.1
    done
    ready=$(now)
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    # The configuration dialog, opened by a second start; --hold answers 3
    # while it is open.
    "$dir/qmlaunch" CONFIG >/dev/null 2>&1
    code=0
    until [ "$code" = 3 ]; do
        code=0
        "$dir/qmlaunch" --hold >/dev/null 2>&1 || code=$?
        sleep 0.1
    done
    dialog=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    printf '| %s | %.1f s | %d MiB | %d MiB | %d MiB |\n' "$1" "$(echo "$ready - $start" | bc)" $((rss / 1024)) \
        $((dialog / 1024)) $((hwm / 1024))
    rm -rf "$dir"
}

echo "| case | start-up | VmRSS at start | VmRSS, dialog open | VmHWM |"
echo "|---|---|---|---|---|"
for exe in "$@"; do
    tag=$(basename "$(dirname "$(dirname "$exe")")")
    for c in floor 100k 2G; do
        measure "$tag: $c" "$exe" "$work/$c.dat"
    done
done
