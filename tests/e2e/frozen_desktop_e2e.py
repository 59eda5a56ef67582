#!/usr/bin/env python3
"""The launcher beside desktop servers that do not answer as they should.

usage: frozen_desktop_e2e.py CASE QMLAUNCH SAMPLE_SCHEDULE
CASE, each with its own fake server (threads of this script):
  frozen-route      WAYLAND_DISPLAY accepts and never answers; the launcher
                    shows its window elsewhere (offscreen)
  dribbling-sway    sway's IPC answers one byte every 1.5 s
  oversized-sway    sway's IPC answers, but announces a 4 GB tree
  frozen-display    the launcher's own compositor accepts and never answers
  frozen-x-display  the launcher's own X server is stopped
  x-server-killed   the launcher's own X server is killed under it
  compositor-killed the launcher's own compositor (weston) is killed under it

For the first three, a program is launched and closed, and the rows after the
close each run on their second; the history says once why native windows are
out of reach. frozen-display, frozen-x-display: one line on standard error and
exit 1, quickly.
x-server-killed, compositor-killed: the launcher exits with status 4, and the
history's last line says the display connection broke, in Qt's words.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from e2e_common import (check, faked_clock, failures, launcher_copy, load_writer, next_weekday, private_home,
                        report, start_xvfb, stop, wait_until)

SKIP = 77
MARKERS = ["08:00:03", "08:00:04", "08:00:05", "08:00:06"]
DRIBBLE_SECONDS = 1.5
FOUR_GB = 0xFFFFFFFF


def listener(path):
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(8)
    return server


def serve(server, handle):
    """Each connection in a thread of its own, for as long as the test runs."""
    def loop():
        while True:
            try:
                client, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=handle, args=(client,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


def frozen(client):
    """Takes the connection and never says a word."""
    time.sleep(3600)


def sway_reply(kind, payload):
    return b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload


def sway_server(tree_reply, dribble):
    """Answers sway's IPC: its version and subscriptions as sway does, its tree
    with tree_reply; every reply a byte at a time when dribble."""
    def handle(client):
        buffer = b""
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                return
            if not data:
                return
            buffer += data
            while len(buffer) >= 14:
                length, kind = struct.unpack("=II", buffer[6:14])
                if len(buffer) < 14 + length:
                    break
                buffer = buffer[14 + length:]
                if kind == 4:
                    reply = tree_reply
                elif kind == 7:
                    reply = sway_reply(7, b'{"human_readable": "1.7", "major": 1, "minor": 7, "patch": 0}')
                else:
                    reply = sway_reply(kind, b'{"success": true}')
                try:
                    if dribble:
                        for byte in reply:
                            client.sendall(bytes([byte]))
                            time.sleep(DRIBBLE_SECONDS)
                    else:
                        client.sendall(reply)
                except OSError:
                    return
    return handle


def history_lines(env):
    path = os.path.join(env["XDG_STATE_HOME"], "qmlaunch", "history.log")
    return open(path).read().splitlines() if os.path.exists(path) else []


def fields(line):
    """(moment, due text, description, outcome) of a history line."""
    parts = line.split("\t")
    return parts[0], parts[1], parts[2], parts[3] if len(parts) > 3 else ""


def seconds(clock):
    hours, minutes, secs = map(int, clock.split(":"))
    return hours * 3600 + minutes * 60 + secs


def write_schedule(writer, folder, records):
    with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
        f.write(b"".join(records))


def route_case(name, exe, writer, tmp, env):
    """A launch, its close, and the rows after it, with a route that fails."""
    runtime = env["XDG_RUNTIME_DIR"]
    servers = []
    if name == "frozen-route":
        servers.append((listener(os.path.join(runtime, "wayland-frozen")), frozen))
        env = dict(env, WAYLAND_DISPLAY="wayland-frozen")
        expected = "the Wayland compositor did not answer within 2.0 s"
    else:
        tree = (sway_reply(4, b"[]") if name == "dribbling-sway"
                else b"i3-ipc" + struct.pack("=II", FOUR_GB, 4))
        servers.append((listener(os.path.join(runtime, "sway-ipc.sock")),
                        sway_server(tree, name == "dribbling-sway")))
        env = dict(env, WAYLAND_DISPLAY="wayland-none", SWAYSOCK=os.path.join(runtime, "sway-ipc.sock"))
        expected = ("sway's IPC did not answer within 2.0 s" if name == "dribbling-sway"
                    else "sway's IPC announced a reply of %d bytes, more than the 16 MiB taken" % FOUR_GB)
    for server, handle in servers:
        serve(server, handle)
    write_schedule(writer, os.path.dirname(exe), [
        writer.record("Idle", "08:00:00", force=1, filename="/bin/sleep", params="60"),
        writer.record("Close it", "08:00:02", action=1, force=1, filename="IDLE"),
    ] + [writer.record("Marker %d" % i, at, force=1, filename="/bin/true") for i, at in enumerate(MARKERS)])

    launcher = subprocess.Popen([exe], env=dict(env, QT_QPA_PLATFORM="offscreen"),
                                stdout=open(os.path.join(tmp, "launcher.log"), "w"), stderr=subprocess.STDOUT)
    try:
        ran = lambda: [l for l in history_lines(env) if "\tMarker " in l and "\tstarted" in l]
        check(wait_until(lambda: len(ran()) == len(MARKERS), 40), "every row after the close ran: %r"
              % history_lines(env))
        # The line is written once the program has started: on a busy machine
        # that may be the next second. A route that held the launcher's
        # thread made them two seconds late or more, or passed them over.
        for line in ran():
            moment, due, description, outcome = fields(line)
            late = seconds(moment[11:19]) - seconds(due[1:])
            check(0 <= late <= 1, "%s ran on its second: %r" % (description, line))
        closes = [fields(l)[3] for l in history_lines(env) if 'closed "IDLE"' in l]
        check(closes and closes[0].startswith('closed "IDLE": sent SIGTERM (no window; '),
              "the close fell back to SIGTERM and said why: %r" % closes)
        said = [l for l in history_lines(env) if "native Wayland windows out of reach" in l]
        check(len(said) == 1 and expected in said[0], "the history says once why: %r" % said)
        check(launcher.poll() is None, "the launcher runs on")
    finally:
        stop([launcher])
        for server, _ in servers:
            server.close()
    log = open(os.path.join(tmp, "launcher.log")).read()
    check(log.count("native Wayland windows out of reach") == 1, "standard error says it once: %r" % log[-2000:])


def frozen_display_case(kind, exe, writer, tmp, env):
    """The launcher's own display accepts and never answers: a Wayland socket
    of ours, or an X server of ours that is stopped."""
    if kind == "wayland":
        server = listener(os.path.join(env["XDG_RUNTIME_DIR"], "wayland-frozen"))
        serve(server, frozen)
        settings, named = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-frozen"}, "wayland-frozen"
        resume = server.close
    else:
        xvfb, settings = start_x_server(env)
        xvfb.send_signal(signal.SIGSTOP)  # our own server, by its pid
        named = settings["DISPLAY"]

        def resume():
            xvfb.send_signal(signal.SIGCONT)
            stop([xvfb])
    write_schedule(writer, os.path.dirname(exe), [writer.record("Idle", "08:00:00", filename="/bin/true")])
    started = time.monotonic()
    try:
        done = subprocess.run([exe], env=dict(env, **settings), capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "the launcher hung on a frozen display")
        return
    finally:
        resume()
    check(done.returncode == 1, "exit status 1: %d" % done.returncode)
    lines = done.stderr.strip().splitlines()
    check(len(lines) == 1 and named in lines[0], "one line says why: %r" % lines)
    check(time.monotonic() - started < 15, "it gave up within its limit")


def start_x_server(env):
    """Xvfb on a display it picks: (its process, the launcher's settings)."""
    xvfb, display = start_xvfb()
    return xvfb, {"QT_QPA_PLATFORM": "xcb", "DISPLAY": display}


def start_compositor(env):
    """weston, headless: (its process, the launcher's settings)."""
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=wayland-qml", "--idle-time=0"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], "wayland-qml")), 20)
    return weston, {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-qml"}


def display_killed_case(start, exe, writer, tmp, env):
    """The launcher's own display server ends under it."""
    server, settings = start(env)
    write_schedule(writer, os.path.dirname(exe), [writer.record("Later", "09:00:00", filename="/bin/true")])
    launcher = subprocess.Popen([exe], env=dict(env, **settings),
                                stdout=open(os.path.join(tmp, "launcher.log"), "w"), stderr=subprocess.STDOUT)
    try:
        check(wait_until(lambda: any("launcher started" in l for l in history_lines(env)), 30),
              "the launcher started: %r" % history_lines(env))
        time.sleep(6.5)  # past the splash: its main window is up
        server.send_signal(signal.SIGKILL)  # our own server, by its pid
        server.wait()
        try:
            status = launcher.wait(timeout=20)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 4, "the launcher ended with status 4: %r" % status)
        last = fields(history_lines(env)[-1])[3] if history_lines(env) else ""
        check(last.startswith("launcher stopped: the display connection broke ("),
              "the history's last line says why: %r" % last)
    finally:
        stop([launcher, server])


def main():
    name, qmlaunch, writer_path = sys.argv[1:4]
    writer = load_writer(writer_path)
    with tempfile.TemporaryDirectory() as tmp:
        exe = launcher_copy(qmlaunch, tmp)
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(tmp, "no-bus"),
                "QMLAUNCH_NO_ERROR_BOX": "1", **private_home(tmp)}
        # Monday, a few seconds before the first row, on the launcher's clock.
        env = faked_clock(base, next_weekday(0, 7, 59, 55))
        try:
            if name in ("frozen-display", "frozen-x-display"):
                frozen_display_case("wayland" if name == "frozen-display" else "x11", exe, writer, tmp, env)
            elif name == "x-server-killed":
                display_killed_case(start_x_server, exe, writer, tmp, env)
            elif name == "compositor-killed":
                if not shutil.which("weston"):
                    print("SKIP: weston is not installed")
                    return SKIP
                display_killed_case(start_compositor, exe, writer, tmp, env)
            else:
                route_case(name, exe, writer, tmp, env)
        finally:
            if failures and os.path.exists(os.path.join(tmp, "launcher.log")):
                print("--- launcher.log:", open(os.path.join(tmp, "launcher.log")).read()[-3000:])
    return report()


if __name__ == "__main__":
    sys.exit(main())
