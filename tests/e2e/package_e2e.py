#!/usr/bin/env python3
"""The Debian package as a user gets it: cpack builds it, dpkg-deb unpacks it
into a scratch root, lintian finds no error in it, and the unpacked program,
in a folder its user cannot write, answers --version and --help and runs its
schedule from the user's data folder on a virtual X server of its own.
Exits 77 (skipped) without dpkg-deb.

usage: package_e2e.py BUILD_DIR SAMPLE_SCHEDULE_PY
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_common import check, load_writer, private_home, report, start_private_bus, stop, wait_until

NOBODY = 65534


def as_user():
    """The prefix that runs a program as a user who cannot write the unpacked
    /usr/bin: root writes anywhere, so root's runs go as nobody."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def give_to_user(path):
    if os.geteuid() == 0:
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, NOBODY, NOBODY)


def build_package(build, out):
    made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                          capture_output=True, text=True, timeout=120)
    found = glob.glob(os.path.join(out, "qmlaunch_*.deb"))
    check(made.returncode == 0 and len(found) == 1, "cpack builds one package: %s" % made.stdout[-500:])
    return found[0] if found else None


def check_contents(root):
    exe = os.path.join(root, "usr/bin/qmlaunch")
    check(os.access(exe, os.X_OK), "the program is /usr/bin/qmlaunch")
    sections = subprocess.run(["readelf", "-S", exe], capture_output=True, text=True).stdout
    check(".symtab" not in sections and ".debug_info" not in sections, "the program is stripped")
    expected = ["usr/share/applications/qmlaunch.desktop", "usr/share/icons/hicolor/48x48/apps/qmlaunch.png",
                "usr/share/doc/qmlaunch/copyright", "etc/xdg/autostart/qmlaunch.desktop",
                "usr/share/man/man1/qmlaunch.1.gz", "usr/share/bash-completion/completions/qmlaunch",
                "usr/lib/systemd/user/qmlaunch.service",
                "usr/share/gnome-shell/extensions/qmlaunch@kestrion.org/metadata.json",
                "usr/share/gnome-shell/extensions/qmlaunch@kestrion.org/extension.js"]
    for path in expected:
        check(os.path.isfile(os.path.join(root, path)), "the package holds /" + path)
    check(not glob.glob(os.path.join(root, "usr/bin/qmlaunch-*")), "the package holds no helper beside the program")
    with open(os.path.join(root, "etc/xdg/autostart/qmlaunch.desktop")) as f:
        autostart = f.read().splitlines()
    check("Hidden=true" in autostart and "X-GNOME-Autostart-enabled=false" in autostart,
          "the autostart entry is off until the user enables it: %r" % autostart)
    # KWin grants its window management to the program an entry names by the
    # path it runs from: every way the package starts it names that path.
    for path, key in (("usr/share/applications/qmlaunch.desktop", "Exec="),
                      ("etc/xdg/autostart/qmlaunch.desktop", "Exec="),
                      ("usr/lib/systemd/user/qmlaunch.service", "ExecStart=")):
        with open(os.path.join(root, path)) as f:
            commands = [line[len(key):] for line in f.read().splitlines() if line.startswith(key)]
        check(commands and all(c.split()[0] == "/usr/bin/qmlaunch" for c in commands),
              "/%s starts /usr/bin/qmlaunch: %r" % (path, commands))


def check_lintian(deb):
    if not shutil.which("lintian"):
        print("lintian is not installed: the package's lint is not checked")
        return
    out = subprocess.run(["lintian", deb], capture_output=True, text=True, timeout=120).stdout
    errors = [line for line in out.splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports no error: %r" % errors)


def check_runs(exe, home, writer, tmp):
    schedule = os.path.join(home["XDG_DATA_HOME"], "qmlaunch", "qmlaunch.dat")
    env = dict(os.environ, **home, QMLAUNCH_NO_ERROR_BOX="1")
    run = lambda *args: subprocess.run(as_user() + [exe, *args], env=env, capture_output=True, text=True,
                                       timeout=20)
    version = run("--version")
    check(version.returncode == 0 and version.stdout.startswith("QmLaunch "), "--version: %r" % version.stdout)
    usage = run("--help")
    check("The schedule:  %s\n" % schedule in usage.stdout, "--help names the schedule in the data folder: %r"
          % usage.stdout[-400:])

    os.makedirs(os.path.dirname(schedule))
    with open(schedule, "wb") as f:
        f.write(writer.record("Packaged schedule", "23:59:59", action=3))
    give_to_user(tmp)
    processes = []
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-ac", "-screen", "0", "800x600x24"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        processes.append(xvfb)
        display = ":" + xvfb.stdout.readline().strip()
        daemon, address = start_private_bus(home["XDG_RUNTIME_DIR"], lambda command: as_user() + command)
        processes.append(daemon)
        env.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="xcb")
        processes.append(subprocess.Popen(as_user() + [exe], env=env, stdout=subprocess.DEVNULL))
        # The running launcher answers for the schedule in the data folder
        # once its splash is gone (later on a busy machine).
        def listed():
            try:
                return run("--list").stdout
            except subprocess.TimeoutExpired:
                return ""
        check(wait_until(lambda: "Packaged schedule" in listed(), 60),
              "the launcher runs the schedule in the data folder: %r" % listed())
    finally:
        stop(processes)
    check(not os.path.exists(os.path.join(os.path.dirname(exe), "qmlaunch.dat")), "no schedule beside the program")


def main():
    build, writer_path = sys.argv[1:3]
    if not shutil.which("dpkg-deb"):
        print("dpkg-deb is not installed")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        deb = build_package(build, os.path.join(tmp, "out"))
        if not deb:
            return report()
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        check_contents(root)
        check_lintian(deb)
        # A folder the user cannot write, as /usr/bin is.
        bin_dir = os.path.join(root, "usr/bin")
        os.chmod(bin_dir, 0o555)
        try:
            check_runs(os.path.join(bin_dir, "qmlaunch"), private_home(os.path.join(tmp, "user")),
                       load_writer(writer_path), os.path.join(tmp, "user"))
        finally:
            os.chmod(bin_dir, 0o755)
    return report()


if __name__ == "__main__":
    sys.exit(main())
