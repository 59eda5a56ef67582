#!/usr/bin/env python3
"""The schedule as text from a terminal without a display: --export, --check,
--import and --edit (EDITOR a small script that answers as a person would),
with no launcher and with one running on a private bus, which takes an import
at once; options that are none are refused whether or not a launcher runs; a
start whose running launcher cannot be reached says so and exits 1.

usage: text_e2e.py QMLAUNCH SAMPLE_SCHEDULE_SCRIPT
"""
import datetime
import os
import stat
import subprocess
import sys
import tempfile

from e2e_common import (check, has_owner, launcher_bus_name, launcher_copy, load_writer, private_home, report,
                        start_private_bus, stop, wait_until)

# Changes the file on its first run with a fault (a day that is none, a
# character Windows-1252 lacks) and mends it on the next.
EDITOR = r"""#!/bin/sh
count="$(dirname "$0")/edits"
n=$(( $(cat "$count" 2>/dev/null || echo 0) + 1 )); echo $n > "$count"
if [ $n = 1 ]; then
    sed -i 's/^Desc      Backup$/Desc      Backup Журнал/; s/^Days      Sunday Monday.*/Days      Funday/' "$1"
else
    sed -i 's/ Журнал/ \\xE9t\\xE9/; s/^Days      Funday/Days      Mon Wed/' "$1"
fi
"""


def run(exe, env, *args, stdin=""):
    return subprocess.run([exe, *args], env=env, input=stdin, capture_output=True, text=True, timeout=30)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_refused_option(exe, env, when):
    out = run(exe, env, "--stauts")
    check(out.returncode == 2 and out.stderr.startswith("qmlaunch: unknown option --stauts\n")
          and "Usage: qmlaunch" in out.stderr, "a typo is refused %s: %d %r" % (when, out.returncode, out.stderr))


def check_text_without_launcher(exe, env, tmp, schedule):
    original = read(schedule)
    text = os.path.join(tmp, "schedule.txt")
    out = run(exe, env, "--export", text)
    check(out.returncode == 0 and read(text) == run(exe, env, "--export").stdout.encode(),
          "--export FILE writes what --export prints: %d %r" % (out.returncode, out.stderr))
    out = run(exe, env, "--check", text)
    check(out.returncode == 0 and out.stdout == "%s: 2 event(s), no faults\n" % text, "--check: %r" % out.stdout)
    out = run(exe, env, "--import", text)
    check(out.returncode == 0 and read(schedule) == original,
          "export then import gives the same bytes: %d %r" % (out.returncode, out.stderr))

    broken = os.path.join(tmp, "broken.txt")
    with open(broken, "w") as f:
        f.write(read(text).decode().replace("Action    maintenance", "Action    explode", 1) + "Colour red\n")
    for option in ("--check", "--import"):
        out = run(exe, env, option, broken)
        lines = out.stderr.splitlines()
        check(out.returncode == 2 and lines[:2] == [
            '%s:9: Action is one of launch, close, notify, maintenance, reboot, exit, or a number, not "explode"'
            % broken,
            '%s:28: unknown field "Colour"; the fields are Desc, Time, TimeType, Days, Action, Force, FileName, '
            'Params, WorkDir, View, Wait' % broken], "%s of a text with faults: %d %r" % (option, out.returncode, lines))
        check(read(schedule) == original, "%s of a text with faults changes nothing" % option)

    editor = os.path.join(tmp, "editor.sh")
    with open(editor, "w") as f:
        f.write(EDITOR)
    os.chmod(editor, 0o755)
    out = run(exe, dict(env, VISUAL="", EDITOR="true"), "--edit")
    check(out.returncode == 0 and read(schedule) == original and "No change" in out.stdout,
          "an edit that changes nothing: %d %r" % (out.returncode, out.stdout))
    out = run(exe, dict(env, EDITOR=editor), "--edit", stdin="n\n")
    check(out.returncode == 2 and "Funday" in out.stderr and "U+0416" in out.stderr and read(schedule) == original,
          "a faulty edit, not tried again: %d %r" % (out.returncode, out.stderr))
    kept = out.stderr.rpartition("your text stays in ")[2].partition(";")[0]
    check(kept.startswith(env["TMPDIR"]) and "Days      Funday" in read(kept).decode(),
          "a faulty edit not tried again is kept, and named: %r" % out.stderr)
    os.remove(kept)
    os.remove(os.path.join(tmp, "edits"))
    out = run(exe, dict(env, VISUAL=editor, EDITOR="false"), "--edit", stdin="y\n")
    exported = run(exe, env, "--export").stdout
    records = read(schedule)
    check(out.returncode == 0 and "Edit it again? (y/n)" in out.stderr
          and "Desc      Backup \\xE9t\\xE9\nTime      @08:00:00\nDays      Mon Wed\n" in exported,
          "a faulty edit, mended on the second try, exports as the operator wrote it: %d %r %r"
          % (out.returncode, out.stderr, exported))
    check(not [n for n in os.listdir(env["TMPDIR"]) if n.startswith("qmlaunch-")], "the edit's file is gone")
    # Once the data file changes otherwise, the text is written afresh from the records.
    with open(schedule, "ab") as f:
        f.write(records[:1048])
    exported = run(exe, env, "--export").stdout
    check("Desc      Backup été\nTime      @08:00:00\nDays      Monday Wednesday\n" in exported,
          "a changed data file exports from its records: %r" % exported)
    with open(schedule, "wb") as f:
        f.write(original)


