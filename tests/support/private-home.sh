# Sourced by the shell scripts that run the launcher or install it:
# private_home DIR exports HOME and every XDG folder of a user's inside DIR,
# laid out as on a desktop and made, so nothing run from there reaches the
# user's own files (tests/e2e/e2e_common.py does the same for Python).
private_home() {
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" \
        XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$1/runtime"
    # The launcher's lock: its folder comes from the user id, under this root.
    export QMLAUNCH_TEST_LOCK_ROOT="$1/lockroot"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" \
        "$QMLAUNCH_TEST_LOCK_ROOT/tmp"
    chmod 700 "$XDG_RUNTIME_DIR"
}
