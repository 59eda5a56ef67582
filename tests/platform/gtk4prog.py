#!/usr/bin/env python3
"""A GTK 4 stand-in for a launched program: it records itself in
$QMLTEST_RECORD as testprog does (pid, session, signal state, folder), opens
one window titled "qmltest gtk4 PID", and ends when that window is asked to
close ("deleted" in $QMLTEST_RECORD.events)."""
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402


def record():
    path = os.environ.get("QMLTEST_RECORD")
    if not path:
        return
    fields = [str(os.getpid()), str(os.getsid(0)), "0/0", os.getcwd()] + sys.argv[1:]
    with open(path + ".tmp", "wb") as f:
        f.write(b"".join(field.encode() + b"\0" for field in fields))
    os.rename(path + ".tmp", path)


def event(what):
    path = os.environ.get("QMLTEST_RECORD")
    if path:
        with open(path + ".events", "a") as f:
            f.write(what + "\n")


def main():
    record()
    loop = GLib.MainLoop()
    window = Gtk.Window(title="qmltest gtk4 %d" % os.getpid())
    window.set_default_size(240, 140)

    def close_request(_window):
        event("deleted")
        loop.quit()
        return False

    window.connect("close-request", close_request)
    window.present()
    loop.run()


main()
