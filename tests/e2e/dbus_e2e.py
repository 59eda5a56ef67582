#!/usr/bin/env python3
"""The launcher as a whole against a fake logind and a fake notification
service on a private bus (never the real ones): a notify event reaches the
notification service with its message, a restart event asks logind to
reboot, logind refuses, and the schedule goes on to its exit event. Without
a notification service, the notice comes up in a window of the launcher's.

usage: dbus_e2e.py QMLAUNCH SAMPLE_SCHEDULE_SCRIPT
"""
import datetime
import os
import subprocess
import sys
import tempfile
import time

from e2e_common import (MONDAY_NOON, faked_clock, launcher_copy, load_writer, private_home, start_private_bus,
                        start_xvfb, stop, wait_until)

PYTHON = "/usr/bin/python3"  # the system's, which has dbusmock


def bus_call(address, dest, path, method, *args):
    out = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=" + dest, path, method, *args],
                         capture_output=True, text=True, timeout=10)
    return out.returncode, out.stdout + out.stderr


def wait_for_name(address, name):
    deadline = time.time() + 15
    while time.time() < deadline:
        _, out = bus_call(address, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", "string:" + name)
        if "boolean true" in out:
            return True
        time.sleep(0.1)
    return False


def notice_without_a_service(qmlaunch, writer):
    """A notify event on a bus where no notification service runs: its
    message shows in the launcher's own notices window, titled as a notice
    of the launcher's."""
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            xvfb, display = start_xvfb()
            processes.append(xvfb)
            exe = launcher_copy(qmlaunch, tmp)
            at = (MONDAY_NOON + datetime.timedelta(seconds=7)).strftime("%H:%M:%S")
            with open(os.path.join(os.path.dirname(exe), "qmlaunch.dat"), "wb") as f:
                f.write(writer.record("Tea", at, action=2, force=1, filename="The tea is ready"))
            env = faked_clock(dict(os.environ, **private_home(tmp), DBUS_SESSION_BUS_ADDRESS=address,
                                   DBUS_SYSTEM_BUS_ADDRESS=address, QT_QPA_PLATFORM="xcb", DISPLAY=display,
                                   QMLAUNCH_NO_ERROR_BOX="1"), MONDAY_NOON)
            launcher = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(launcher)
            found = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^QmLaunch [0-9]"], env=env,
                                           capture_output=True, timeout=10).returncode == 0
            if not wait_until(found, 30):
                print("FAIL: no notices window showed the notice")
                return False
        finally:
            stop(processes)
    return True


def main():
    qmlaunch, writer_path = sys.argv[1:3]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            env = dict(os.environ, **private_home(tmp), DBUS_SYSTEM_BUS_ADDRESS=address,
                       DBUS_SESSION_BUS_ADDRESS=address)
            for bus, template in (("--system", "logind"), ("--session", "notification_daemon")):
                processes.append(subprocess.Popen([PYTHON, "-m", "dbusmock", bus, "--template", template], env=env,
                                                  stdout=subprocess.DEVNULL))
            if not (wait_for_name(address, "org.freedesktop.login1")
                    and wait_for_name(address, "org.freedesktop.Notifications")):
                print("FAIL: the fake services did not start")
                return 1
            # logind refuses, as it does without permission.
            code, out = bus_call(address, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.DBus.Mock.AddMethod", "string:org.freedesktop.login1.Manager",
                                 "string:Reboot", "string:b", "string:",
                                 "string:raise dbus.exceptions.DBusException('not allowed', "
                                 "name='org.freedesktop.DBus.Error.AccessDenied')")
            if code != 0:
                print("FAIL: AddMethod:", out)
                return 1

            exe = launcher_copy(qmlaunch, tmp)
            folder = os.path.dirname(exe)
            at = lambda s: (MONDAY_NOON + datetime.timedelta(seconds=s)).strftime("%H:%M:%S")
            with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
                f.write(writer.record("Tell", at(7), action=2, force=1, filename="Backup done")
                        + writer.record("Restart", at(8), action=4, force=1)
                        + writer.record("Goodbye", at(9), action=5, force=1))
            run_env = faked_clock(dict(env, QT_QPA_PLATFORM="offscreen", QMLAUNCH_NO_ERROR_BOX="1"), MONDAY_NOON)
            launcher = subprocess.Popen([exe], env=run_env)
            processes.append(launcher)
            try:
                launcher.wait(timeout=40)
            except subprocess.TimeoutExpired:
                print("FAIL: the launcher did not go on to its exit event after the refused restart")
                return 1

            _, calls = bus_call(address, "org.freedesktop.login1", "/org/freedesktop/login1",
                                "org.freedesktop.DBus.Mock.GetMethodCalls", "string:Reboot")
            if "boolean true" not in calls:
                print("FAIL: logind was not asked to reboot (interactively):", calls)
                return 1
            _, notes = bus_call(address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                "org.freedesktop.DBus.Mock.GetMethodCalls", "string:Notify")
            if "Backup done" not in notes:
                print("FAIL: no notification with the message:", notes)
                return 1
        finally:
            stop(processes)
    if not notice_without_a_service(qmlaunch, writer):
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
