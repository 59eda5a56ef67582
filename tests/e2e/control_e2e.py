#!/usr/bin/env python3
"""The command-line options from a terminal without a display, against a
launcher on a private session bus and with none running; gdbus finds the
interface; a second start leaves the running launcher in charge; and a
launcher started without a display, or with a Qt platform whose display is
missing, says so and exits 1.

usage: control_e2e.py QMLAUNCH SAMPLE_SCHEDULE_SCRIPT
"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

from e2e_common import (check, faked_clock, has_owner, launcher_bus_name, launcher_copy, load_writer,
                        next_weekday, private_home, report, start_private_bus, stop,
                        wait_until)

OPTIONS = ("--status", "--list", "--hold", "--run", "--skip")


def run(exe, env, *args):
    return subprocess.run([exe, *args], env=env, capture_output=True, text=True, timeout=30)


def without_display(env):
    env = dict(env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def answer_syncs(listener):
    """A compositor in miniature: each connection's first request (the display
    check's sync) gets its callback's "done", as from a live compositor."""
    def loop():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            with client:
                request = client.recv(12, socket.MSG_WAITALL)
                if len(request) == 12:
                    client.sendall(struct.pack("=III", struct.unpack("=III", request)[2], 12 << 16, 1))
                client.recv(1)
    threading.Thread(target=loop, daemon=True).start()


def check_no_display(exe, env, tmp):
    """Each start whose Qt platform would find no display: one line and exit 1,
    never Qt's abort. A socket nobody listens on is a compositor gone."""
    runtime = env["XDG_RUNTIME_DIR"]
    stale = socket.socket(socket.AF_UNIX)
    stale.bind(os.path.join(runtime, "wayland-stale"))
    stale.close()
    live = socket.socket(socket.AF_UNIX)
    live.bind(os.path.join(runtime, "wayland-live"))
    live.listen(4)
    answer_syncs(live)
    dead_x = ":%d" % (6000 + os.getpid() % 3000)
    no_session = ("needs a graphical session", "--status")
    cases = [
        ({}, no_session + ("neither DISPLAY nor WAYLAND_DISPLAY is set",)),
        ({"DISPLAY": dead_x}, no_session + ("does not answer",)),
        ({"WAYLAND_DISPLAY": "wayland-stale"}, no_session + ("no Wayland compositor answers",)),
        ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-stale"},
         no_session + ("no Wayland compositor answers",)),
        ({"QT_QPA_PLATFORM": "xcb", "WAYLAND_DISPLAY": "wayland-live"},
         ("QT_QPA_PLATFORM=xcb: DISPLAY is not set", "set it to wayland")),
    ]
    try:
        for setting, parts in cases:
            run_env = dict(without_display(env), **setting)
            out = run(exe, run_env)
            lines = out.stderr.splitlines()
            check(out.returncode == 1, "%r: the launcher exits 1, not %d" % (setting, out.returncode))
            check(len(lines) == 1 and all(part in lines[0] for part in parts),
                  "%r: one line says why: %r" % (setting, out.stderr))
    finally:
        live.close()


def check_no_launcher(exe, env, schedule):
    for option in OPTIONS:
        out = run(exe, env, option)
        check(out.returncode == 1 and out.stderr == "No launcher runs for the schedule %s.\n" % schedule,
              "%s with no launcher: %d %r" % (option, out.returncode, out.stderr))
    out = run(exe, env, "--status", "now")
    check(out.returncode == 2 and "--status takes no arguments" in out.stderr, "bad usage: %d %r"
          % (out.returncode, out.stderr))


def main():
    qmlaunch, writer_path = sys.argv[1:3]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            exe = launcher_copy(qmlaunch, tmp)
            folder = os.path.dirname(exe)
            schedule = os.path.join(folder, "qmlaunch.dat")
            with open(schedule, "wb") as f:
                f.write(writer.record("Backup", "08:00:00") + writer.record("Report", "09:00:00"))
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, **private_home(tmp), QMLAUNCH_NO_ERROR_BOX="1")
            terminal = without_display(env)

            check_no_display(exe, env, tmp)
            check_no_launcher(exe, terminal, schedule)

            # Sunday 07:00 on the launcher's clock.
            launcher_env = dict(faked_clock(env, next_weekday(6, 7, 0, 0)), QT_QPA_PLATFORM="offscreen")
            launcher = subprocess.Popen([exe], env=launcher_env)
            processes.append(launcher)
            name = launcher_bus_name(exe)
            if not wait_until(lambda: has_owner(address, name), 20):
                print("FAIL: the launcher never came on the bus as", name)
                return 1
            # On the bus from the start; answering once its window is up.
            early = run(exe, terminal, "--status")
            check(early.returncode in (0, 3), "while starting: %d %r" % (early.returncode, early.stderr))
            if not wait_until(lambda: run(exe, terminal, "--status").returncode == 0, 20):
                print("FAIL: the launcher never answered")
                return 1

            next_backup = 'Next event: "Backup" at 08:00:00 on Sunday\n'
            next_report = 'Next event: "Report" at 09:00:00 on Sunday\n'
            steps = [
                ("--status", "Mode: run\n" + next_backup),
                # Every event as stored, the next one marked.
                ("--list", lambda out: out.splitlines()[1].startswith(">1 ") and '"Backup"' in out.splitlines()[1]
                 and out.splitlines()[2].startswith("2 ")),
                ("--hold", "Mode: hold\n" + next_backup),
                ("--skip", "Mode: hold\n" + next_report),
                ("--run", "Mode: run\n" + next_report),
                ("--list", lambda out: out.splitlines()[1].startswith("1 ") and out.splitlines()[2].startswith(">2 ")
                 and '"Report"' in out.splitlines()[2]),
            ]
            for option, expected in steps:
                out = run(exe, terminal, option)
                matches = expected(out.stdout) if callable(expected) else out.stdout == expected
                check(out.returncode == 0 and matches,
                      "%s: %d %r %r" % (option, out.returncode, out.stdout, out.stderr))

            introspection = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.kestrion.QmLaunch",
                                            "--object-path", "/org/kestrion/QmLaunch"],
                                           env=terminal, capture_output=True, text=True, timeout=10).stdout
            for part in ("interface org.kestrion.QmLaunch.Control", "Status(out s mode", "Rows(out a(sssb) rows)",
                         "Activate(in  s argument)", "ActivateWithToken(in  s argument,",
                         "readonly s Schedule = '%s'" % schedule):
                check(part in introspection, "gdbus introspect shows %r" % part)

            # A second start from the terminal: the running launcher stays the one.
            out = run(exe, terminal)
            check(out.returncode == 0 and out.stdout.startswith("QmLaunch already runs for the schedule " + schedule)
                  and len(out.stdout.splitlines()) == 1, "second start: %d %r %r"
                  % (out.returncode, out.stdout, out.stderr))
            check(launcher.poll() is None, "the running launcher goes on after a second start")
            out = run(exe, terminal, "--status")
            check(out.stdout == "Mode: run\n" + next_report, "a second start changes nothing: %r" % out.stdout)

            launcher.terminate()
            launcher.wait(timeout=10)
            check_no_launcher(exe, terminal, schedule)
        finally:
            stop(processes)
    return report()


if __name__ == "__main__":
    sys.exit(main())
