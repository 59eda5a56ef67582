#!/usr/bin/env python3
"""The launcher as a user runs it, on a real X server with a window manager:
a schedule launches a program with its arguments and working directory,
closes it by its description, and the launcher ends on an exit event.

usage: schedule_e2e.py QMLAUNCH TESTPROG SAMPLE_SCHEDULE_SCRIPT
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_common import MONDAY_NOON, faked_clock, load_writer, private_home


def main():
    qmlaunch, testprog, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "launcher")
        work = os.path.join(tmp, "work dir")
        os.makedirs(folder)
        os.makedirs(work)
        # The schedule lives beside the executable.
        exe = os.path.join(folder, "qmlaunch")
        shutil.copy(qmlaunch, exe)
        record = os.path.join(tmp, "record")

        start = MONDAY_NOON  # the launcher's clock
        at = lambda s: (start + datetime.timedelta(seconds=s)).strftime("%H:%M:%S")
        # Forced, so a start slowed by a busy machine still runs them, once.
        events = [
            writer.record("Test Program", at(8), force=1, filename=testprog,
                          params='--alpha "two words" C:\\path\\kept', workdir=work),
            writer.record("Close it", "00:00:03", timetype=1, action=1, force=1, filename="TEST PROGRAM"),
            # No notification service here: the message gets a window of its
            # own, which must not keep the launcher alive after it exits.
            writer.record("Tell", "00:00:01", timetype=1, action=2, force=1, filename="Closing down"),
            writer.record("Goodbye", "00:00:02", timetype=1, action=5, force=1),
        ]
        with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
            f.write(b"".join(events))

        env = dict(os.environ, **private_home(tmp), QMLTEST_RECORD=record, QMLTEST_MODE="window")
        env.pop("QT_QPA_PLATFORM", None)
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        launcher = None
        try:
            time.sleep(1)
            version = subprocess.run([exe, "--version"], env=env, capture_output=True, text=True).stdout.split()
            title = "QmLaunch " + version[-1]
            launcher = subprocess.Popen([exe], env=faked_clock(env, start))
            # The message's own window is up before the exit event.
            seen_message = False
            deadline = time.time() + 30
            while time.time() < deadline and launcher.poll() is None and not seen_message:
                tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
                # Titled with the program's name and version, as --version says.
                seen_message = title in tree
                time.sleep(0.2)
            if not seen_message:
                print("FAIL: the notification's window never showed")
                return 1
            try:
                code = launcher.wait(timeout=45)
            except subprocess.TimeoutExpired:
                print("FAIL: the launcher did not end on its exit event")
                return 1
            if code != 0:
                print("FAIL: the launcher exited with", code)
                return 1
            with open(record, "rb") as f:
                fields = f.read().split(b"\0")
            text = [x.decode(errors="replace") for x in fields]
            print("recorded:", text)
            for expected in ("--alpha", "two words", "C:\\path\\kept", work):
                if expected not in text:
                    print("FAIL: missing", repr(expected))
                    return 1
            deadline = time.time() + 5
            events_file = record + ".events"
            while time.time() < deadline and not os.path.exists(events_file):
                time.sleep(0.1)
            ended = open(events_file).read() if os.path.exists(events_file) else ""
            if "deleted" not in ended:
                print("FAIL: the program was not closed politely:", repr(ended))
                return 1
        finally:
            if launcher and launcher.poll() is None:
                launcher.kill()
            wm.terminate()
            wm.wait()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
