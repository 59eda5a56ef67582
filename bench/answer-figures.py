#!/usr/bin/env python3
"""What the terminal's answers cost: the wall time of `qmlaunch --status`,
`--status --json`, `--list` and `--list --json` against a running launcher
of 10, 100 and 1000 events, beside the floor of the program's own start
(`qmlaunch --version`, which asks nothing), medians of RUNS runs each.

usage: bench/answer-figures.py QMLAUNCH SAMPLE_SCHEDULE_PY [RUNS] [QMLAUNCH...]
Every launcher runs in a temporary folder of its own, offscreen, on a
private bus; more executables (other builds) are measured in the same run.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_common import (launcher_copy, load_writer, private_home, start_private_bus, stop,  # noqa: E402
                        wait_until)

SIZES = (10, 100, 1000)
ASKS = (["--version"], ["--status"], ["--status", "--json"], ["--list"], ["--list", "--json"])


def median_ms(exe, env, arguments, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([exe] + arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def measure(qmlaunch, writer, size, runs):
    with tempfile.TemporaryDirectory() as tmp:
        processes = []
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            exe = launcher_copy(qmlaunch, tmp)
            # Every day, one a minute from 00:00: most have passed, the rest are ahead.
            records = [writer.record("Event %d" % k, "%02d:%02d:00" % (k // 60 % 24, k % 60), action=3)
                       for k in range(size)]
            with open(os.path.join(os.path.dirname(exe), "qmlaunch.dat"), "wb") as f:
                f.write(b"".join(records))
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="offscreen",
                       QMLAUNCH_NO_ERROR_BOX="1", **private_home(tmp))
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            launcher = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(launcher)
            if not wait_until(lambda: subprocess.run([exe, "--list"], env=env, capture_output=True).returncode == 0,
                              30):
                sys.exit("the launcher never answered")
            time.sleep(1)
            return [median_ms(exe, env, ask, runs) for ask in ASKS]
        finally:
            stop(processes)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    qmlaunch, writer_path = sys.argv[1:3]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    builds = [qmlaunch] + sys.argv[4:]
    writer = load_writer(writer_path)
    print("| build | events | " + " | ".join(" ".join(a) for a in ASKS) + " | --status --json × --status "
          "| --list × start |")
    print("|" + "---|" * (len(ASKS) + 4))
    for build in builds:
        for size in SIZES:
            t = measure(build, writer, size, runs)
            print("| %s | %d | %s | %.2f | %.2f |" % (build, size, " | ".join("%.1f ms" % v for v in t),
                                                     t[2] / t[1], t[3] / t[0]))


if __name__ == "__main__":
    main()
