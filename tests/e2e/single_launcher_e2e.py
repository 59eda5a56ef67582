#!/usr/bin/env python3
"""One launcher per schedule, on a real X server with a window manager and a
faked clock: a second start on the same display, one on another display, and
one that cannot reach the session bus all leave the first in charge (the
window comes to the front), and each event runs once. A launcher killed with
SIGKILL, while a program it started still runs, leaves no lock behind.

usage: single_launcher_e2e.py QMLAUNCH TESTPROG SAMPLE_SCHEDULE_SCRIPT
(under tests/platform/run-under-xvfb.sh: DISPLAY is the first X server)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from e2e_common import (check, faked_clock, load_writer, next_weekday, private_home, report, runtime_dir,
                        start_private_bus, start_xvfb, stop, wait_until)

TITLE = "Kestrion Media Quillmoor Launcher v0.96"


def launcher_folder(tmp, name, qmlaunch, records):
    folder = os.path.join(tmp, name)
    os.makedirs(folder)
    exe = os.path.join(folder, "qmlaunch")
    shutil.copy(qmlaunch, exe)
    with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
        f.write(b"".join(records))
    return exe


def answers(exe, env):
    return subprocess.run([exe, "--status"], env=env, capture_output=True, timeout=30).returncode == 0


def active_window_name(env):
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=env, capture_output=True,
                          text=True).stdout.strip()


def second_start(exe, env, what):
    out = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=30)
    check(out.returncode == 0 and len(out.stdout.splitlines()) == 1
          and out.stdout.startswith("QmLaunch already runs for the schedule"),
          "%s: %d %r %r" % (what, out.returncode, out.stdout, out.stderr))
    return out.stdout


def main():
    qmlaunch, testprog, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            other_server, other_display = start_xvfb()
            processes.append(other_server)
            base = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, **private_home(tmp), QMLAUNCH_NO_ERROR_BOX="1")
            base.pop("QT_QPA_PLATFORM", None)
            processes.append(subprocess.Popen(["openbox"], env=base, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
            # Monday, a quarter of a minute before the first event, on every
            # launcher's clock.
            env = faked_clock(base, next_weekday(0, 7, 59, 45))

            count = os.path.join(tmp, "count")
            append = lambda word: '-c "echo %s >> %s"' % (word, count)
            exe = launcher_folder(tmp, "launcher", qmlaunch, [
                writer.record("First", "08:00:00", force=1, filename="/bin/sh", params=append("first")),
                writer.record("Second", "08:00:02", force=1, filename="/bin/sh", params=append("second")),
                writer.record("Goodbye", "08:00:04", action=5, force=1),
            ])
            idle_record = os.path.join(tmp, "idle")
            doomed_exe = launcher_folder(tmp, "doomed", qmlaunch, [
                writer.record("Idle", "08:00:00", force=1, filename=testprog),
            ])
            doomed_env = dict(env, QMLTEST_MODE="idle", QMLTEST_RECORD=idle_record)

            first = subprocess.Popen([exe], env=env)
            processes.append(first)
            doomed = subprocess.Popen([doomed_exe], env=doomed_env)
            processes.append(doomed)
            if not (wait_until(lambda: answers(exe, env), 30) and wait_until(lambda: answers(doomed_exe, env), 30)):
                print("FAIL: the launchers did not come up")
                return 1

            # Another window has the focus when the menu starts the launcher again.
            thief = subprocess.Popen([testprog], env=dict(base, QMLTEST_MODE="window",
                                                          QMLTEST_RECORD=os.path.join(tmp, "thief")))
            processes.append(thief)
            found = subprocess.run(["xdotool", "search", "--sync", "--name", "^qmltest %d$" % thief.pid],
                                   env=base, capture_output=True, text=True, timeout=15).stdout.split()
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], env=base, timeout=15)
            check(active_window_name(base) == "qmltest %d" % thief.pid, "the other window has the focus")

            # Started from a menu with startup notification: the running
            # launcher ends the notification, as the new start shows no window.
            watch = os.path.join(tmp, "watch")
            processes.append(subprocess.Popen([testprog], env=dict(base, QMLTEST_MODE="startup-watch",
                                                                   QMLTEST_RECORD=watch)))
            seen = lambda: open(watch + ".events").read() if os.path.exists(watch + ".events") else ""
            check(wait_until(lambda: "listening" in seen(), 10), "the startup messages are watched")
            said = second_start(exe, dict(env, DESKTOP_STARTUP_ID="qmltest-1_TIME0"),
                                "a second start on the same display")
            check("comes to the front" in said, "it asked the launcher to come forward: %r" % said)
            check(wait_until(lambda: active_window_name(base) == TITLE, 10),
                  "the launcher's window is the active one: %r" % active_window_name(base))
            check(wait_until(lambda: 'startup remove: ID="qmltest-1_TIME0"' in seen(), 10),
                  "the startup notification was ended: %r" % seen())
            second_start(exe, dict(env, DISPLAY=other_display), "a second start on another display")
            # It runs, but this start cannot reach it: it says so and fails.
            out = subprocess.run([exe], env=dict(env, DISPLAY=other_display,
                                                  DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(tmp, "no-bus")),
                                 capture_output=True, text=True, timeout=30)
            check(out.returncode == 1 and out.stdout == "" and len(out.stderr.splitlines()) == 1
                  and out.stderr.startswith("QmLaunch already runs for the schedule")
                  and "without a session bus" in out.stderr,
                  "a second start without the session bus: %d %r %r" % (out.returncode, out.stdout, out.stderr))
            # An ssh login or a sudo -u shell names another runtime folder; the lock is still the one.
            out = subprocess.run([exe], env=dict(env, DISPLAY=other_display,
                                                  XDG_RUNTIME_DIR=runtime_dir(os.path.join(tmp, "ssh")),
                                                  DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(tmp, "no-bus")),
                                 capture_output=True, text=True, timeout=30)
            check(out.returncode == 1 and out.stderr.startswith("QmLaunch already runs for the schedule"),
                  "a second start with another runtime folder and no session bus: %d %r %r"
                  % (out.returncode, out.stdout, out.stderr))

            try:
                code = first.wait(timeout=45)
                check(code == 0, "the launcher ends on its exit event with 0, not %d" % code)
            except subprocess.TimeoutExpired:
                check(False, "the launcher did not end on its exit event")
            ran = open(count).read().split() if os.path.exists(count) else []
            check(ran == ["first", "second"], "each event ran once: %r" % ran)

            # A launcher that dies hard leaves its program running, but no lock.
            if not wait_until(lambda: os.path.exists(idle_record), 30):
                print("FAIL: the doomed launcher never started its program")
                return 1
            idle_pid = int(open(idle_record, "rb").read().split(b"\0")[0])
            os.kill(doomed.pid, signal.SIGKILL)
            doomed.wait()
            try:
                after = subprocess.Popen([doomed_exe], env=env, stdout=subprocess.PIPE, text=True)
                processes.append(after)
                check(wait_until(lambda: answers(doomed_exe, env), 30) and after.poll() is None,
                      "after SIGKILL a new launcher takes the schedule over")
                after.terminate()
                out, _ = after.communicate(timeout=10)
                check("already runs" not in out, "the new launcher did not take itself for a second start: %r" % out)
            finally:
                os.kill(idle_pid, signal.SIGTERM)  # the program our launcher started
        finally:
            stop(processes)
    return report()


if __name__ == "__main__":
    sys.exit(main())
