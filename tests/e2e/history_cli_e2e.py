#!/usr/bin/env python3
"""qmlaunch --history [N] as a user runs it, with no display: the last N lines
of the history, oldest first, across the rotated file; nothing for a history
not yet written; a usage error for a bad N; an error, not a hang, for a
history that is no file.

usage: history_cli_e2e.py QMLAUNCH
"""
import os
import subprocess
import sys
import tempfile

from e2e_common import private_home


def run(qmlaunch, home, *args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(home)
    return subprocess.run([qmlaunch, *args], env=env, capture_output=True, text=True, timeout=20)


def line(n):
    return "2026-12-21 08:00:%02d\t@08:00:00\tJob %d\tstarted, process %d" % (n % 60, n, 1000 + n)


def main():
    qmlaunch = sys.argv[1]
    failures = []

    def check(what, ok, result=None):
        if not ok:
            detail = "" if result is None else " (exit %d, out %r, err %r)" % (
                result.returncode, result.stdout[-300:], result.stderr[-300:])
            failures.append(what + detail)

    with tempfile.TemporaryDirectory() as tmp:
        home = private_home(tmp)
        state = home["XDG_STATE_HOME"]
        r = run(qmlaunch, home, "--history")
        check("no history yet: exit 0 and nothing on standard output", r.returncode == 0 and r.stdout == "", r)

        folder = os.path.join(state, "qmlaunch")
        os.makedirs(folder)
        with open(os.path.join(folder, "history.log.1"), "w", encoding="utf-8") as f:
            f.writelines(line(n) + "\n" for n in range(1, 6))
        with open(os.path.join(folder, "history.log"), "w", encoding="utf-8") as f:
            f.writelines(line(n) + "\n" for n in range(6, 31))

        r = run(qmlaunch, home, "--history")
        check("20 lines by default, oldest first",
              r.returncode == 0 and r.stdout.splitlines() == [line(n) for n in range(11, 31)], r)
        r = run(qmlaunch, home, "--history", "3")
        check("the last 3", r.returncode == 0 and r.stdout.splitlines() == [line(n) for n in range(28, 31)], r)
        r = run(qmlaunch, home, "--history", "27")
        check("into the rotated file",
              r.returncode == 0 and r.stdout.splitlines() == [line(n) for n in range(4, 31)], r)

        for bad in (["x"], ["0"], ["-3"], ["3", "more"]):
            r = run(qmlaunch, home, "--history", *bad)
            check("bad N %r: usage error 2 with a message" % bad,
                  r.returncode == 2 and r.stdout == "" and "--history" in r.stderr, r)

        r = run(qmlaunch, home, "--help")
        check("--help tells of --history", r.returncode == 0 and "--history [N]" in r.stdout, r)

        os.remove(os.path.join(folder, "history.log"))
        os.mkfifo(os.path.join(folder, "history.log"))
        try:
            r = run(qmlaunch, home, "--history")
            check("a FIFO for a history: an error naming it, exit 1",
                  r.returncode == 1 and "history.log" in r.stderr, r)
        except subprocess.TimeoutExpired:
            failures.append("a FIFO for a history hangs")

    for f in failures:
        print("FAIL:", f)
    print("history cli: %s" % ("ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
