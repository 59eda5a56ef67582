#!/usr/bin/env python3
"""The launcher with standard error a pipe whose reader has gone: the warning
of a launch that cannot start must not end it, and the events after it run.
A program it starts still gets the default action for SIGPIPE.

usage: brokenpipe_e2e.py QMLAUNCH TESTPROG SAMPLE_SCHEDULE_SCRIPT
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_common import MONDAY_NOON, faked_clock, load_writer, private_home  # noqa: E402


def main():
    qmlaunch, testprog, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "launcher")
        os.makedirs(folder)
        exe = os.path.join(folder, "qmlaunch")
        shutil.copy(qmlaunch, exe)
        record = os.path.join(tmp, "record")
        at = (MONDAY_NOON + datetime.timedelta(seconds=7)).strftime("%H:%M:%S")
        # Forced, so a start slowed by a busy machine still runs them, once.
        events = [
            writer.record("Missing", at, force=1, filename=os.path.join(tmp, "no such program")),
            writer.record("Proof", "00:00:01", timetype=1, force=1, filename=testprog),
            writer.record("Goodbye", "00:00:01", timetype=1, action=5, force=1),
        ]
        with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
            f.write(b"".join(events))

        env = faked_clock(dict(os.environ, **private_home(tmp), QT_QPA_PLATFORM="offscreen",
                               QMLTEST_RECORD=record, QMLTEST_MODE="exit"), MONDAY_NOON)
        env.pop("DISPLAY", None)
        reader, writer_end = os.pipe()
        os.close(reader)  # the reader is gone before the launcher starts
        launcher = subprocess.Popen([exe], env=env, stderr=writer_end, stdout=subprocess.DEVNULL)
        os.close(writer_end)
        try:
            code = launcher.wait(timeout=60)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()
            print("FAIL: the launcher did not end on its exit event")
            return 1
        if code != 0:
            print("FAIL: the launcher ended with", code, "(-13 is SIGPIPE)")
            return 1
        if not os.path.exists(record):
            print("FAIL: the event after the failed launch never ran")
            return 1
        with open(record, "rb") as f:
            signal_state = f.read().split(b"\0")[2].decode()
        # blocked/ignored among the classic signals
        if signal_state != "0/0":
            print("FAIL: the launched program inherited", signal_state)
            return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
