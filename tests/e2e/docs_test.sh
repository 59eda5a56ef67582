#!/bin/sh
# The manual renders without a warning and names every option of the usage;
# the bash completion completes an option and an event's description, and
# offers every option of the usage.
# usage: docs_test.sh QMLAUNCH SOURCE_DIR SAMPLE_SCHEDULE_SCRIPT
set -eu
qmlaunch=$1 source=$2 sample=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../support/private-home.sh"
private_home "$tmp"
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*"; exit 1; }
manual="$source/docs/qmlaunch.1"
completion="$source/packaging/qmlaunch.bash-completion"

warnings=$(groff -ww -z -man -t "$manual" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"

mkdir "$tmp/launcher"
cp "$qmlaunch" "$tmp/launcher/qmlaunch"
python3 "$sample" "$tmp/launcher/qmlaunch.dat"
exe="$tmp/launcher/qmlaunch"

complete() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qmlaunch; printf "%s\n" "${COMPREPLY[@]}"' \
        sh "$completion" "$@"
}
[ "$(complete qmlaunch --exp)" = "--export" ] || fail "completes --exp as: $(complete qmlaunch --exp)"
[ "$(complete "$exe" --run-now Noo)" = 'Noon\ backup' ] || fail "completes an event as: $(complete "$exe" --run-now Noo)"
[ "$(complete "$exe" --skip-next "" | wc -l)" -eq 7 ] || fail "offers not every event: $(complete "$exe" --skip-next '')"

# One version: the build's, which --version prints.
version=$("$exe" --version | sed -n 's/^QmLaunch //p')
grep -q "^\.TH QMLAUNCH 1 \"[^\"]*\" \"QmLaunch $version\"" "$manual" || fail "the manual is not of version $version"

offered=$(complete qmlaunch -)
for option in $("$exe" --help | grep -o -- '^  --[a-z-]*'); do
    grep -q -- "$(echo "$option" | sed 's/-/\\\\-/g')" "$manual" || fail "the manual does not name $option"
    echo "$offered" | grep -qx -- "$option" || fail "completion does not offer $option"
done
offered=$(complete qmlaunch --history -)
for modifier in $("$exe" --help | grep -o -- '^    --[a-z-]*'); do
    grep -q -- "$(echo "$modifier" | sed 's/-/\\\\-/g')" "$manual" || fail "the manual does not name $modifier"
    echo "$offered" | grep -qx -- "$modifier" || fail "completion does not offer $modifier after --history"
done
classes=$("$exe" --help | tr '\n' ' ' | sed 's/.*class of outcome://; s/--follow.*//' | tr -d ',')
[ -n "$classes" ] || fail "the usage names no outcome class"
offered=$(complete qmlaunch --history --outcome "")
for class in $classes; do
    echo "$offered" | grep -qx -- "$class" || fail "completion does not offer the outcome class $class"
    grep -q -- "$(echo "$class" | sed 's/-/\\\\-/g')" "$manual" || fail "the manual does not name the class $class"
done
echo "1 passed, 0 failed"
