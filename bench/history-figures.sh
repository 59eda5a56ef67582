#!/bin/sh
# Time and peak memory of `qmlaunch --history` on hostile and full histories,
# for each launcher executable given (another build beside this one):
#   no breaks    a 50 MB history.log without a line break, a NUL inside
#   full         history.log and four old files of 1 MiB of ordinary lines
#   filtered     the same, --history --outcome failed --since 2026-12-01
# Figures are wall time and maximum resident set size from /usr/bin/time.
# usage: bench/history-figures.sh QMLAUNCH [QMLAUNCH...]
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
. "$(dirname "$0")/../tests/support/private-home.sh"
private_home "$work"

mkdir -p "$work/broken/qmlaunch" "$work/full/qmlaunch"
head -c 50000000 /dev/zero | tr '\0' 'x' > "$work/broken/qmlaunch/history.log"
printf '\0tail' >> "$work/broken/qmlaunch/history.log"
python3 - "$work/full/qmlaunch" <<'PY'
import os, sys
line = "2026-12-%02dT08:00:%02d+01:00\t@08:00:00\tNightly backup %d\tprogram exited with status %d after 2 s\n"
for name in ["history.log"] + ["history.log.%d" % n for n in range(1, 5)]:
    with open(os.path.join(sys.argv[1], name), "w") as f:
        size, n = 0, 0
        while size < 1024 * 1024 - 200:
            text = line % (1 + n % 28, n % 60, n, n % 5)
            f.write(text)
            size += len(text)
            n += 1
PY

for exe in "$@"; do
    echo "$exe"
    for case in "no-breaks broken" "full full" "filtered full --outcome failed --since 2026-12-01"; do
        set -- $case
        name=$1 state=$2
        shift 2
        XDG_STATE_HOME="$work/$state" /usr/bin/time -f "  $name: %e s, %M KiB" "$exe" --history "$@" \
            >/dev/null 2>"$work/err" || true
        tail -n 1 "$work/err"
    done
done
