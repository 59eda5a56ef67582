#!/usr/bin/env python3
"""qmlaunch --edit in a real terminal: tmux runs it with vi and with nano, and
types as an operator would. An edit is taken; a faulty one is offered again
with the same text; the operator's comments come back in the export; the
private folder of the text goes on every way out (a save, Ctrl-C, SIGTERM,
SIGHUP). The tmux server is the test's own, on a socket in its folder.

usage: edit_e2e.py QMLAUNCH SAMPLE_SCHEDULE_SCRIPT
"""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

from e2e_common import check, launcher_copy, load_writer, private_home, report, start_private_bus, stop, wait_until


class Terminal:
    """One tmux window running one command line, on the test's own server."""

    def __init__(self, tmp, env):
        self.tmp = tmp
        self.env = env
        self.socket = os.path.join(tmp, "tmux.sock")
        self.runs = 0

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], env=self.env, capture_output=True, text=True,
                              timeout=10)

    def start(self, environment, command):
        """Runs command with the environment's additions; its pid and its exit
        status land in files beside it."""
        self.runs += 1
        run = os.path.join(self.tmp, "run%d" % self.runs)
        self.pid_file, self.status_file = run + ".pid", run + ".status"
        with open(run + ".sh", "w") as f:
            # A Ctrl-C ends the command, not this shell, which still tells the status.
            f.write("trap : INT\necho $$ > %s\n" % shlex.quote(self.pid_file))
            for name, value in environment.items():
                f.write("export %s=%s\n" % (name, shlex.quote(value)))
            f.write("%s\necho $? > %s\n" % (command, shlex.quote(self.status_file)))
        if self.runs == 1:
            # An idle first window keeps the server up between the runs.
            self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40", "-s", "t", "cat")
            self.server = int(self.tmux("display-message", "-p", "#{pid}").stdout.strip() or 0)
        self.tmux("new-window", "-t", "t", "sh " + run + ".sh")
        wait_until(lambda: os.path.exists(self.pid_file), 10)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").stdout

    def shows(self, text, seconds=10):
        return wait_until(lambda: text in self.screen(), seconds)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def typed(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def status(self, seconds=15):
        if not wait_until(lambda: os.path.exists(self.status_file) and open(self.status_file).read().strip(), seconds):
            return None
        return int(open(self.status_file).read())

    def shell_pid(self):
        return int(open(self.pid_file).read())

    def close(self):
        if self.runs:
            self.tmux("kill-server")
            if getattr(self, "server", 0):
                wait_until(lambda: not os.path.exists("/proc/%d" % self.server), 5)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def vi_substitutes(term, pattern, replacement):
    """What an operator types into vi: one substitution over the text, then save and quit."""
    for command in (":%%s/%s/%s/" % (pattern, replacement), ":wq"):
        term.typed(command)
        term.keys("Enter")


def leftovers(tmpdir):
    return [n for n in os.listdir(tmpdir) if n.startswith("qmlaunch-")]


def check_taken(term, tmpdir, exported, holds, what):
    """The edit ended with status 0, its text is the schedule's, and its
    folder (with any swap file of the editor's) is gone."""
    status = term.status()
    text = exported()
    check(status == 0 and holds(text), "%s is taken: %r %r %r" % (what, status, term.screen(), text[:200]))
    check(not leftovers(tmpdir), "%s leaves nothing behind: %r" % (what, leftovers(tmpdir)))


def vi_edit(term, qmlaunch, tmpdir, exported):
    term.start({"EDITOR": "vi"}, qmlaunch + " --edit")
    check(term.shows("Desc      Backup"), "vi shows the text: %r" % term.screen())
    vi_substitutes(term, "Backup", "Nightly")
    check_taken(term, tmpdir, exported, lambda text: "Desc      Nightly" in text, "an edit in vi")


def nano_edit(term, qmlaunch, tmpdir, exported):
    term.start({"EDITOR": "nano"}, qmlaunch + " --edit")
    check(term.shows("GNU nano") and term.shows("Desc      Nightly"), "nano shows the text: %r" % term.screen())
    # A note of the operator's own at the top, where the cursor starts.
    term.typed("# the backups run nightly")
    term.keys("Enter")
    term.keys("C-x")
    check(term.shows("Save modified buffer"), "nano asks to save: %r" % term.screen())
    term.typed("y")
    term.shows("File Name to Write")
    term.keys("Enter")
    check_taken(term, tmpdir, exported, lambda text: text.startswith("# the backups run nightly\n# QmLaunch schedule"),
                "an edit in nano, with its comment,")


def faulty_edit_again(term, qmlaunch, tmpdir, exported):
    term.start({"EDITOR": "vi"}, qmlaunch + " --edit")
    check(term.shows("Desc      Nightly"), "vi shows the text: %r" % term.screen())
    vi_substitutes(term, "^Days .*", "Days      Funday")
    check(term.shows("Edit it again? (y/n)") and '"Funday" is no weekday' in term.screen(),
          "a faulty edit is told and offered again: %r" % term.screen())
    term.typed("y")
    term.keys("Enter")
    check(term.shows("Days      Funday"), "the same text comes back: %r" % term.screen())
    vi_substitutes(term, "Funday", "Friday")
    check_taken(term, tmpdir, exported, lambda text: "Days      Friday" in text, "the mended edit")


def ways_out(term, qmlaunch, tmpdir, schedule):
    before = read(schedule)
    # Ctrl-C while an editor that is no full-screen program runs: it dies of it.
    term.start({"EDITOR": "sleep 60; true"}, qmlaunch + " --edit")
    wait_until(lambda: leftovers(tmpdir), 10)
    term.keys("C-c")
    status = term.status()
    check(status == 1 and not leftovers(tmpdir) and read(schedule) == before,
          "Ctrl-C in the editor: %r %r %r" % (status, leftovers(tmpdir), term.screen()))

    # Ctrl-C at the question after a faulty edit.
    term.start({"EDITOR": "sed -i s/^Days.*Friday/Days\\ Funday/"}, qmlaunch + " --edit")
    check(term.shows("Edit it again? (y/n)"), "asked again: %r" % term.screen())
    term.keys("C-c")
    status = term.status()
    check(status == 130 and not leftovers(tmpdir) and read(schedule) == before,
          "Ctrl-C at the question: %r %r %r" % (status, leftovers(tmpdir), term.screen()))

    # SIGTERM and SIGHUP to qmlaunch while vi is open.
    for sig, how in ((signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP")):
        term.start({"EDITOR": "vi"}, "exec " + qmlaunch + " --edit")
        check(term.shows("Desc      Nightly"), "vi is open for the %s: %r" % (how, term.screen()))
        pid = term.shell_pid()  # the shell became qmlaunch
        os.kill(pid, sig)
        gone = wait_until(lambda: not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read()
                          .rsplit(")", 1)[1].split()[0] == "Z", 15)
        check(gone and not leftovers(tmpdir) and read(schedule) == before,
              "%s while vi is open: %r %r" % (how, gone, leftovers(tmpdir)))


def main():
    qmlaunch, writer_path = sys.argv[1:3]
    missing = [p for p in ("tmux", "vi", "nano") if not shutil.which(p)]
    if missing:
        print("SKIP: not installed: " + " ".join(missing))
        return 77
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        term = None
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            tmpdir = os.path.join(tmp, "tmp")
            os.makedirs(tmpdir)
            exe = launcher_copy(qmlaunch, tmp)
            schedule = os.path.join(os.path.dirname(exe), "qmlaunch.dat")
            with open(schedule, "wb") as f:
                f.write(writer.record("Backup", "08:00:00", action=3) + writer.record("Report", "09:00:00", action=3))
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, **private_home(tmp), TMPDIR=tmpdir,
                       TERM="xterm", QMLAUNCH_NO_ERROR_BOX="1")
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "VISUAL", "TMUX", "EDITOR"):
                env.pop(name, None)
            term = Terminal(tmp, env)

            def exported():
                return subprocess.run([exe, "--export"], env=env, capture_output=True, text=True, timeout=30).stdout

            vi_edit(term, exe, tmpdir, exported)
            nano_edit(term, exe, tmpdir, exported)
            faulty_edit_again(term, exe, tmpdir, exported)
            ways_out(term, exe, tmpdir, schedule)
        finally:
            if term:
                term.close()
            stop(processes)
    return report()


if __name__ == "__main__":
    sys.exit(main())