EVENT = "Event\nDesc %s\nTime %s\nDays Monday\nAction maintenance\n"


def check_hostile_texts(exe, env, tmp, schedule):
    """Texts that will not run as written, and files that are no text: refused
    at once, with the schedule as it was; what may not run as meant is told."""
    original = read(schedule)
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    big = os.path.join(tmp, "big.txt")
    with open(big, "wb") as f:
        f.truncate(300 << 20)
    texts = {
        "hour": (EVENT % ("A", "@25:00:00"), 2, ':3: "@25:00:00" is no time'),
        "minute": (EVENT % ("A", "@12:60:00"), 2, ':3: "@12:60:00" is no time'),
        "one digit": (EVENT % ("A", "@7:30"), 2, ':3: "@7:30" is no time'),
        "a wait too": (EVENT % ("A", "+24:00:00"), 2, ':3: "+24:00:00" is no time'),
        "1001 events": ("".join(EVENT % ("e%d" % i, "@08:00:00") for i in range(1001)), 2,
                        ":5001: a schedule holds at most 1000 events"),
        "bare CR": ((EVENT % ("A", "@08:00:00")).replace("\n", "\r"), 2, ":1: a carriage return (CR)"),
        "only comments": ("# nothing here\n", 2, ":1: the text names no event"),
        "300,000 faults": ("Colour red\n" * 300000, 2, ":21: more than 20 faults; the check stops here"),
        "an escape in a field": ("Event\nDesc A\n\x1b]0;owned\x07\x1b[2J red\n", 2,
                                 ':3: unknown field "\\x1b]0;owned\\x07\\x1b[2J"'),
        "NUL": ("Event\0\n", 1, "it is no text: byte 6 is a NUL"),
    }
    files = {}
    for name, (text, _, _) in texts.items():
        files[name] = os.path.join(tmp, name.replace(" ", "-") + ".txt")
        with open(files[name], "w", newline="") as f:
            f.write(text)
    cases = [(name, files[name], code, says) for name, (_, code, says) in texts.items()] + [
        ("a FIFO without a writer", fifo, 1, "it is a FIFO, not a regular file"),
        ("/dev/zero", "/dev/zero", 1, "it is a device, not a regular file"),
        ("300 MB", big, 1, "more than 8 MiB"),
        ("a folder", tmp, 1, "it is a folder"),
    ]
    for name, path, code, says in cases:
        for option in ("--check", "--import"):
            out = run(exe, env, option, path)
            check(out.returncode == code and says in out.stderr and "\x1b" not in out.stderr
                  and len(out.stderr) < 4000 and read(schedule) == original,
                  "%s %s: %d %r" % (option, name, out.returncode, out.stderr[:300]))

    # Taken, and told what may not run as meant.
    text = os.path.join(tmp, "warned.txt")
    with open(text, "w") as f:
        f.write("Event\nDesc Shut\nTime @18:00:00\nDays Monday\nAction close\nFileName Editor\n"
                "Event\nDesc Go\nTime @09:00:00\nDays Monday\nAction launch\nFileName no-such-program-here\n")
    out = run(exe, env, "--check", text)
    check(out.returncode == 0 and out.stderr.splitlines() == [
        '%s:1: warning: this close event names "Editor", the Desc of no launch event: it will close nothing' % text,
        '%s:7: warning: "no-such-program-here" cannot be launched from here: the file is not there' % text],
        "--check warns of what will not run: %d %r" % (out.returncode, out.stderr))


