#!/bin/sh
# Set up, build and run the whole test suite.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
cd "${QMLAUNCH_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j "$(nproc)"
