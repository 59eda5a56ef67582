#!/usr/bin/env python3
"""The control service under a flood: resident memory of the launcher before,
during and after 5,000 pipelined Rows calls and 100,000 Status calls on a
1000-row day, the longest round trip meanwhile of a call the launcher's own
thread answers (Activate), and whether each of 60 events due once a second
meanwhile ran on its second (from the history).

usage: bench/control-figures.py QMLAUNCH CONTROLFLOOD SAMPLE_SCHEDULE_PY
Everything runs in a temporary folder on a private bus, offscreen.
"""
import datetime
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TICKS = 60
ROWS = 1000


def load_writer(path):
    spec = importlib.util.spec_from_file_location("sample_schedule", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def start_bus(tmp):
    config = os.path.join(tmp, "bus.conf")
    with open(config, "w") as f:
        # The stock session bus's limits.
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                "<busconfig><type>session</type><listen>unix:tmpdir=%s</listen><auth>EXTERNAL</auth>"
                '<limit name="max_incoming_bytes">1000000000</limit>'
                '<limit name="max_outgoing_bytes">1000000000</limit>'
                '<limit name="max_message_size">1000000000</limit>'
                '<limit name="max_replies_per_connection">50000</limit>'
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' % tmp)
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config],
                              stdout=subprocess.PIPE, text=True)
    return daemon, daemon.stdout.readline().strip()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    qmlaunch, flood, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_bus(tmp)
            processes.append(daemon)
            folder = os.path.join(tmp, "launcher")
            os.makedirs(folder)
            exe = os.path.join(folder, "qmlaunch")
            shutil.copy(qmlaunch, exe)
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
                       QMLAUNCH_NO_ERROR_BOX="1", HOME=tmp)
            for var in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
                env[var] = os.path.join(tmp, var.lower())
                os.makedirs(env[var], mode=0o700)
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            launcher = subprocess.Popen([exe], env=env)
            processes.append(launcher)
            name = None
            for line in subprocess.run([exe, "--help"], env=env, capture_output=True, text=True).stdout.splitlines():
                if line.startswith("On the session bus:"):
                    name = line.split()[4].rstrip(",")
            deadline = time.time() + 20
            while subprocess.run([exe, "--status"], env=env, capture_output=True).returncode != 0:
                if time.time() > deadline:
                    sys.exit("the launcher never answered")
                time.sleep(0.2)
            time.sleep(2)
            before = rss_kib(launcher.pid)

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