def check_import_replaces(exe, env, tmp, schedule, writer):
    """Onto a data file of 1500 records (the last 500 never read) an import of
    two events leaves two, and says it dropped the rest."""
    original = read(schedule)
    with open(schedule, "wb") as f:
        f.write(b"".join(writer.record("r%d" % i, "08:00:00", action=3) for i in range(1500)))
    text = os.path.join(tmp, "two.txt")
    with open(text, "w") as f:
        f.write(EVENT % ("One", "@08:00:00") + EVENT % ("Two", "@09:00:00"))
    out = run(exe, env, "--import", text)
    check(out.returncode == 0 and len(read(schedule)) == 2 * 1048
          and "The 500 record(s) of %s past its first 1000, which were never read, are dropped" % schedule in out.stdout,
          "an import replaces: %d %r %d" % (out.returncode, out.stdout, len(read(schedule))))
    with open(schedule, "wb") as f:
        f.write(original)


def check_safe_export(exe, env, tmp, schedule):
    """The export replaces the name it is given, into a FIFO too, to standard
    output by name, and never through another user's link in a shared folder;
    a commented text imported comes back byte for byte."""
    original = read(schedule)
    text = run(exe, env, "--export").stdout
    out = run(exe, env, "--export", "/dev/stdout")
    check(out.returncode == 0 and out.stdout == text, "--export /dev/stdout: %d %r" % (out.returncode, out.stderr))

    # A new file as the umask gives it; an old one keeps its mode.
    plain = os.path.join(tmp, "plain.txt")
    old_mask = os.umask(0o027)
    out = run(exe, env, "--export", plain)
    os.umask(old_mask)
    check(out.returncode == 0 and stat.S_IMODE(os.stat(plain).st_mode) == 0o640,
          "a new export as the umask says: %o" % os.stat(plain).st_mode)
    os.chmod(plain, 0o604)
    run(exe, env, "--export", plain)
    check(stat.S_IMODE(os.stat(plain).st_mode) == 0o604, "an export keeps the file's mode: %o" % os.stat(plain).st_mode)

    fifo = os.path.join(tmp, "out.fifo")
    os.mkfifo(fifo)
    reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
    out = run(exe, env, "--export", fifo)
    got = reader.communicate(timeout=30)[0].decode()
    check(out.returncode == 0 and got == text and stat.S_ISFIFO(os.lstat(fifo).st_mode),
          "--export onto a FIFO writes into it: %d %r" % (out.returncode, out.stderr))

    shared = os.path.join(tmp, "shared")
    os.makedirs(shared)
    os.chmod(shared, 0o1777)
    victim = os.path.join(tmp, "victim.txt")
    with open(victim, "w") as f:
        f.write("the victim's own\n")
    mine = os.path.join(shared, "mine.txt")
    os.symlink(victim, mine)
    if os.geteuid() == 0:
        # As root the test can give the link to another user.
        theirs = os.path.join(shared, "theirs.txt")
        os.symlink(victim, theirs)
        os.lchown(theirs, 65534, 65534)
        out = run(exe, env, "--export", theirs)
        check(out.returncode == 1 and "symbolic link of another user" in out.stderr
              and read(victim) == b"the victim's own\n" and os.path.islink(theirs),
              "another user's link is not written through: %d %r" % (out.returncode, out.stderr))
    out = run(exe, env, "--export", mine)
    check(out.returncode == 0 and read(victim).decode() == text and os.path.islink(mine),
          "the operator's own link is followed: %d %r" % (out.returncode, out.stderr))

    commented = os.path.join(tmp, "commented.txt")
    with open(commented, "w") as f:
        f.write("# kept in git\n\n" + EVENT.replace("Desc ", "Desc   ") % ("Tea", "@16:00:00")
                + "   # and a note\n")
    out = run(exe, env, "--import", commented)
    exported = run(exe, env, "--export").stdout
    check(out.returncode == 0 and exported == open(commented).read(),
          "import then export gives the operator's bytes: %d %r" % (out.returncode, exported))
    with open(schedule, "wb") as f:
        f.write(original)


