#!/usr/bin/env python3
"""The control service under a flood: resident memory of the launcher before,
during and after 5,000 pipelined Rows calls and 100,000 Status calls on a
1000-row day (and its private dirty memory before and after), the longest
round trip meanwhile of a call the launcher's own thread answers (Activate),
and whether each of 60 events due once a second meanwhile ran on its second
(from the history).

usage: bench/control-figures.py QMLAUNCH CONTROLFLOOD SAMPLE_SCHEDULE_PY
Everything runs in a temporary folder on a private bus, offscreen.
"""
import datetime
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_common import (STOCK_BUS_LIMITS, launcher_bus_name, launcher_copy, load_writer,  # noqa: E402
                        private_home, start_private_bus, wait_until)

TICKS = 60
ROWS = 1000




def kib(path, field):
    """A field of a /proc summary (VmRSS of status, Private_Dirty of smaps_rollup), in KiB."""
    with open(path) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_kib(pid):
    return kib("/proc/%d/status" % pid, "VmRSS")


def private_dirty_kib(pid):
    return kib("/proc/%d/smaps_rollup" % pid, "Private_Dirty")


def main():
    qmlaunch, flood, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp, limits=STOCK_BUS_LIMITS)
            processes.append(daemon)
            exe = launcher_copy(qmlaunch, tmp)
            folder = os.path.dirname(exe)
            now = datetime.datetime.now().replace(microsecond=0)
            first = now + datetime.timedelta(seconds=25)
            if (first + datetime.timedelta(seconds=ROWS)).date() != now.date():
                sys.exit("too close to midnight: try again after it")
            records = []
            for k in range(ROWS):
                due = first + datetime.timedelta(seconds=k)
                records.append(writer.record("Tick %d" % k if k < TICKS else "Row %d" % k,
                                             due.strftime("%H:%M:%S"), action=3))
            with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
                f.write(b"".join(records))
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="offscreen",
                       QMLAUNCH_NO_ERROR_BOX="1", **private_home(tmp))
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            launcher = subprocess.Popen([exe], env=env)
            processes.append(launcher)
            name = launcher_bus_name(exe, env)
            if not wait_until(lambda: subprocess.run([exe, "--status"], env=env, capture_output=True).returncode == 0,
                              20):
                sys.exit("the launcher never answered")
            time.sleep(2)
            before = rss_kib(launcher.pid)
            dirty_before = private_dirty_kib(launcher.pid)

            peak = [before]
            sampling = [True]

            def sample():
                while sampling[0]:
                    peak[0] = max(peak[0], rss_kib(launcher.pid))
                    time.sleep(0.1)

            sampler = threading.Thread(target=sample)
            sampler.start()
            while datetime.datetime.now() < first - datetime.timedelta(seconds=1):
                time.sleep(0.05)
            # The flood starts just before the first tick event is due.
            # Twice: what the first leaves behind, the second must not add to.
            rounds = []
            for _ in range(2):
                for method, calls, depth in (("Rows", 5000, 5000), ("Status", 100000, 1000)):
                    out = subprocess.run([flood, address, name, method, str(calls), str(depth), "Activate"],
                                         capture_output=True, text=True)
                    print(out.stdout.strip(), out.stderr.strip())
                rounds.append(rss_kib(launcher.pid))
            during = peak[0]
            while datetime.datetime.now() < first + datetime.timedelta(seconds=TICKS + 2):
                time.sleep(0.2)
            sampling[0] = False
            sampler.join()
            time.sleep(3)
            after = rss_kib(launcher.pid)
            print("resident memory: before %.1f MB, peak during %.1f MB, after each round %s MB, after %.1f MB"
                  % (before / 1024, during / 1024, ", ".join("%.1f" % (r / 1024) for r in rounds), after / 1024))
            print("private dirty memory: before %.1f MB, after %.1f MB"
                  % (dirty_before / 1024, private_dirty_kib(launcher.pid) / 1024))

            history = os.path.join(env["XDG_STATE_HOME"], "qmlaunch", "history.log")
            on_time, late, other = 0, [], []
            with open(history, encoding="utf-8", errors="replace") as f:
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) < 4 or not fields[2].startswith("Tick "):
                        continue
                    when = datetime.datetime.strptime(fields[0][:19].replace("T", " "), "%Y-%m-%d %H:%M:%S")
                    due = datetime.datetime.combine(when.date(), datetime.time.fromisoformat(fields[1].lstrip("@")))
                    if fields[3].startswith("maintenance") and when == due:
                        on_time += 1
                    elif fields[3].startswith("maintenance"):
                        late.append((when - due).total_seconds())
                    else:
                        other.append(fields[3])
            print("tick events on their second: %d of %d; late: %s; not run: %d%s"
                  % (on_time, TICKS, late or "none", len(other), (" (%s)" % other[0]) if other else ""))
        finally:
            for p in reversed(processes):
                if p.poll() is None:
                    p.terminate()
                    try:
                        p.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait()


if __name__ == "__main__":
    main()
