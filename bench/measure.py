#!/usr/bin/env python3
"""Measures the suite's screens beside dialog and whiptail, in a pseudo-terminal of 80 x 25.

Run by bench/run.sh, which builds and finds the programs:
  measure.py --suite BIN INSTALLATION BLOCK5 [--compaction PROGRAM] [--peer NAME]...

Every measurement is taken in rounds; each round runs every program and peer
once, in an order that turns by one each round, so that a slow moment of the
machine falls on all of them alike. Two floors are measured in the same
rounds and subtracted: the pty floor (`echo -n x`: a process started on the
pty until its byte arrives) from the times to a first screen, the exec floor
(a shell that reads a key and then execs `echo -n x`) from the hand-overs. A
screen counts as complete when its marker text has come and the program then
sends nothing for a while; its time is that of its last byte.
"""

import argparse
import datetime
import fcntl
import os
import platform
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
QUIET = 0.12          # no output for this long: the screen is complete
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "20"))
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "5"))
TERMINALS = os.environ.get("BENCH_TERMINALS", "xterm-256color tmux-256color").split()
TICKS = os.sysconf("SC_CLK_TCK")

F1 = b"\x1bOP"
DOWN, UP, ENTER = b"\x1b[B", b"\x1b[A", b"\r"
TYPED = b"960"

MAIN_MENU = ["Store control", "Store communications", "Time clock communications", "System options",
             "Disk drive specifications", "Hourly figures", "Employee availability", "Availability report",
             "Polling parameters", "Reset ring-out files", "Reset projection history", "Select store",
             "Quit to the shell"]
OPTIONS_MENU = ["System setup", "Printer setup", "Modem setup", "Exit to main menu"]
# Words of the last lines of those menus. Whole phrases cannot be looked for:
# the programs move the cursor over blanks the terminal already shows.
MAIN_MARKER, OPTIONS_MARKER = b"shell", b"main"


