#!/bin/sh
# Installs the Debian packages of scripts/debian-packages.txt that are missing
# (with --tests those of scripts/debian-packages-test.txt too), then
# configures and builds QmLaunch in ./build (QMLAUNCH_BUILD_DIR), with
# QMLAUNCH_JOBS jobs at once (all cores unless set). Further arguments go to
# cmake. Installing needs root or sudo.
# usage: setup.sh [--tests] [CMAKE_ARGUMENTS...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
lists="$here/scripts/debian-packages.txt"
if [ "${1:-}" = --tests ]; then
    lists="$lists $here/scripts/debian-packages-test.txt"
    shift
fi
# shellcheck disable=SC2086 # the lists are two known paths
packages=$(cat $lists | grep -v '^#' | tr '\n' ' ')
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi
build="${QMLAUNCH_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j "${QMLAUNCH_JOBS:-$(nproc)}"
