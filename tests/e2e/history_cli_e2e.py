#!/usr/bin/env python3
"""qmlaunch --history [N] as a user runs it, with no display: the last N lines
of the history, oldest first, across the rotated file; nothing for a history
not yet written; a usage error for a bad N; an error, not a hang, for a
history that is no file. Its filters (--since, --until, --event, --outcome),
--json, and --follow across a rotation.

usage: history_cli_e2e.py QMLAUNCH
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import threading

from e2e_common import faked_clock, private_home, stop, wait_until


def environment(home):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(home)
    env["TZ"] = "UTC"
    return env


def run(qmlaunch, home, *args, clock=None):
    """clock: the moment (naive UTC) the program's clock reads, for words like "yesterday"."""
    env = environment(home) if clock is None else faked_clock(environment(home), clock)
    return subprocess.run([qmlaunch, *args], env=env, capture_output=True, text=True, timeout=20)


QUERIED = [
    "2026-12-20 07:00:00\t@07:00:00\tOld job\tstarted, process 7",
    "2026-12-23T08:00:00+00:00\t@08:00:00\tBackup\tdid not run: its second passed on hold",
    "2026-12-24T08:00:00+01:00\t@08:00:00\tBACKUP \\x1b[2J\tprogram exited with status 3 after 2 s\tid=ab#0",
    "2026-12-24T08:30:00+00:00\t\t\tHold by the operator, 3 times",
]


def queries(qmlaunch, home, check):
    """The filters and --json over a history of old and new lines."""
    folder = os.path.join(home["XDG_STATE_HOME"], "qmlaunch")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, "history.log"), "w", encoding="utf-8") as f:
        f.writelines(line + "\n" for line in QUERIED)
    cases = [
        (["--since", "2026-12-23"], [1, 2, 3]),
        (["--since", "2026-12-23", "--until", "2026-12-23"], [1]),
        (["--until", "2026-12-24T07:00"], [0, 1, 2]),  # 08:00+01:00 is 07:00 UTC
        (["--since=2026-12-24T07:00:01"], [3]),
        (["--event", "backup"], [1, 2]),
        (["--outcome", "failed"], [2]),
        (["--event", "backup", "1"], [2]),
    ]
    for args, expected in cases:
        r = run(qmlaunch, home, "--history", *args)
        check("--history %s" % " ".join(args),
              r.returncode == 0 and r.stdout.splitlines() == [QUERIED[i] for i in expected], r)
    # "yesterday" of a clock set to the day after the last line.
    r = run(qmlaunch, home, "--history", "--outcome", "operator", "--since", "yesterday",
            clock=datetime.datetime(2026, 12, 25, 12, 0))
    check("--history --outcome operator --since yesterday", r.returncode == 0 and r.stdout.splitlines() == [QUERIED[3]], r)
    r = run(qmlaunch, home, "--history", "--event", "nothing like it")
    check("no match: exit 0, nothing out, a word on standard error",
          r.returncode == 0 and r.stdout == "" and "matches" in r.stderr, r)
    r = run(qmlaunch, home, "--history", "--json", "--event", "backup")
    try:
        document = json.loads(r.stdout)
    except ValueError:
        document = None
    check("--json: one document of objects with their fields", r.returncode == 0 and document == [
        {"time": "2026-12-23T08:00:00+00:00", "due": "@08:00:00", "event": "Backup",
         "outcome": "did not run: its second passed on hold", "classes": ["not-run"], "identity": None,
         "schedule": None, "cut": False},
        {"time": "2026-12-24T08:00:00+01:00", "due": "@08:00:00", "event": "BACKUP \x1b[2J",
         "outcome": "program exited with status 3 after 2 s", "classes": ["failed", "ended"], "identity": "ab#0",
         "schedule": None, "cut": False}] and "\x1b" not in r.stdout, r)
    for bad in (["--since", "tomorrow"], ["--until"], ["--outcome", "won"], ["--colour"]):
        r = run(qmlaunch, home, "--history", *bad)
        check("bad %r: usage error 2 with a message" % bad,
              r.returncode == 2 and r.stdout == "" and "--history" in r.stderr, r)


def follow(qmlaunch, home, check):
    """--follow prints what is written, across a rotation, until ended."""
    path = os.path.join(home["XDG_STATE_HOME"], "qmlaunch", "history.log")
    child = subprocess.Popen([qmlaunch, "--history", "--follow", "--outcome", "started", "--since", "2026-12-24T09:00"], env=environment(home),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen = []
    reader = threading.Thread(target=lambda: seen.extend(iter(child.stdout.readline, "")), daemon=True)
    reader.start()
    try:
        started = "2026-12-24T09:00:0%d+00:00\t@09:00:00\tJob\tstarted, process %d"
        with open(path, "a", encoding="utf-8") as f:
            f.write(started % (1, 1) + "\n" + "2026-12-24T09:00:02+00:00\t\t\tRun by the operator\n")
        check("a new line is printed", wait_until(lambda: len(seen) >= 1, 10) and seen[0] == started % (1, 1) + "\n")
        os.rename(path, path + ".1")
        with open(path, "w", encoding="utf-8") as f:
            f.write(started % (3, 3) + "\n")
        check("and the first line of the file that replaced it",
              wait_until(lambda: len(seen) >= 2, 10) and seen == [started % (n, n) + "\n" for n in (1, 3)])
    finally:
        stop([child])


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

        with open(os.path.join(folder, "history.log"), "ab") as f:
            f.write(b"planted\x00line \x1b]0;title\x07\x1b[2J end\n")
        r = run(qmlaunch, home, "--history", "1")
        check("a NUL cuts nothing and control characters reach the terminal escaped",
              r.returncode == 0 and r.stdout == "planted\\x00line \\x1b]0;title\\x07\\x1b[2J end\n", r)

        queries(qmlaunch, home, check)
        follow(qmlaunch, home, check)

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
