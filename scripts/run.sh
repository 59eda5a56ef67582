#!/bin/sh
# Set up, build and start the launcher: only what the launcher needs is
# installed and built (no test suite). It needs a graphical session. Extra
# arguments go to qmlaunch (for instance CONFIG to open the configuration
# first).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" -DQMLAUNCH_TESTS=OFF
exec "${QMLAUNCH_BUILD_DIR:-$here/build}/app/qmlaunch" "$@"
