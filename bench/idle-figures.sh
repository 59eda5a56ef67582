#!/bin/sh
# Idle cost and memory of the launcher against bare Qt windows, all measured
# side by side in one run on a private Xvfb display with openbox:
#   launcher shown       the launcher waiting on a schedule with nothing due
#   launcher minimised   the same, minimised (a copy in a folder of its own)
#   floor: animate       a bare Qt window animating the same strip and display
#   floor: controls      the launcher's strip and clock in a bare window
#   floor: heartbeat     a bare Qt window, minimised, with a 500 ms timer
#   floor: still         a bare Qt window that does not animate, minimised
# and, given a second launcher executable (another build), that one shown and
# minimised beside them. CPU is what each process's threads ran (nanoseconds
# from /proc/PID/task/*/schedstat) over the window; memory is Private_Dirty
# from /proc/PID/smaps_rollup at its end.
# usage: bench/idle-figures.sh BUILD_BENCH_DIR [SECONDS] [OTHER_QMLAUNCH]
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-60}
other=${3:-}
floor=$build/bench/idlefloor
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
. "$(dirname "$0")/../tests/support/private-home.sh"
private_home "$work"

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
while [ ! -e "/tmp/.X11-unix/X$display" ]; do sleep 0.1; done
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
sleep 1

names=""
# name label command...: one process to measure.
start() {
    name=$1
    eval "label_$name=\$2"
    shift 2
    "$@" >"$work/$name.log" 2>&1 &
    pids="$pids $!"
    eval "pid_$name=$!"
    names="$names $name"
}
# Each launcher runs from a folder of its own: the schedule lives beside the
# executable, and one launcher runs per schedule.
launcher_in() {
    mkdir -p "$work/$1/config" "$work/$1/state"
    cp "$2" "$work/$1/qmlaunch"
    # Written just now: unflushed pages of the copy would count as dirty.
    sync "$work/$1/qmlaunch"
    "$floor" schedule "$work/$1"
    echo "$work/$1"
}
run_launcher() {
    cd "$1" && XDG_CONFIG_HOME="$1/config" XDG_STATE_HOME="$1/state" exec ./qmlaunch
}
start shown "launcher shown" run_launcher "$(launcher_in shown "$build/app/qmlaunch")"
start minimised "launcher minimised" run_launcher "$(launcher_in minimised "$build/app/qmlaunch")"
if [ -n "$other" ]; then
    start othershown "other shown" run_launcher "$(launcher_in othershown "$other")"
    start otherminimised "other minimised" run_launcher "$(launcher_in otherminimised "$other")"
fi
start animate "floor: animate" "$floor" animate
start controls "floor: controls" "$floor" controls
start heartbeat "floor: heartbeat" "$floor" heartbeat
start still "floor: still" "$floor" still

# Past the five-second splash, then minimise some of them.
sleep 8
for n in minimised otherminimised heartbeat still; do
    eval "p=\${pid_$n:-}"
    [ -n "$p" ] || continue
    for w in $(xdotool search --onlyvisible --pid "$p"); do
        xdotool windowminimize "$w"
    done
done
sleep 3

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
dirty_kib() { awk '/^Private_Dirty:/ { print $2 }' /proc/"$1"/smaps_rollup; }

for n in $names; do
    eval "begin_$n=\$(cpu_ns \$pid_$n)"
done
sleep "$seconds"
for n in $names; do
    eval "end_$n=\$(cpu_ns \$pid_$n); dirty_$n=\$(dirty_kib \$pid_$n)"
done

echo "idle over $seconds s, display :$display, openbox, $(nproc) cores"
printf '%-20s %12s %10s %16s\n' process "CPU ms" "% of core" "Private_Dirty"
for n in $names; do
    eval "l=\$label_$n; b=\$begin_$n; e=\$end_$n; d=\$dirty_$n"
    awk -v l="$l" -v b="$b" -v e="$e" -v s="$seconds" -v d="$d" 'BEGIN {
        ms = (e - b) / 1e6
        printf "%-20s %12.1f %10.3f %12.2f MiB\n", l, ms, ms / (s * 10), d / 1024 }'
done
# name floor: CPU and memory as a multiple of the floor's.
ratio() {
    eval "a=\$(( end_$1 - begin_$1 )); b=\$(( end_$2 - begin_$2 )); ma=\$dirty_$1; mb=\$dirty_$2"
    eval "la=\$label_$1; lb=\$label_$2"
    awk -v a="$a" -v b="$b" -v ma="$ma" -v mb="$mb" -v t="$la / $lb" 'BEGIN {
        cpu = b > 0 ? sprintf("%.2f", a / b) : "(the floor ran nothing)"
        printf "%-40s CPU %s, memory %.2f\n", t, cpu, ma / mb }'
}
ratio shown animate
ratio shown controls
ratio minimised heartbeat
ratio minimised still
if [ -n "$other" ]; then
    ratio othershown animate
    ratio otherminimised heartbeat
fi
