#!/usr/bin/env python3
"""The launcher, installed with cmake --install into a folder of the test's
private home, on a headless Wayland compositor, with a native (xdg-shell)
program: the program is launched with a window view, closed politely by a
close event, and a second start raises the launcher; the history says what
was done. On a compositor with no route to its windows (weston, GNOME Shell
without our extension) the close is a SIGTERM, and the history says why.

usage: wayland_e2e.py CASE BUILD_DIR XDGCLIENT SAMPLE_SCHEDULE
CASE: sway; sway-wlr (the launcher without $SWAYSOCK, so through the wlroots
toplevel manager, whose view requests sway ignores); kwin; kwin-xwayland (the
launcher itself through Xwayland); weston; gnome (GNOME Shell with our
extension on); gnome-off (installed, not switched on).
Exits 77 (skipped) when the compositor is not installed.

Everything runs as a user that is not root (sway refuses root): as nobody
through setpriv when the test itself runs as root.
"""
import datetime
import glob
import importlib.util
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from e2e_common import (MONDAY_NOON, check, failures, faked_clock, isolated_environment, load_writer, own_clock,
                        private_home, report, start_private_bus, stop, wait_until)

SKIP = 77
NOBODY = 65534
COMPOSITORS = {"sway": "sway", "kwin": "kwin_wayland", "weston": "weston", "gnome": "gnome-shell"}
EXTENSION = "qmlaunch@kestrion.org"
# What the history says of the close, and the view each can give.
EXPECTED_CLOSE = {
    "sway": "asked 1 window to close through sway's IPC",
    "sway-wlr": "asked 1 window to close through the wlroots toplevel manager",
    "kwin": "asked 1 window to close through KDE's window management",
    "kwin-xwayland": "asked 1 window to close through KDE's window management",
    "weston": "sent SIGTERM (no window; this Wayland compositor offers no way to ask a native window to close)",
    "gnome": "asked 1 window to close through the GNOME Shell extension",
    "gnome-off": "sent SIGTERM (no window; GNOME Shell reaches native windows only through QmLaunch's extension: "
                 "gnome-extensions enable " + EXTENSION + ")",
}
# Minimised (the scratchpad), maximised, normal.
VIEW = {"sway": 1, "sway-wlr": 0, "kwin": 2, "kwin-xwayland": 2, "weston": 0, "gnome": 2, "gnome-off": 0}
# Where a close reaches no window.
SIGNALLED = ("weston", "gnome-off")


def as_user(command, env=None):
    """command run as nobody when we are root; env is the one it is given."""
    if os.getuid() != 0:
        return command
    drop = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
    preload = (os.environ if env is None else env).get("LD_PRELOAD", "")
    if "faketime" not in preload:
        return drop + command
    # A faked clock keeps its state in memory that only the user who made it
    # may open: the user's program loads it afresh.
    return ["env", "-u", "LD_PRELOAD"] + drop + ["env", "-u", "FAKETIME_SHARED", "LD_PRELOAD=" + preload] + command


def give_to_user(path):
    if os.getuid() != 0:
        return
    for root, dirs, files in os.walk(path):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, NOBODY, NOBODY)


def sway_ipc(sock, kind, payload=b""):
    """One i3-ipc request over sway's socket: its JSON answer."""
    import socket
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(sock)
        s.sendall(b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload)
        data = b""
        while len(data) < 14 or len(data) < 14 + struct.unpack("=I", data[6:10])[0]:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    return json.loads(data[14:])


def sway_views(sock):
    """Every window in sway's tree, with the workspace it is on."""
    found = []

    def walk(node, workspace):
        if node.get("type") == "workspace":
            workspace = node.get("name")
        if "pid" in node and node.get("type") in ("con", "floating_con"):
            found.append(dict(node, workspace=workspace))
        for key in ("nodes", "floating_nodes"):
            for child in node.get(key, []):
                walk(child, workspace)

    walk(sway_ipc(sock, 4), None)
    return found


def shell_call(env, path, method, *args):
    return subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.gnome.Shell", "-o", path, "-m", method]
                                  + list(args)), env=env, capture_output=True, text=True, timeout=10).stdout


