#!/bin/sh
# The heartbeat's figures: launch latency of the launcher (phase-locked and
# free-running) beside
# its floors (a bare phase-locked timer spawning the same program, without and
# with a session of its own), idle and with every core busy; and the seconds
# no tick saw over SECONDS (0 leaves that out), idle and busy.
# usage: bench/tick-figures.sh BUILD_BENCH_DIR [SECONDS] [EVENTS]
set -eu
bin=$1/bench/ticklatency
seconds=${2:-600}
events=${3:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../tests/support/private-home.sh"
private_home "$work"
latencies() {
    for timer in floor floor-session locked free; do
        "$bin" latency "$timer" "$events"
    done
}
coverage() {
    [ "$seconds" -gt 0 ] || return 0
    # The two coverage runs go side by side.
    "$bin" coverage locked "$seconds" & a=$!
    "$bin" coverage free "$seconds" & b=$!
    wait $a $b
}
echo "idle:"
latencies
coverage
# A load generator at normal priority on every core; ended by pid.
pids=""
for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    pids="$pids $!"
done
trap 'kill $pids 2>/dev/null; rm -rf "$work"' EXIT
echo "with every core busy:"
latencies
coverage