def main():
    qmlaunch, writer_path = sys.argv[1:3]
    writer = load_writer(writer_path)
    processes = []
    with tempfile.TemporaryDirectory() as tmp:
        try:
            daemon, address = start_private_bus(tmp)
            processes.append(daemon)
            os.makedirs(os.path.join(tmp, "tmp"))
            exe = launcher_copy(qmlaunch, tmp)
            folder = os.path.dirname(exe)
            schedule = os.path.join(folder, "qmlaunch.dat")
            # Maintenance only: nothing runs while the launcher is up.
            with open(schedule, "wb") as f:
                f.write(writer.record("Backup", "08:00:00", action=3) + writer.record("Report", "09:00:00", action=3))
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, **private_home(tmp),
                       TMPDIR=os.path.join(tmp, "tmp"), QMLAUNCH_NO_ERROR_BOX="1")
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VISUAL"):
                env.pop(name, None)

            check_refused_option(exe, env, "with no launcher")
            check_text_without_launcher(exe, env, tmp, schedule)
            check_hostile_texts(exe, env, tmp, schedule)
            check_import_replaces(exe, env, tmp, schedule, writer)
            check_safe_export(exe, env, tmp, schedule)

            launcher = subprocess.Popen([exe], env=dict(env, QT_QPA_PLATFORM="offscreen"))
            processes.append(launcher)
            name = launcher_bus_name(exe)
            if not wait_until(lambda: has_owner(address, name) and run(exe, env, "--status").returncode == 0, 20):
                print("FAIL: the launcher never answered")
                return 1
            check_refused_option(exe, env, "with a launcher running")
            check(launcher.poll() is None, "the typo started nothing and stopped nothing")

            text = os.path.join(tmp, "new.txt")
            with open(text, "w") as f:
                f.write("Event\nDesc Tea\nTime @16:00:00\nDays Sun Mon Tue Wed Thu Fri Sat\nAction maintenance\n")
            out = run(exe, env, "--import", text)
            check(out.returncode == 0 and "the running launcher took them" in out.stdout,
                  "an import with a launcher: %d %r %r" % (out.returncode, out.stdout, out.stderr))
            out = run(exe, env, "--list")
            check(out.returncode == 0 and "@16:00:00" in out.stdout and '"Tea"' in out.stdout
                  and "maintenance" in out.stdout, "the launcher lists the imported schedule: %r" % out.stdout)

            # The launcher holds the lock but is not on this bus.
            elsewhere = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(tmp, "no-bus"))
            out = run(exe, dict(elsewhere, QT_QPA_PLATFORM="offscreen"), "CONFIG")
            check(out.returncode == 1 and "already runs" in out.stderr and out.stdout == "",
                  "CONFIG with the launcher out of reach: %d %r" % (out.returncode, out.stderr))
            before = read(schedule)
            out = run(exe, elsewhere, "--import", text)
            check(out.returncode == 1 and "cannot be reached" in out.stderr and read(schedule) == before,
                  "an import the launcher cannot be told of changes nothing: %d %r" % (out.returncode, out.stderr))
        finally:
            stop(processes)
    return report()


if __name__ == "__main__":
    sys.exit(main())
