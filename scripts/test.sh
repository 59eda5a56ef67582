#!/bin/sh
# Set up, build and run the whole test suite: the normal build, the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzz target over its committed seeds.
# QMLAUNCH_QUICK=1 runs the normal build's tests only.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
jobs=$(nproc)

cd "${QMLAUNCH_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j "$jobs"
[ "${QMLAUNCH_QUICK:-0}" = 1 ] && exit 0

echo "== sanitizer build"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMLAUNCH_SANITIZE=ON
cmake --build "$here/build-asan" -j "$jobs"
(cd "$here/build-asan" && ctest --output-on-failure -j "$jobs")

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQMLAUNCH_FUZZ=ON -DQMLAUNCH_TESTS=OFF
cmake --build "$here/build-fuzz" -j "$jobs"
"$here/fuzz/run.sh" "$here/build-fuzz" "${QMLAUNCH_FUZZ_SECONDS:-10}"
