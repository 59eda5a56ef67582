#!/bin/sh
# Set up, build and run the whole test suite: the normal build, the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzz target over its committed seeds.
# QMLAUNCH_QUICK=1 runs the normal build's tests only. The builds go to
# QMLAUNCH_BUILD_DIR (./build), its -asan and -fuzz siblings; QMLAUNCH_JOBS
# limits the jobs at once. QMLAUNCH_TEST_DATE runs the tests with the clock
# at another moment (below).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" --tests -DQMLAUNCH_TESTS=ON
jobs=${QMLAUNCH_JOBS:-$(nproc)}
build="${QMLAUNCH_BUILD_DIR:-$here/build}"

# Every test makes a home of its own. The suite runs with HOME at an empty
# folder and the XDG folders unset, so that a test that forgets lands here
# and not in the caller's files; what the launcher writes is looked for
# afterwards.
guard=$(mktemp -d)
trap 'rm -rf "$guard"' EXIT
# ctest runs in a session of its own, and every process it starts inherits
# a mark in its environment; whatever still has either once ctest has ended
# (a bus, a server or a program a test left behind, re-parented to init) is
# named, ended by its pid, and fails the run.
mark="$$-$(date +%s%N)"
leftovers() {
    { grep -lsz "^QMLAUNCH_TEST_RUN=$mark\$" /proc/[0-9]*/environ | sed 's,^/proc/\([0-9]*\)/environ$,\1,'
      ps -e -o pid= -o sid= -o stat= | awk -v sid="$1" '$2 == sid && $3 !~ /^Z/ { print $1 }'; } |
        sort -un | tr '\n' ' '
}
end_leftovers() {
    # A process that was ending with its test gets a moment to go.
    left=$(leftovers "$1")
    [ -z "$left" ] || { sleep 2; left=$(leftovers "$1"); }
    [ -n "$left" ] || return 0
    echo "FAIL: the suite left these processes running:"
    # shellcheck disable=SC2086 # a list of pids
    ps -o pid=,ppid=,args= -p "$(echo $left | tr ' ' ,)" || true
    # shellcheck disable=SC2086
    kill -TERM $left 2>/dev/null || true
    sleep 2
    # shellcheck disable=SC2086
    kill -KILL $(leftovers "$1") 2>/dev/null || true
    return 1
}
# QMLAUNCH_TEST_DATE="2028-02-29 12:00:00" (local time, as date -d reads
# it) runs each suite with the clock of every test process starting there
# and going on; the build names what to preload (libfaketime, and a shim
# that keeps it from leaving files in /dev/shm).
faked_clock() {
    [ -n "${QMLAUNCH_TEST_DATE:-}" ] || return 0
    moment=$(date -d "$QMLAUNCH_TEST_DATE" +%s) || { echo "QMLAUNCH_TEST_DATE: no date" >&2; exit 2; }
    offset=$((moment - $(date +%s)))
    case $offset in -*) ;; *) offset="+$offset" ;; esac
    # Under AddressSanitizer the preloaded library comes before its runtime.
    echo "LD_PRELOAD=$(cat "$1/tests/faketime-preload") FAKETIME=$offset" \
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}
suite() {
    sidfile="$guard/ctest.sid"
    clock=$(faked_clock "$1") || exit 2
    [ -z "$clock" ] || echo "== the clock at $QMLAUNCH_TEST_DATE${TZ:+ ($TZ)}"
    # The session leader writes its pid, which is the session's id.
    # shellcheck disable=SC2086 # the clock's settings are words
    (cd "$1" && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u FAKETIME_SHARED \
        HOME="$guard" \
        QMLAUNCH_TEST_RUN="$mark" $clock setsid -w sh -c 'echo $$ > "$0"; exec "$@"' "$sidfile" \
        ctest --output-on-failure -j "$jobs") && passed=1 || passed=0
    end_leftovers "$(cat "$sidfile")" || passed=0
    leaked=$(cd "$guard" && ls -d .config/QmLaunch.ini .local/state/qmlaunch .local/share/qmlaunch 2>/dev/null || true)
    if [ -n "$leaked" ]; then
        echo "FAIL: a test wrote the launcher's files into the caller's home: $leaked"
        exit 1
    fi
    [ "$passed" = 1 ] || exit 1
}

suite "$build"
[ "${QMLAUNCH_QUICK:-0}" = 1 ] && exit 0

echo "== sanitizer build"
cmake -S "$here" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMLAUNCH_SANITIZE=ON
cmake --build "$build-asan" -j "$jobs"
suite "$build-asan"

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S "$here" -B "$build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQMLAUNCH_FUZZ=ON -DQMLAUNCH_TESTS=OFF
cmake --build "$build-fuzz" -j "$jobs"
"$here/fuzz/run.sh" "$build-fuzz" "${QMLAUNCH_FUZZ_SECONDS:-10}"
