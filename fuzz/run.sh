#!/bin/sh
# Runs each fuzz target for a few seconds over a copy of its committed seeds.
# usage: fuzz/run.sh BUILD_DIR SECONDS
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../tests/support/private-home.sh"
private_home "$work"
for target in datafile settings scheduletext ledcaption historyline; do
    binary="$build/fuzz/fuzz_$target"
    [ -x "$binary" ] || { echo "fuzz_$target: not built at $binary" >&2; exit 1; }
    mkdir -p "$work/$target"
    cp "$here/corpus/$target/"* "$work/$target/" 2>/dev/null || true
    echo "fuzz_$target: $seconds s"
    "$binary" -max_total_time="$seconds" -max_len=12000 -print_final_stats=1 "$work/$target" 2>"$work/$target.log" \
        || { tail -50 "$work/$target.log"; exit 1; }
    grep -E 'stat::number_of_executed_units' "$work/$target.log" || true
done
echo "fuzz: no crash"
