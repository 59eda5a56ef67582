# Sourced by the shell scripts that run the launcher or install it:
# private_home DIR exports HOME and every XDG folder of a user's inside DIR,
# laid out as on a desktop and made, so nothing run from there reaches the
# user's own files, and sets what isolated.env beside this file says (no bus
# but one the script starts itself, no accessibility bridge);
# tests/e2e/e2e_common.py does the same for Python.
private_home() {
    # A sourced file cannot tell its own path: the scripts that source this
    # one lie in tests/e2e or in a folder at the top of the tree.
    settings=""
    for folder in "$(dirname "$0")/../support" "$(dirname "$0")/../tests/support"; do
        [ -f "$folder/isolated.env" ] && settings="$folder/isolated.env" && break
    done
    [ -n "$settings" ] || { echo "private_home: no isolated.env near $0" >&2; return 1; }
    while IFS= read -r line; do
        case $line in '#'* | '') continue ;; esac
        if [ -z "${line#*=}" ]; then unset "${line%%=*}"; else export "$line"; fi
    done < "$settings"
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" \
        XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$1/runtime"
    # The launcher's lock: its folder comes from the user id, under this root.
    export QMLAUNCH_TEST_LOCK_ROOT="$1/lockroot"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" \
        "$QMLAUNCH_TEST_LOCK_ROOT/tmp"
    chmod 700 "$XDG_RUNTIME_DIR"
}
