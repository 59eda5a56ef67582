#!/usr/bin/env python3
"""Writes a sample qmlaunch.dat (1048-byte records) for trying the launcher.

usage: sample-schedule.py OUTPUT [--today]
With --today every event runs on every weekday, so the grid is never empty.
"""
import struct
import sys


def short(text, capacity):
    data = text.encode("cp1252")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def record(desc, time, timetype=2, days=(1, 2, 3, 4, 5, 6, 7), action=0, force=0,
           filename="", params="", workdir="", view=0, wait=0):
    day_bytes = bytes(1 if d in days else 0 for d in range(1, 8))
    rec = (short(desc, 255) + short(time, 8) + struct.pack("<h", timetype) + day_bytes
           + struct.pack("<h", action) + bytes([force]) + short(filename, 255)
           + short(params, 255) + short(workdir, 255) + struct.pack("<h", view) + bytes([wait]))
    assert len(rec) == 1048
    return rec


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    events = [
        record("Morning mail", "07:30:00", filename="/usr/bin/xmessage",
               params='-center "Good morning"'),
        record("Wait for mail", "00:15:00", timetype=1, action=3),
        record("Close mail", "08:00:00", action=1, filename="Morning mail"),
        record("Noon backup", "12:00:00", force=1, filename="/usr/bin/true"),
        record("Tea reminder", "16:00:00", action=2, filename="Time for tea"),
        record("Evening report", "18:30:00", filename="/usr/bin/xclock", view=1),
        record("Nightly restart", "03:00:00", days=(1,), action=4),
    ]
    with open(sys.argv[1], "wb") as out:
        out.write(b"".join(events))


if __name__ == "__main__":
    main()
