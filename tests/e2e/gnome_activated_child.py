#!/usr/bin/env python3
"""Starts PROGRAM in a process session of its own and has GNOME Shell bring
its first window to the front through the QmLaunch extension, which answers
a caller only for the programs it started: so this is their parent. Waits
for the program; a SIGTERM ends it too, by its pid.

usage: gnome_activated_child.py PROGRAM"""
import signal
import subprocess
import sys
import time

import dbus


def main():
    child = subprocess.Popen(sys.argv[1:], start_new_session=True)
    signal.signal(signal.SIGTERM, lambda *_: (child.terminate(), child.wait(), sys.exit(0)))
    shell = dbus.Interface(dbus.SessionBus().get_object("org.gnome.Shell", "/org/kestrion/QmLaunch/Shell"),
                           "org.kestrion.QmLaunch.Shell1")
    deadline = time.time() + 10
    while time.time() < deadline and child.poll() is None:
        windows = shell.WindowsOfProcess(dbus.UInt32(child.pid))
        if windows:
            shell.Activate(dbus.UInt32(child.pid), windows[0][0])
            break
        time.sleep(0.1)
    return child.wait()


if __name__ == "__main__":
    sys.exit(main())