def start_gnome_shell(name, tmp, env, processes, log):
    """GNOME Shell, headless, with logind on a system bus of the test's own
    (it stops at start without one) and its settings in a file; our extension
    switched on, as a user would, for the gnome case."""
    system_bus, address = start_private_bus(os.path.join(tmp, "system"), as_user)
    processes.append(system_bus)
    env = dict(env, DBUS_SYSTEM_BUS_ADDRESS=address, GSETTINGS_BACKEND="keyfile")
    processes.append(subprocess.Popen(as_user([sys.executable, "-m", "dbusmock", "--system", "--template", "logind"]),
                                      env=env, stdout=log, stderr=log))
    enabled = "['%s']" % EXTENSION if name == "gnome" else "@as []"
    for key, value in (("enabled-extensions", enabled), ("disable-user-extensions", "false")):
        subprocess.run(as_user(["gsettings", "set", "org.gnome.shell", key, value]), env=env, check=True, timeout=10)
    processes.append(subprocess.Popen(
        as_user(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1024x768",
                 "--wayland-display", "wayland-qml"]), stdout=log, stderr=log, env=env))
    up = lambda: "<'" in shell_call(env, "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                                    "ShellVersion")
    if not wait_until(up, 30):
        return None
    extension = lambda: "@a(tussbbbb)" in shell_call(env, "/org/kestrion/QmLaunch/Shell",
                                                     "org.kestrion.QmLaunch.Shell1.WindowsOfProcess", "1")
    if name == "gnome" and not wait_until(extension, 10):
        return None
    return dict(env, WAYLAND_DISPLAY="wayland-qml")


def start_compositor(name, tmp, env, processes):
    """The compositor, headless: its environment for clients."""
    runtime = env["XDG_RUNTIME_DIR"]
    log = open(os.path.join(tmp, "compositor.log"), "w")
    if name.startswith("gnome"):
        return start_gnome_shell(name, tmp, env, processes, log)
    if name.startswith("sway"):
        config = os.path.join(tmp, "sway.config")
        with open(config, "w") as f:
            # sway's default marks an activated window urgent; this one
            # gives it the focus, which the test can see.
            f.write("output HEADLESS-1 resolution 1024x768\nxwayland disable\nfocus_on_window_activation focus\n")
        give_to_user(config)
        processes.append(subprocess.Popen(as_user(["sway", "-c", config]), stdout=log, stderr=log, env=dict(
            env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")))
        # sway 1.7 names its socket itself.
        if not wait_until(lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
                          and [p for p in glob.glob(os.path.join(runtime, "wayland-*")) if "." not in p], 15):
            return None
        display = os.path.basename([p for p in glob.glob(os.path.join(runtime, "wayland-*")) if "." not in p][0])
        return dict(env, WAYLAND_DISPLAY=display, SWAYSOCK=glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))[0])
    if name.startswith("kwin"):
        # The installed binary carries a file capability a container may
        # refuse to run; a plain copy has none.
        kwin = os.path.join(tmp, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        xwayland = []
        display_file = os.path.join(tmp, "display")
        if name == "kwin-xwayland":
            # KWin picks the X display itself and hands it to what it starts.
            tell = os.path.join(tmp, "tell-display.sh")
            with open(tell, "w") as f:
                f.write("#!/bin/sh\necho \"$DISPLAY\" > %s\n" % display_file)
            os.chmod(tell, 0o755)
            xwayland = ["--xwayland", tell]
        processes.append(subprocess.Popen(
            as_user([kwin, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                     "--socket", "wayland-qml", "--width", "1024", "--height", "768"] + xwayland),
            stdout=log, stderr=log, env=dict(env, KWIN_COMPOSE="Q", QT_QPA_PLATFORM="offscreen",
                                             QT_LOGGING_RULES="kwin_scripting=true")))
    else:
        processes.append(subprocess.Popen(
            as_user(["weston", "--backend=headless-backend.so", "--socket=wayland-qml", "--idle-time=0"]),
            stdout=log, stderr=log, env=env))
    if not wait_until(lambda: os.path.exists(os.path.join(runtime, "wayland-qml")), 20):
        return None
    if name == "kwin-xwayland":
        if not wait_until(lambda: os.path.exists(display_file) and open(display_file).read().strip(), 20):
            return None
        return dict(env, WAYLAND_DISPLAY="wayland-qml", DISPLAY=open(display_file).read().strip())
    return dict(env, WAYLAND_DISPLAY="wayland-qml")


def kwin_active_pid(tmp, env):
    """The pid of KWin's active window, as a script of its own prints it."""
    script = os.path.join(tmp, "active.js")
    with open(script, "w") as f:
        f.write('print("QMLTEST active " + (workspace.activeClient ? workspace.activeClient.pid : 0));')
    os.chmod(script, 0o644)
    def send(*args):
        done = subprocess.run(as_user(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin"] + list(args)),
                              env=env, capture_output=True, text=True, timeout=10)
        return done.stdout + done.stderr
    before = open(os.path.join(tmp, "compositor.log")).read().count("QMLTEST active")
    loaded = send("/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script, "string:qmltest")
    number = loaded.split()[-1] if "int32" in loaded else None
    if number is None:
        return None
    # KWin 5 puts the script at /N, KWin 6 at /Scripting/ScriptN.
    for path in ("/" + number, "/Scripting/Script" + number):
        if "Error" not in send(path, "org.kde.kwin.Script.run"):
            break
    wait_until(lambda: open(os.path.join(tmp, "compositor.log")).read().count("QMLTEST active") > before, 3)
    send("/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:qmltest")
    lines = [l for l in open(os.path.join(tmp, "compositor.log")).read().splitlines() if "QMLTEST active" in l]
    return int(lines[-1].split()[-1].strip('"')) if len(lines) > before else None


def history_lines(env):
    path = os.path.join(env["XDG_STATE_HOME"], "qmlaunch", "history.log")
    return open(path).read().splitlines() if os.path.exists(path) else []


def log_lines(path):
    return open(path).read().split("\n") if os.path.exists(path) else []


def activated(path):
    """Whether the client's last configure said its window has the focus."""
    configures = [line for line in log_lines(path) if line.startswith("configure")]
    return bool(configures) and "activated" in configures[-1].split()


def pids_running(path):
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and open("/proc/%s/cmdline" % entry, "rb").read().split(b"\0")[0] == path.encode():
                found.append(int(entry))
        except OSError:
            pass
    return found


def check_gnome_refuses_strangers(env, client):
    """The extension lists a launched program's windows to the launcher that
    started it, and to no one else: another program of the same user gets an
    empty list. (Another user's program cannot even reach a session bus.)"""
    pids = pids_running(client)
    check(len(pids) == 1, "one native program runs: %r" % pids)
    for pid in pids + [1]:
        answer = shell_call(env, "/org/kestrion/QmLaunch/Shell", "org.kestrion.QmLaunch.Shell1.WindowsOfProcess", str(pid))
        check(answer.strip() == "(@a(tussbbbb) [],)", "a stranger is shown no window of %d: %r" % (pid, answer))


def install_launcher(build, env):
    """cmake --install into a launcher folder in the private home: the menu
    entry (which KWin reads), the GNOME Shell extension and the rest go where
    a user's own install puts them. The installed program's path."""
    prefix = os.path.join(env["HOME"], "qmlaunch")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=dict(os.environ, **env), check=True,
                   stdout=subprocess.DEVNULL, timeout=60)
    return os.path.join(prefix, "qmlaunch")


def main():
    name, build, xdgclient, writer_path = sys.argv[1:5]
    compositor = COMPOSITORS[name.split("-")[0]]
    if not shutil.which(compositor) or (name == "kwin-xwayland" and not shutil.which("Xwayland")):
        print("SKIP: %s is not installed" % compositor)
        return SKIP
    if compositor == "gnome-shell" and importlib.util.find_spec("dbusmock") is None:
        print("SKIP: GNOME Shell needs logind, which python3-dbusmock stands in for")
        return SKIP
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", **isolated_environment(),
               **own_clock(), **private_home(tmp)}
        os.makedirs(os.path.join(tmp, "system"))
        exe = install_launcher(build, env)
        folder = os.path.dirname(exe)
        client = os.path.join(folder, "qml_xdgclient")
        shutil.copy(xdgclient, client)
        xdg_log = os.path.join(tmp, "xdg.log")
        thief_log = os.path.join(tmp, "thief.log")
        start = MONDAY_NOON  # the launcher's clock
        at = lambda s: (start + datetime.timedelta(seconds=s)).strftime("%H:%M:%S")
        with open(os.path.join(folder, "qmlaunch.dat"), "wb") as f:
            f.write(writer.record("Native", at(8), force=1, filename=client, view=VIEW[name])
                    + writer.record("Close it", "00:00:03", timetype=1, action=1, force=1, filename="NATIVE"))
        # KWin offers its window management only to a program an installed
        # menu entry names with the interface: the install's own entry.
        env["QMLTEST_XDG_LOG"] = xdg_log
        give_to_user(tmp)
        try:
            bus, address = start_private_bus(tmp, as_user)
            processes.append(bus)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            wenv = start_compositor(name, tmp, env, processes)
            if not wenv:
                print("FAIL: %s did not start:" % name, open(os.path.join(tmp, "compositor.log")).read()[-2000:])
                return 1
            # The launcher as a native Wayland client, or through Xwayland.
            lenv = faked_clock(dict(wenv, QT_QPA_PLATFORM="xcb" if "DISPLAY" in wenv else "wayland"), start)
            if name == "sway-wlr":
                del lenv["SWAYSOCK"]
            launcher = subprocess.Popen(as_user([exe], lenv), env=lenv, stdout=open(os.path.join(tmp, "launcher.log"), "w"),
                                        stderr=subprocess.STDOUT)
            processes.append(launcher)

            # Launched with its view; closed politely three seconds on.
            check(wait_until(lambda: "started" in log_lines(xdg_log), 30), "the native program started")
            # Neither the launcher's compositor connection nor its bus reaches it.
            check("inherited sockets: 0" in log_lines(xdg_log), "it inherited no socket: %r" % log_lines(xdg_log))
            if VIEW[name] == 1:
                check(wait_until(lambda: any(v["workspace"] == "__i3_scratch" and v.get("app_id") == "qml_xdgclient"
                                             for v in sway_views(wenv["SWAYSOCK"])), 5),
                      "minimised: the window went to sway's scratchpad")
            if VIEW[name] == 2:
                check(wait_until(lambda: any("maximized" in line for line in log_lines(xdg_log)), 5),
                      "maximised: the program was told so: %r" % log_lines(xdg_log))
            if name == "gnome":
                # The launcher has just found the window to maximise it.
                check_gnome_refuses_strangers(wenv, client)
            ended = lambda: any("program " in line for line in history_lines(env))
            check(wait_until(ended, 15), "the program ended: %r" % history_lines(env))
            closes = [line for line in history_lines(env) if 'closed "NATIVE"' in line]
            check(closes and 'closed "NATIVE": ' + EXPECTED_CLOSE[name] in closes[0].split("\t"),
                  "the history says how: %r" % closes)
            if name in SIGNALLED:
                check("sigterm" in log_lines(xdg_log), "SIGTERM reached it: %r" % log_lines(xdg_log))
            else:
                check("close" in log_lines(xdg_log) and "sigterm" not in log_lines(xdg_log),
                      "it was asked to close, not signalled: %r" % log_lines(xdg_log))
                check(any("program closed: exited with status 0" in line for line in history_lines(env)),
                      "it exited 0 on its close request: %r" % history_lines(env))

            if name not in SIGNALLED:
                # Another window takes the focus; a second start brings the
                # launcher back in front.
                # GNOME Shell leaves a window that maps while another has the
                # focus behind it: the program that starts the thief has the
                # extension bring it forward.
                thief_command = [client] if name != "gnome" else [
                    sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_activated_child.py"),
                    client]
                thief = subprocess.Popen(as_user(thief_command), env=dict(wenv, QMLTEST_XDG_LOG=thief_log))
                processes.append(thief)
                if name.startswith("sway"):
                    focused = lambda pid: any(v["pid"] == pid and v.get("focused")
                                              for v in sway_views(wenv["SWAYSOCK"]))
                elif name == "gnome":
                    # Only the client can tell here: its window keeps the
                    # focus until another one, the launcher's, takes it.
                    focused = lambda pid: activated(thief_log) == (pid == thief.pid)
                else:
                    focused = lambda pid: kwin_active_pid(tmp, wenv) == pid
                check(wait_until(lambda: focused(thief.pid), 10), "the other window has the focus: %r" % log_lines(thief_log))
                second = subprocess.run(as_user([exe], lenv), env=lenv, capture_output=True, text=True, timeout=30)
                check("comes to the front" in second.stdout, "a second start asks: %r %r" % (second.stdout, second.stderr))
                check(wait_until(lambda: focused(launcher.pid), 10), "the launcher's window has the focus again")
        finally:
            stop(processes)
            if failures:
                for log in ("launcher.log", "compositor.log"):
                    print("--- %s:" % log, open(os.path.join(tmp, log)).read()[-3000:])
    return report()


if __name__ == "__main__":
    sys.exit(main())
