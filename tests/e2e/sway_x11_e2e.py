#!/usr/bin/env python3
"""X11 programs on sway: sway manages Xwayland windows itself and ignores an
X11 client's requests to minimise or maximise one, so the launcher sets the
view through sway's IPC. A program launched minimised goes to the scratchpad;
one launched maximised stays as it opened, and standard error says plainly
that sway has no maximised state.

usage: sway_x11_e2e.py QMLAUNCH TESTPROG SAMPLE_SCHEDULE
Exits 77 (skipped) when sway or Xwayland is not installed. Runs as a user that
is not root, as wayland_e2e.py does.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_common import (check, faked_clock, failures, launcher_copy, load_writer, next_weekday, private_home,
                        report, start_private_bus, stop, wait_until)
from wayland_e2e import SKIP, as_user, give_to_user, history_lines, sway_views


def main():
    qmlaunch, testprog, writer_path = sys.argv[1:4]
    if not shutil.which("sway") or not shutil.which("Xwayland"):
        print("SKIP: sway or Xwayland is not installed")
        return SKIP
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        exe = launcher_copy(qmlaunch, tmp)
        folder = os.path.dirname(exe)
        program = os.path.join(folder, "qml_testprog")
        shutil.copy(testprog, program)
        with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
            f.write(writer.record("Minimised", "08:00:00", force=1, filename=program, view=1)
                    + writer.record("Maximised", "08:00:01", force=1, filename=program, view=2))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "QMLTEST_MODE": "window",
               **private_home(tmp)}
        # Started by sway, so that it has sway's DISPLAY, WAYLAND_DISPLAY and
        # SWAYSOCK; its clock a few seconds before the first row on a Monday.
        clock = faked_clock({}, next_weekday(0, 7, 59, 54))
        launcher_log = os.path.join(tmp, "launcher.log")
        config = os.path.join(tmp, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1024x768\nxwayland enable\n"
                    "exec env %s QT_QPA_PLATFORM=wayland %s > %s 2>&1\n"
                    % (" ".join("%s=%s" % item for item in clock.items()), exe, launcher_log))
        give_to_user(tmp)
        try:
            bus, address = start_private_bus(tmp, as_user)
            processes.append(bus)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            log = open(os.path.join(tmp, "sway.log"), "w")
            processes.append(subprocess.Popen(as_user(["sway", "-c", config]), stdout=log, stderr=log, env=dict(
                env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")))
            runtime = env["XDG_RUNTIME_DIR"]
            if not wait_until(lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), 15):
                print("FAIL: sway did not start:", open(os.path.join(tmp, "sway.log")).read()[-2000:])
                return 1
            sock = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))[0]
            x11 = lambda: [v for v in sway_views(sock) if v.get("shell") == "xwayland"]
            check(wait_until(lambda: len(x11()) == 2, 40), "both X11 programs are up: %r" % history_lines(env))
            pid = {description: int(line.split("\tstarted, process ")[1].split("\t")[0])
                   for line in history_lines(env) for description in ("Minimised", "Maximised")
                   if "\t%s\tstarted, process " % description in line}
            workspace = lambda name: [v["workspace"] for v in x11() if v["pid"] == pid.get(name)]
            check(wait_until(lambda: workspace("Minimised") == ["__i3_scratch"], 5),
                  "minimised: it went to the scratchpad: %r" % x11())
            check(workspace("Maximised") not in ([], ["__i3_scratch"]), "maximised: it stays: %r" % x11())
            said = lambda: open(launcher_log).read() if os.path.exists(launcher_log) else ""
            check(wait_until(lambda: "sway's IPC has no way to maximise a window" in said(), 5),
                  "it says it cannot maximise: %r" % said()[-1500:])
        finally:
            stop(processes)
            if failures:
                for name in ("launcher.log", "sway.log"):
                    path = os.path.join(tmp, name)
                    if os.path.exists(path):
                        print("--- %s:" % name, open(path).read()[-3000:])
    return report()


if __name__ == "__main__":
    sys.exit(main())
