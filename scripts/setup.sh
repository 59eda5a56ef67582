#!/bin/sh
# Installs the Debian packages of scripts/debian-packages.txt that are missing,
# then configures and builds QmLaunch in ./build. Run as root or through sudo.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
packages=$(grep -v '^#' "$here/scripts/debian-packages.txt" | tr '\n' ' ')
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
cmake --build "$build" -j "$(nproc)"
