"""Shared by the end-to-end scripts: the sample schedule's record writer, and
the pieces of a launcher's surroundings (a home of its own, a bus, a clock).
Importing it sets what tests/support/isolated.env says in this process's
environment, which the programs it starts inherit: no bus but one the script
starts itself, no accessibility bridge."""
import ctypes
import datetime
import glob
import importlib.util
import math
import os
import re
import shutil
import signal
import subprocess
import time


def isolated_settings():
    """tests/support/isolated.env as (name, value) pairs; value None for a
    name to remove."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "isolated.env")
    with open(path) as f:
        lines = [line.strip() for line in f]
    pairs = [line.split("=", 1) for line in lines if line and not line.startswith("#")]
    return [(name, value or None) for name, value in pairs]


def isolated_environment():
    """The variables isolated.env sets, for an environment built from nothing,
    with the suite's own QMLAUNCH_TEST_* (the mark scripts/test.sh finds its
    processes by)."""
    suite = {name: value for name, value in os.environ.items() if name.startswith("QMLAUNCH_TEST_")}
    return dict(suite, **{name: value for name, value in isolated_settings() if value is not None})


for _name, _value in isolated_settings():
    if _value is None:
        os.environ.pop(_name, None)
    else:
        os.environ[_name] = _value


def load_writer(path):
    """The module of scripts/sample-schedule.py, for its record()."""
    found = importlib.util.spec_from_file_location("sample_schedule", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def launcher_copy(qmlaunch, tmp):
    """The launcher copied into a folder of its own in the test's folder, so
    its schedule beside it is the test's: the copy's path."""
    folder = os.path.join(tmp, "launcher")
    os.makedirs(folder)
    exe = os.path.join(folder, "qmlaunch")
    shutil.copy(qmlaunch, exe)
    return exe


def runtime_dir(tmp):
    """A private XDG_RUNTIME_DIR inside the test's folder: what Qt and the
    session keep there stays out of the user's own."""
    path = os.path.join(tmp, "runtime")
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def lock_root(tmp):
    """The root under which a launcher under test looks for its lock's folder
    (QMLAUNCH_TEST_LOCK_ROOT): inside the test's folder, never the user's."""
    path = os.path.join(tmp, "lockroot")
    os.makedirs(os.path.join(path, "tmp"), exist_ok=True)
    return path


def private_home(tmp):
    """HOME and every XDG folder of a user's inside the test's folder, laid out
    as on a desktop and made: nothing the launcher, or a program it starts,
    writes reaches the user's own files (tests/support/private-home.sh does
    the same for the shell scripts)."""
    home = os.path.join(tmp, "home")
    env = {"HOME": home,
           "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
           "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share")}
    for path in env.values():
        os.makedirs(path, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime_dir(tmp)
    env["QMLAUNCH_TEST_LOCK_ROOT"] = lock_root(tmp)
    return env


# The stock session bus's limits, for runs that measure what it accepts.
STOCK_BUS_LIMITS = ('<limit name="max_incoming_bytes">1000000000</limit>'
                    '<limit name="max_outgoing_bytes">1000000000</limit>'
                    '<limit name="max_message_size">1000000000</limit>'
                    '<limit name="max_replies_per_connection">50000</limit>')


def start_private_bus(tmp, wrap=lambda command: command, limits=""):
    """A session dbus-daemon of the test's own: (its process, its address).
    wrap(command) may run it as another user; limits are <limit> elements."""
    config = os.path.join(tmp, "bus.conf")
    with open(config, "w") as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                "<busconfig><type>session</type><listen>unix:tmpdir=%s</listen>"
                "<auth>EXTERNAL</auth>%s<policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>" % (tmp, limits))
    daemon = subprocess.Popen(wrap(["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config]),
                              stdout=subprocess.PIPE, text=True, preexec_fn=ends_with_this_script)
    return daemon, daemon.stdout.readline().strip()


PR_SET_PDEATHSIG = 1


def ends_with_this_script():
    """Run in a child before its program: it gets SIGTERM when this script
    ends, however it ends, so a script its runner killed leaves nothing
    behind. A child that changes its user loses this."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


# libfaketime, after the build's shim that keeps it from leaving files in
# /dev/shm (tests/CMakeLists.txt); the bare library when run by hand.
FAKETIME_PRELOAD = os.environ.get("QMLTEST_FAKETIME_PRELOAD") or (
    glob.glob("/usr/lib/*/faketime/libfaketime.so.1") or ["libfaketime.so.1"])[0]


def clock_offset():
    """Seconds this script's own clock is ahead of the machine's: the whole
    suite may run under a faked clock (FAKETIME as an offset, see
    scripts/test.sh), which a program given a clock of its own leaves."""
    offset = os.environ.get("FAKETIME", "") if "faketime" in os.environ.get("LD_PRELOAD", "") else ""
    if not offset:
        return 0
    if not re.fullmatch(r"[+-]\d+", offset):
        raise ValueError("FAKETIME=%r: only an offset in seconds is understood here" % offset)
    return int(offset)


# A moment for a launcher's clock far from midnight: events due a few seconds
# after its start fall on the same day whatever the date.
MONDAY_NOON = datetime.datetime(2027, 3, 1, 12, 0, 0)


def own_clock():
    """The clock this script reads (a faked one, and its zone) as variables,
    for an environment built from nothing: its programs read the same time."""
    return {name: os.environ[name] for name in ("LD_PRELOAD", "FAKETIME", "TZ", "ASAN_OPTIONS") if name in os.environ}


def faked_clock(env, moment):
    """env for a program whose clock reads moment (a naive UTC datetime) now and
    runs on from there. An offset, not a fixed start, so every program started
    with it reads the same clock whenever it starts."""
    offset = math.ceil((moment - datetime.datetime.utcnow()).total_seconds()) + clock_offset()
    env = dict(env, LD_PRELOAD=FAKETIME_PRELOAD, FAKETIME="%+d" % offset, TZ="UTC")
    # Under AddressSanitizer the preloaded library comes before its runtime.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return env


def next_weekday(weekday, hour, minute, second):
    """The next such moment in UTC after today; weekday 0 is Monday."""
    today = datetime.datetime.utcnow().replace(hour=hour, minute=minute, second=second, microsecond=0)
    days = (weekday - today.weekday()) % 7 or 7
    return today + datetime.timedelta(days=days)


def wait_until(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def has_owner(address, name):
    out = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                         capture_output=True, text=True, timeout=10).stdout
    return "boolean true" in out


def launcher_bus_name(exe, env=None):
    """The launcher's name on the session bus, as its help gives it."""
    out = subprocess.run([exe, "--help"], env=env, capture_output=True, text=True, timeout=10).stdout
    for line in out.splitlines():
        if line.startswith("On the session bus:"):
            return line.split()[4].rstrip(",")
    return None


def start_xvfb():
    """An Xvfb of the test's own on a display it picks: (its process, the
    display's name)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return server, ":" + f.readline().strip()


def stop(processes):
    """Ends the processes this test started, by their pids, the last first."""
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


failures = []


def check(condition, what):
    """Notes a failed expectation and goes on."""
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def report():
    """The script's exit status after its checks, with a summary line."""
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("1 passed, 0 failed")
    return 0