class Session:
    """A program on a pty of its own."""

    def __init__(self, argv, env, cwd=None):
        self.start = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            except Exception as error:  # noqa: BLE001 - the child only reports and ends
                os.write(2, ("cannot start %s: %s\n" % (argv[0], error)).encode())
            os._exit(127)
        self.pid, self.fd = pid, fd
        self.output = b""
        self.alive = True

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.alive = False
        self.output += data
        return data

    def burst(self, marker=b"", timeout=10.0):
        """Reads until `marker` has come and the program then stays quiet.
        Returns (bytes, time of the last byte or None)."""
        got, last = b"", None
        deadline = time.monotonic() + timeout
        while self.alive and time.monotonic() < deadline:
            done = marker in got and (got or not marker)
            data = self.read(QUIET if done else min(0.5, deadline - time.monotonic()))
            if data:
                got += data
                last = time.monotonic()
            elif done:
                break
        return got, last

    def send(self, data):
        # Cursor keys in application mode once the program has asked for it.
        on, off = self.output.rfind(b"\x1b[?1h"), self.output.rfind(b"\x1b[?1l")
        if on > off and data[:2] == b"\x1b[" and data[2:3] in (b"A", b"B", b"C", b"D"):
            data = b"\x1bO" + data[2:]
        os.write(self.fd, data)

    def key(self, data, marker=b""):
        self.send(data)
        return self.burst(marker, timeout=3)

    def stat(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / TICKS
        status = {}
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                status[key] = value.strip()
        switches = int(status.get("voluntary_ctxt_switches", 0)) + int(status.get("nonvoluntary_ctxt_switches", 0))
        return cpu, switches, int(status.get("VmHWM", "0 kB").split()[0])

    def end(self):
        if self.alive:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.read(0.02)
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


class Bench:
    def __init__(self, args, term):
        self.args = args
        self.term = term
        self.env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8", ZP_SPEAKER="silent")
        for name in ("ZP_COMMON", "ZP_COMMON_TEMP", "ZP_TTY_STATE"):
            self.env.pop(name, None)
        self.samples = {}
        self.errors = {}
        self.work = tempfile.mkdtemp(prefix="zp-bench-")

    def note(self, subject, measure, value):
        if value is not None:
            self.samples.setdefault((subject, measure), []).append(value)

    def failed(self, subject, why):
        self.errors.setdefault(subject, why)

    # ---- the programs -------------------------------------------------------

    def suite_env(self, function_code=None):
        bin_dir, _, block = self.args.suite
        copy = os.path.join(self.work, "block")
        shutil.copyfile(block, copy)
        if function_code is not None:
            subprocess.run([os.path.join(bin_dir, "zpctl"), "block", "set", copy,
                            "functionCode=%d" % function_code], check=True, stdout=subprocess.DEVNULL)
        for left in (copy + ".screen",):
            if os.path.exists(left):
                os.remove(left)
        return dict(self.env, ZP_COMMON=copy)

    def suite(self, program, function_code=None):
        bin_dir, installation, _ = self.args.suite
        return Session([os.path.join(bin_dir, program)], self.suite_env(function_code), installation)

    def peer_menu_argv(self, peer, items, title="Main Menu"):
        argv = [peer, "--notags" if peer == "whiptail" else "--no-tags", "--menu", title,
                str(len(items) + 7), "34", str(len(items))]
        for number, item in enumerate(items, 1):
            argv += [str(number), item]
        return argv

    def first_screen(self, subject, session, marker):
        got, last = session.burst(marker)
        if last is None or marker not in got:
            self.failed(subject, "no first screen (output %r)" % session.output[-160:])
            return False
        self.note(subject, "first_ms", (last - session.start) * 1000)
        self.note(subject, "first_bytes", len(got))
        return True

    def moves(self, subject, session, keys):
        costs = [len(session.key(key)[0]) for key in keys]
        self.note(subject, "move_bytes", statistics.mean(costs))

    def typing(self, subject, session):
        costs = [len(session.key(bytes([c]))[0]) for c in TYPED]
        self.note(subject, "typed_bytes", statistics.mean(costs))

    def peak(self, subject, session):
        try:
            self.note(subject, "peak_kb", session.stat()[2])
        except OSError:
            pass

    # ---- one measurement each; a round runs them all -----------------------

    def pty_floor(self):
        session = Session(["echo", "-n", "x"], self.env)
        got, last = session.burst(b"x")
        if last is not None:
            self.note("pty floor", "first_ms", (last - session.start) * 1000)
        session.end()

    def exec_floor(self):
        session = Session(["sh", "-c", "read k; exec echo -n x"], self.env)
        time.sleep(0.05)  # the shell is waiting in its read
        started = time.monotonic()
        session.send(ENTER)
        got, last = session.burst(b"x")
        if last is not None:
            self.note("exec floor", "handover_ms", (last - started) * 1000)
        session.end()

    def main_menu(self):
        subject = "zp0000 main menu"
        session = self.suite("zp0000")
        if self.first_screen(subject, session, MAIN_MARKER):
            self.moves(subject, session, [DOWN] * 4 + [UP] * 4)
            self.peak(subject, session)
        session.end()

    def options_menu_and_field(self):
        menu, field = "zp0005 menu", "zp0005 field"
        session = self.suite("zp0005", function_code=9)
        if self.first_screen(menu, session, OPTIONS_MARKER):
            self.moves(menu, session, [DOWN] * 3 + [UP] * 3)
            # Modem setup: its port kept, then digits typed into the speed field.
            session.key(DOWN)
            session.key(DOWN)
            got, _ = session.key(ENTER, b"Speed")
            if b"Speed" not in got:
                self.failed(field, "no modem setup (output %r)" % session.output[-160:])
            else:
                session.key(ENTER)
                self.typing(field, session)
            self.peak(menu, session)
        session.end()

    def suite_handover(self):
        subject = "zp0000 -> zp0005"
        session = self.suite("zp0000")
        if self.first_screen("hand-over start", session, MAIN_MARKER):
            for _ in range(3):
                session.key(DOWN)
            started = time.monotonic()
            session.send(ENTER)
            got, last = session.burst(OPTIONS_MARKER)
            if last is None or OPTIONS_MARKER not in got:
                self.failed(subject, "no System Options screen (output %r)" % session.output[-160:])
            else:
                self.note(subject, "handover_ms", (last - started) * 1000)
                self.note(subject, "handover_bytes", len(got))
                self.peak("zp0005 menu", session)
        session.end()

    def peer_menu(self, peer, items, size):
        subject = "%s menu %d" % (peer, size)
        marker = MAIN_MARKER if items is MAIN_MENU else OPTIONS_MARKER
        session = Session(self.peer_menu_argv(peer, items), self.env)
        if self.first_screen(subject, session, marker):
            self.moves(subject, session, [DOWN] * (size - 1) + [UP] * (size - 1) if size < 5 else
                       [DOWN] * 4 + [UP] * 4)
            self.peak(subject, session)
        session.end()

    def peer_input(self, peer):
        subject = "%s inputbox" % peer
        session = Session([peer, "--inputbox", "Modem Speed", "10", "50"], self.env)
        if self.first_screen(subject, session, b"Speed"):
            self.typing(subject, session)
            self.peak(subject, session)
        session.end()

    def peer_handover(self, peer):
        subject = "%s; exec %s" % (peer, peer)
        first = " ".join("'%s'" % a for a in self.peer_menu_argv(peer, MAIN_MENU))
        second = " ".join("'%s'" % a for a in self.peer_menu_argv(peer, MAIN_MENU, "Main Menu again"))
        session = Session(["sh", "-c", "%s 2>/dev/null; exec %s" % (first, second)], self.env)
        if self.first_screen("hand-over start", session, MAIN_MARKER):
            started = time.monotonic()
            session.send(ENTER)
            got, last = session.burst(MAIN_MARKER)
            if last is None or MAIN_MARKER not in got:
                self.failed(subject, "no second screen (output %r)" % session.output[-160:])
            else:
                self.note(subject, "handover_ms", (last - started) * 1000)
                self.note(subject, "handover_bytes", len(got))
        session.end()

    def jobs(self):
        jobs = [self.pty_floor, self.exec_floor, self.main_menu, self.options_menu_and_field, self.suite_handover]
        for peer in self.args.peer:
            jobs += [lambda p=peer: self.peer_menu(p, MAIN_MENU, 13), lambda p=peer: self.peer_menu(p, OPTIONS_MENU, 4),
                     lambda p=peer: self.peer_input(p), lambda p=peer: self.peer_handover(p)]
        return jobs

    # ---- the compaction beside sort -s ---------------------------------------

    def compaction_inputs(self):
        """Files of 10^4 and 10^5 store control records that are also lines:
        255 bytes of letters and digits after a store key, then a line feed as
        the 256th byte, which takes no part in the order."""
        import random
        generator = random.Random(50)
        alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789"
        inputs = {}
        for count in (10 ** 4, 10 ** 5):
            path = os.path.join(self.work, "records-%d" % count)
            with open(path, "wb") as f:
                for _ in range(count):
                    key = b"0%02d" % generator.randint(1, 98)
                    # Few distinct names, so that many records share their first bytes.
                    name = bytes(generator.choice(alphabet[:4]) for _ in range(6))
                    rest = bytes(generator.choice(alphabet) for _ in range(255 - 3 - 6))
                    f.write(key + name + rest + b"\n")
            inputs[count] = path
        return inputs

    def compaction(self, inputs, checked):
        for count, source in inputs.items():
            subject = "ZPD050 compaction 10^%d" % len(str(count)[1:])
            target = os.path.join(self.work, "ZPD050")
            shutil.copyfile(source, target)
            started = time.monotonic()
            result = subprocess.run([self.args.compaction, target], stderr=subprocess.PIPE)
            elapsed = (time.monotonic() - started) * 1000
            if result.returncode != 0:
                self.failed(subject, result.stderr.decode(errors="replace").strip())
                continue
            self.note(subject, "run_ms", elapsed)

            sorted_path = os.path.join(self.work, "sorted")
            sorter = "sort -s 10^%d" % len(str(count)[1:])
            started = time.monotonic()
            subprocess.run(["sort", "-s", "-o", sorted_path, source], env=dict(self.env, LC_ALL="C"), check=True)
            self.note(sorter, "run_ms", (time.monotonic() - started) * 1000)
            if count not in checked:
                with open(target, "rb") as a, open(sorted_path, "rb") as b:
                    checked[count] = a.read() == b.read()

    # ---- idle ----------------------------------------------------------------

    def idle(self):
        """CPU and wake-ups of programs waiting at a prompt, all at once."""
        waiting = [("zp0000 main menu", self.suite("zp0000"), MAIN_MARKER)]
        for peer in self.args.peer:
            waiting.append(("%s menu 13" % peer, Session(self.peer_menu_argv(peer, MAIN_MENU), self.env),
                            MAIN_MARKER))
            waiting.append(("%s inputbox" % peer, Session([peer, "--inputbox", "Modem Speed", "10", "50"], self.env),
                            b"Speed"))
        ready = [(subject, session) for subject, session, marker in waiting if marker in session.burst(marker)[0]]
        before = {subject: session.stat() for subject, session in ready}
        end = time.monotonic() + IDLE_SECONDS
        while time.monotonic() < end:
            for _, session in ready:
                session.read(0)
            time.sleep(0.05)
        for subject, session in ready:
            cpu, switches, _ = session.stat()
            self.note(subject, "idle_cpu_ms", (cpu - before[subject][0]) * 1000)
            self.note(subject, "idle_wakeups", switches - before[subject][1])
        for _, session, _ in waiting:
            session.end()

    def run(self):
        jobs = self.jobs()
        inputs = self.compaction_inputs() if self.args.compaction else {}
        checked = {}
        for number in range(ROUNDS):
            sys.stderr.write("\r%s: round %d of %d" % (self.term, number + 1, ROUNDS))
            sys.stderr.flush()
            turn = number % len(jobs)
            for job in jobs[turn:] + jobs[:turn]:
                job()
            if inputs:
                self.compaction(inputs, checked)
        sys.stderr.write("\r%s: idle programs, %g s\n" % (self.term, IDLE_SECONDS))
        self.idle()
        shutil.rmtree(self.work, ignore_errors=True)
        return checked

    # ---- the tables ------------------------------------------------------------

    def values(self, subject, measure, floor=None):
        values = self.samples.get((subject, measure))
        if not values:
            return None
        if floor is not None:
            base = self.values(*floor)
            if base is None:
                return None
            values = [v - base[0] for v in values]
        return statistics.median(values), min(values), max(values)

    def median(self, subject, measure, floor=None):
        v = self.values(subject, measure, floor)
        return v[0] if v else None


FIRST_FLOOR = ("pty floor", "first_ms")
HANDOVER_FLOOR = ("exec floor", "handover_ms")


def spread(v, digits=1):
    if v is None:
        return "-"
    median, low, high = v
    return "%.*f (%.*f-%.*f)" % (digits, median, digits, low, digits, high)


def plain(v, digits=0):
    return "-" if v is None else "%.*f" % (digits, v[0])


def figures_table(bench, subjects):
    columns = [
        ("first screen ms", lambda s: spread(bench.values(s, "first_ms", FIRST_FLOOR))),
        ("bytes", lambda s: plain(bench.values(s, "first_bytes"))),
        ("B/move", lambda s: plain(bench.values(s, "move_bytes"), 1)),
        ("B/key", lambda s: plain(bench.values(s, "typed_bytes"), 1)),
        ("hand-over ms", lambda s: spread(bench.values(s, "handover_ms", HANDOVER_FLOOR))),
        ("B", lambda s: plain(bench.values(s, "handover_bytes"))),
        ("run ms", lambda s: spread(bench.values(s, "run_ms"))),
        ("peak kB", lambda s: plain(bench.values(s, "peak_kb"))),
        ("idle CPU ms", lambda s: plain(bench.values(s, "idle_cpu_ms"))),
        ("wake-ups", lambda s: plain(bench.values(s, "idle_wakeups"))),
    ]
    rows = [[s] + [f(s) for _, f in columns] for s in subjects]
    header = ["subject"] + [name for name, _ in columns]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    lines = ["  ".join(h.ljust(widths[0]) if i == 0 else h.rjust(widths[i]) for i, h in enumerate(header))]
    for r in rows:
        lines.append("  ".join(c.ljust(widths[0]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))
    return lines


def ratio_rows(bench, peers):
    b = bench
    rows = []

    def add(what, ours, theirs, goal, digits=1):
        ratio = ours / theirs if ours is not None and theirs else None
        met = "" if goal is None or ratio is None else ("met" if ratio <= goal else "NOT MET")
        rows.append((what, "-" if ours is None else "%.*f" % (digits, ours),
                     "-" if theirs is None else "%.*f" % (digits, theirs),
                     "-" if ratio is None else "%.2f" % ratio, "" if goal is None else "<= %.1f" % goal, met))

    suite_peak = max((b.median(s, "peak_kb") or 0) for s in ("zp0000 main menu", "zp0005 menu")) or None
    handover = b.median("zp0000 -> zp0005", "handover_ms", HANDOVER_FLOOR)
    for peer in peers:
        add("hand-over ms, zp0000 -> zp0005 / %s; exec %s" % (peer, peer), handover,
            b.median("%s; exec %s" % (peer, peer), "handover_ms", HANDOVER_FLOOR), 1.0 if peer == "dialog" else None)
    if "dialog" in peers:
        dialog_bytes = b.median("dialog menu 13", "first_bytes")
        add("first-screen bytes, zp0000 / (0.6 x dialog menu 13)", b.median("zp0000 main menu", "first_bytes"),
            0.6 * dialog_bytes if dialog_bytes else None, 1.0, 0)
    if "whiptail" in peers:
        add("bytes per menu move, zp0005 menu / whiptail menu 4", b.median("zp0005 menu", "move_bytes"),
            b.median("whiptail menu 4", "move_bytes"), 1.0)
        add("bytes per menu move, zp0000 main menu / whiptail menu 13", b.median("zp0000 main menu", "move_bytes"),
            b.median("whiptail menu 13", "move_bytes"), 1.0)
        add("peak memory kB, largest of the suite / whiptail menu 13", suite_peak,
            b.median("whiptail menu 13", "peak_kb"), 1.0, 0)
    for peer in peers:
        add("first screen ms, zp0000 / %s menu 13" % peer, b.median("zp0000 main menu", "first_ms", FIRST_FLOOR),
            b.median("%s menu 13" % peer, "first_ms", FIRST_FLOOR), None, 2)
        add("bytes per typed key, zp0005 field / %s inputbox" % peer, b.median("zp0005 field", "typed_bytes"),
            b.median("%s inputbox" % peer, "typed_bytes"), None)
    for power in (4, 5):
        add("ms, ZPD050 compaction / sort -s, 10^%d records" % power,
            b.median("ZPD050 compaction 10^%d" % power, "run_ms"), b.median("sort -s 10^%d" % power, "run_ms"), None)
    return rows


def ratios_table(rows):
    header = ("ratio", "suite", "peer", "ratio", "goal", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    return ["  ".join(c.ljust(widths[i]) if i in (0, 5) else c.rjust(widths[i]) for i, c in enumerate(r)).rstrip()
            for r in [header] + rows]


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, Linux %s" % (model, os.cpu_count() or 0, platform.release().split("-")[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--suite", nargs=3, metavar=("BIN", "INSTALLATION", "BLOCK"), required=True)
    parser.add_argument("--compaction")
    parser.add_argument("--peer", action="append", default=[], choices=["dialog", "whiptail"])
    args = parser.parse_args()

    print("measured %s on %s" % (datetime.date.today().isoformat(), machine()))
    print("%d rounds, interleaved; times in ms above the floor: median (min-max); "
          "bytes are medians; idle over %g s" % (ROUNDS, IDLE_SECONDS))
    for term in TERMINALS:
        bench = Bench(args, term)
        checked = bench.run()
        subjects = ["pty floor", "exec floor", "zp0000 main menu", "zp0005 menu", "zp0005 field", "zp0000 -> zp0005"]
        for peer in args.peer:
            subjects += ["%s menu 13" % peer, "%s menu 4" % peer, "%s inputbox" % peer, "%s; exec %s" % (peer, peer)]
        if args.compaction:
            subjects += ["ZPD050 compaction 10^4", "sort -s 10^4", "ZPD050 compaction 10^5", "sort -s 10^5"]
        print()
        print("TERM=%s: figures" % term)
        for line in figures_table(bench, subjects):
            print("  " + line)
        for count, same in sorted(checked.items()):
            print("  compaction of %d records %s sort -s" % (count, "equals" if same else "DIFFERS FROM"))
        print()
        print("TERM=%s: ratios" % term)
        for line in ratios_table(ratio_rows(bench, args.peer)):
            print("  " + line)
        for subject, why in bench.errors.items():
            print("  %s: %s" % (subject, why))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
