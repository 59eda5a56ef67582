#!/bin/sh
# The heartbeat's figures: launch latency phase-locked and free-running, and
# seconds no tick saw over ten minutes idle and with every core busy.
# usage: bench/tick-figures.sh BUILD_BENCH_DIR [SECONDS]
set -eu
bin=$1/bench/ticklatency
seconds=${2:-600}
"$bin" latency locked 60
"$bin" latency free 60
# The two coverage runs go side by side.
"$bin" coverage locked "$seconds" & a=$!
"$bin" coverage free "$seconds" & b=$!
wait $a $b
# A load generator at normal priority on every core; ended by pid.
pids=""
for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    pids="$pids $!"
done
trap 'kill $pids 2>/dev/null' EXIT
echo "with every core busy:"
"$bin" coverage locked "$seconds" & a=$!
"$bin" coverage free "$seconds" & b=$!
wait $a $b
"$bin" latency locked 60
"$bin" latency free 60
