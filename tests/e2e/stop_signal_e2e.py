#!/usr/bin/env python3
"""A launcher stopped by SIGTERM, while its splash shows and after: it ends
at once with 0, and the history's last line says why.

usage: stop_signal_e2e.py QMLAUNCH
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from e2e_common import check, launcher_copy, private_home, report, stop, wait_until


def last_history_line(env):
    path = os.path.join(env["XDG_STATE_HOME"], "qmlaunch", "history.log")
    if not os.path.exists(path):
        return ""
    lines = [line for line in open(path, encoding="utf-8").read().split("\n") if line]
    return lines[-1] if lines else ""


def main():
    qmlaunch = sys.argv[1]
    # The splash shows for 5 s: a signal 1 s after the start reaches it, one
    # 7 s after the start the running window.
    for after, what in ((1, "while the splash shows"), (7, "while the window shows")):
        with tempfile.TemporaryDirectory() as tmp:
            exe = launcher_copy(qmlaunch, tmp)
            env = dict(os.environ, **private_home(tmp))
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(tmp, "no-bus")
            env.pop("WAYLAND_DISPLAY", None)
            launcher = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                check(wait_until(lambda: "launcher started" in last_history_line(env), 10),
                      "the launcher %s started" % what)
                time.sleep(after)
                launcher.send_signal(signal.SIGTERM)
                try:
                    code = launcher.wait(timeout=10)
                    check(code == 0, "SIGTERM %s ends the launcher with 0, not %d" % (what, code))
                except subprocess.TimeoutExpired:
                    check(False, "SIGTERM %s did not end the launcher" % what)
                line = last_history_line(env)
                check("\tlauncher stopped: signal 15 (SIGTERM)" in line,
                      "the history's last line says SIGTERM stopped it %s: %r" % (what, line))
            finally:
                stop([launcher])
    return report()


if __name__ == "__main__":
    sys.exit(main())
