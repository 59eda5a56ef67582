#!/bin/sh
# Set up, build and start the launcher. Extra arguments go to qmlaunch
# (for instance CONFIG to open the configuration first).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
exec "${QMLAUNCH_BUILD_DIR:-$here/build}/app/qmlaunch" "$@"
