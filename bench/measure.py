#!/usr/bin/env python3
"""Measures the suite's screens beside dialog and whiptail, in a pseudo-terminal of 80 x 25.

Run by bench/run.sh, which builds and finds the programs:
  measure.py --suite BIN INSTALLATION INSTALLATION98 BLOCK [--compaction PROGRAM] [--peer NAME]...

Every measurement is taken in rounds; each round runs every program and peer
once, in an order that turns by one each round, so that a slow moment of the
machine falls on all of them alike. Two floors are measured in the same
rounds: the pty floor (`echo -n x`: a process started on the pty until its
byte arrives) for the times to a first screen, the exec floor (a shell that
reads a key and then execs `echo -n x`) for the hand-overs. A time is taken
above the floor of its own round, and a ratio against a peer is taken in each
round, of the two times above that round's floor; the tables give the median
of the rounds with their spread (min-max). A screen counts as complete when
its marker text has come and the program then sends nothing for a while; its
time is that of its last byte.

Every action's bytes are shown beside the cells it changed on the screen, as
an 80 x 25 screen model (bench/screen_model.py, on pyte) plays them: one byte
a changed cell is the floor no terminal protocol goes below for long.
"""

import argparse
import datetime
import fcntl
import json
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

from screen_model import Model, changed, glyph_bytes

ROWS, COLUMNS = 25, 80
QUIET = float(os.environ.get("BENCH_QUIET", "0.06"))  # no output for this long: the screen is complete
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "12"))
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "5"))
TERMINALS = os.environ.get("BENCH_TERMINALS", "xterm-256color tmux-256color").split()
TICKS = os.sysconf("SC_CLK_TCK")
BYTES_PER_CELL_GOAL = 1.6
TINY_MS = 0.05  # a peer time above its floor smaller than this gives no ratio that round

F1 = b"\x1bOP"
DOWN, UP, ENTER, ESC = b"\x1b[B", b"\x1b[A", b"\r", b"\x1b"
PGDN, PGUP = b"\x1b[6~", b"\x1b[5~"
TYPED = b"960"

MAIN_MENU = ["Store control", "Store communications", "Time clock communications", "System options",
             "Disk drive specifications", "Hourly figures", "Employee availability", "Availability report",
             "Polling parameters", "Reset ring-out files", "Reset projection history", "Select store",
             "Quit to the shell"]
OPTIONS_MENU = ["System setup", "Printer setup", "Modem setup", "Exit to main menu"]
# Words of the last lines the screens paint. Whole phrases cannot always be
# looked for: the programs move the cursor over what the terminal shows.
MAIN_MARKER, OPTIONS_MARKER = b"shell", b"main"

# The main menu's hand-overs: item, the program's first screen (a word it
# paints last), and the key back to the main menu (None: the way back saves
# and restarts the suite, and is left out).
HANDOVERS = [
    (1, "store list", b"scroll", F1),
    (2, "store communications", b"Modem", F1),
    (3, "time clock communications", b"Modem", F1),
    (4, "system options", OPTIONS_MARKER, F1),
    (5, "disk drive specifications", b"previous", None),
    (6, "hourly figures", b"Hour", F1),
    (7, "employee availability", b"search", F1),
    (9, "polling parameters", b"number", F1),
    (10, "reset ring-out files", b"main menu", F1),
    (11, "reset projection history", b"main menu", F1),
]


def infocmp_flag(term, name):
    try:
        out = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    except OSError:
        return False
    return any(line.strip() == name + "," for line in out.splitlines())


class Session:
    """A program on a pty of its own; its output also goes to a screen model."""

    def __init__(self, argv, env, model, cwd=None):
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
        self.model = model
        self.glyphs = 0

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
        Returns (bytes, time of the last byte or None, cells changed). The
        model is fed once the burst is over, so that it costs the times nothing."""
        got, last = b"", None
        deadline = time.monotonic() + timeout
        before = self.model.cells()
        while self.alive and time.monotonic() < deadline:
            done = marker in got and (got or not marker)
            data = self.read(QUIET if done else min(0.5, deadline - time.monotonic()))
            if data:
                got += data
                last = time.monotonic()
            elif done:
                break
        self.model.feed(got)
        after = self.model.cells()
        self.glyphs = glyph_bytes(before, after)
        return got, last, changed(before, after)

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
        self.bce = infocmp_flag(term, "bce")
        self.env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8", ZP_SPEAKER="silent")
        for name in ("ZP_COMMON", "ZP_COMMON_TEMP", "ZP_TTY_STATE"):
            self.env.pop(name, None)
        self.samples = {}   # (subject, measure) -> {round: value}
        self.errors = {}
        self.round = 0
        self.work = tempfile.mkdtemp(prefix="zp-bench-")
        self.env["ZP_PRINTER"] = "file:" + os.path.join(self.work, "printed")

    def note(self, subject, measure, value):
        if value is not None:
            self.samples.setdefault((subject, measure), {})[self.round] = value

    def failed(self, subject, why):
        self.errors.setdefault(subject, why)

    def model(self):
        return Model(self.bce)

    # ---- the programs -------------------------------------------------------

    def suite_env(self, function_code=None, store=None):
        bin_dir, _, _, block = self.args.suite
        copy = os.path.join(self.work, "block")
        shutil.copyfile(block, copy)
        settings = []
        if function_code is not None:
            settings.append("functionCode=%d" % function_code)
        if store is not None:
            settings.append("storeNumber=%s" % store)
        if settings:
            subprocess.run([os.path.join(bin_dir, "zpctl"), "block", "set", copy] + settings, check=True,
                           stdout=subprocess.DEVNULL)
        if os.path.exists(copy + ".screen"):
            os.remove(copy + ".screen")
        return dict(self.env, ZP_COMMON=copy)

    def suite(self, program, function_code=None, store="001", installation=None):
        bin_dir, standard, _, _ = self.args.suite
        return Session([os.path.join(bin_dir, program)], self.suite_env(function_code, store), self.model(),
                       installation or standard)

    def peer_menu_argv(self, peer, items, title="Main Menu", height=None):
        shown = height or len(items)
        argv = [peer, "--notags" if peer == "whiptail" else "--no-tags", "--menu", title,
                str(shown + 7), "34", str(shown)]
        for number, item in enumerate(items, 1):
            argv += [str(number), item]
        return argv

    def first_screen(self, subject, session, marker):
        got, last, cells = session.burst(marker)
        if last is None or marker not in got:
            self.failed(subject, "no first screen (output %r)" % session.output[-160:])
            return False
        self.note(subject, "first_ms", (last - session.start) * 1000)
        self.note(subject, "first_bytes", len(got))
        self.note(subject, "first_cells", cells)
        return True

    def actions(self, subject, session, keys, marker=b""):
        """The mean bytes and cells changed of the keys, one key an action."""
        results, glyphs = [], []
        for key in keys:
            results.append(session.key(key, marker))
            glyphs.append(session.glyphs)
        self.note(subject, "action_bytes", statistics.mean(len(r[0]) for r in results))
        self.note(subject, "action_cells", statistics.mean(r[2] for r in results))
        self.note(subject, "action_glyphs", statistics.mean(glyphs))
        return results

    def peak(self, subject, session):
        try:
            self.note(subject, "peak_kb", session.stat()[2])
        except OSError:
            pass

    # ---- one measurement each; a round runs them all -----------------------

    def pty_floor(self):
        session = Session(["echo", "-n", "x"], self.env, self.model())
        got, last, _ = session.burst(b"x")
        if last is not None:
            self.note("pty floor", "first_ms", (last - session.start) * 1000)
        session.end()

    def exec_floor(self):
        session = Session(["sh", "-c", "read k; exec echo -n x"], self.env, self.model())
        time.sleep(0.05)  # the shell is waiting in its read
        started = time.monotonic()
        session.send(ENTER)
        got, last, _ = session.burst(b"x")
        if last is not None:
            self.note("exec floor", "handover_ms", (last - started) * 1000)
        session.end()

    def main_menu(self):
        subject = "zp0000 main menu"
        session = self.suite("zp0000")
        if self.first_screen(subject, session, MAIN_MARKER):
            self.actions("zp0000 menu move", session, [DOWN] * 4 + [UP] * 4)
            self.peak(subject, session)
        session.end()

    def suite_start(self):
        bin_dir, installation, _, _ = self.args.suite
        env = dict(self.env, TMPDIR=self.work)
        session = Session([os.path.join(bin_dir, "zp0copyr")], env, self.model(), installation)
        self.first_screen("zp0copyr start", session, MAIN_MARKER)
        session.end()

    def options_menu_and_field(self):
        session = self.suite("zp0005", function_code=9)
        if self.first_screen("zp0005 system options", session, OPTIONS_MARKER):
            self.actions("zp0005 menu move", session, [DOWN] * 3 + [UP] * 3)
            # Modem setup: its port kept, then digits typed into the speed field.
            session.key(DOWN)
            session.key(DOWN)
            got, _, _ = session.key(ENTER, b"Speed")
            if b"Speed" not in got:
                self.failed("zp0005 typed key", "no modem setup (output %r)" % session.output[-160:])
            else:
                session.key(ENTER)
                self.actions("zp0005 typed key", session, [bytes([c]) for c in TYPED])
            self.peak("zp0005 system options", session)
        session.end()

    def store_list(self, stores):
        _, standard, many, _ = self.args.suite
        subject = "zp0050 store list, %d stores" % stores
        session = self.suite("zp0050", function_code=1, installation=many if stores > 14 else standard)
        if self.first_screen(subject, session, b"scroll"):
            # From the middle of the list: every move scrolls it.
            for _ in range(6):
                session.key(DOWN)
            self.actions("store list move, %d stores" % stores, session, [DOWN] * 3 + [UP] * 3)
            self.actions("store list page, %d stores" % stores, session, [PGDN, PGUP])
            self.peak(subject, session)
        session.end()

    def polling(self):
        """zp0055: its first screen, the error box, the lookup array's page turn."""
        session = self.suite("zp0055")
        if not self.first_screen("zp0055 file type", session, b"number"):
            session.end()
            return
        session.key(b"1", b"selection")
        # No such item on the financial array menu: the data-entry error box.
        got, _, cells = session.key(b"Z", b"Esc")
        if b"Esc" not in got:
            self.failed("error box open", "no error box (output %r)" % session.output[-160:])
        else:
            self.note("error box open", "action_bytes", len(got))
            self.note("error box open", "action_cells", cells)
            self.note("error box open", "action_glyphs", session.glyphs)
            got, _, cells = session.key(ESC)
            self.note("error box close", "action_bytes", len(got))
            self.note("error box close", "action_cells", cells)
            self.note("error box close", "action_glyphs", session.glyphs)
        session.key(b"U", b"next page")
        if b"next page" not in session.output[-3000:]:
            self.failed("lookup page turn", "no lookup array (output %r)" % session.output[-160:])
        else:
            results = []
            for letter in (b"N", b"P"):
                typed = session.key(letter)
                glyphs = session.glyphs
                turned = session.key(ENTER, b"page")
                results.append((len(typed[0]) + len(turned[0]), typed[2] + turned[2], glyphs + session.glyphs))
            self.note("lookup page turn", "action_bytes", statistics.mean(r[0] for r in results))
            self.note("lookup page turn", "action_cells", statistics.mean(r[1] for r in results))
            self.note("lookup page turn", "action_glyphs", statistics.mean(r[2] for r in results))
        session.end()

    def cross_reference(self):
        session = self.suite("zp0055", store="004")
        if self.first_screen("hand-over start", session, b"number"):
            session.key(b"3", b"selection")
            session.key(b"I", b"selection")
            session.key(ENTER, b"completed")
            if b"completed" not in session.output[-3000:]:
                self.failed("cross reference wrap", "no on-hand table (output %r)" % session.output[-160:])
            else:
                # Back from entry 1 to entry 40, and on again to entry 1.
                self.actions("cross reference wrap", session, [UP, ENTER])
        session.end()

    def file_reset(self):
        session = self.suite("zp0150", function_code=1)
        self.first_screen("zp0150 reset ring-out", session, b"main menu")
        session.end()

    def handover(self, item, name, marker, back):
        forward, backward = "zp0000 -> %s" % name, "%s -> zp0000" % name
        session = self.suite("zp0000")
        if self.first_screen("hand-over start", session, MAIN_MARKER):
            for _ in range(item - 1):
                session.key(DOWN)
            started = time.monotonic()
            session.send(ENTER)
            got, last, cells = session.burst(marker)
            if last is None or marker not in got:
                self.failed(forward, "no first screen (output %r)" % session.output[-160:])
            else:
                self.note(forward, "handover_ms", (last - started) * 1000)
                self.note(forward, "handover_bytes", len(got))
                self.note(forward, "handover_cells", cells)
                if back is not None:
                    started = time.monotonic()
                    session.send(back)
                    got, last, cells = session.burst(MAIN_MARKER)
                    if last is None or MAIN_MARKER not in got:
                        self.failed(backward, "no main menu (output %r)" % session.output[-160:])
                    else:
                        self.note(backward, "handover_ms", (last - started) * 1000)
                        self.note(backward, "handover_bytes", len(got))
                        self.note(backward, "handover_cells", cells)
        session.end()

    def peer_menu(self, peer, items, size):
        subject = "%s menu %d" % (peer, size)
        marker = MAIN_MARKER if items is MAIN_MENU else OPTIONS_MARKER
        session = Session(self.peer_menu_argv(peer, items), self.env, self.model())
        if self.first_screen(subject, session, marker):
            keys = [DOWN] * (size - 1) + [UP] * (size - 1) if size < 5 else [DOWN] * 4 + [UP] * 4
            self.actions("%s menu move, %d items" % (peer, size), session, keys)
            self.peak(subject, session)
        session.end()

    def store_lines(self):
        """The store list's lines of the installation of 98 stores, for the peers' lists."""
        if not hasattr(self, "_store_lines"):
            bin_dir, _, many, _ = self.args.suite
            dump = subprocess.run([os.path.join(bin_dir, "zpctl"), "dump", os.path.join(many, "data", "ZPD010")],
                                  capture_output=True, text=True).stdout
            lines = []
            for line in dump.splitlines():
                record = json.loads(line)
                if record.get("layout") == "StoreDirectoryEntry" and record.get("storeNumber", "").strip():
                    lines.append("0%s \u25a0 %s" % (record["storeNumber"], record["storeName"].rstrip()))
            self._store_lines = lines
        return self._store_lines

    def peer_list(self, peer):
        """The stores of the store list in a menu, 10 shown: a move at its
        bottom scrolls it, as every move of the store list does."""
        subject = "%s list of the stores" % peer
        lines = self.store_lines()
        session = Session(self.peer_menu_argv(peer, lines, "Stores", height=10), self.env, self.model())
        if self.first_screen(subject, session, lines[9][-6:].encode()):
            self.actions("%s list bar move" % peer, session, [DOWN] * 3 + [UP] * 3)
            for _ in range(9):
                session.key(DOWN)
            self.actions("%s list move" % peer, session, [DOWN] * 3)
            self.actions("%s list page" % peer, session, [PGDN, PGUP])
        session.end()

    def peer_input(self, peer):
        subject = "%s inputbox" % peer
        session = Session([peer, "--inputbox", "Modem Speed", "10", "50"], self.env, self.model())
        if self.first_screen(subject, session, b"Speed"):
            self.actions("%s typed key" % peer, session, [bytes([c]) for c in TYPED])
            self.peak(subject, session)
        session.end()

    def peer_handover(self, peer):
        subject = "%s; exec %s" % (peer, peer)
        first = " ".join("'%s'" % a for a in self.peer_menu_argv(peer, MAIN_MENU))
        second = " ".join("'%s'" % a for a in self.peer_menu_argv(peer, MAIN_MENU, "Main Menu again"))
        session = Session(["sh", "-c", "%s 2>/dev/null; exec %s" % (first, second)], self.env, self.model())
        if self.first_screen("hand-over start", session, MAIN_MARKER):
            started = time.monotonic()
            session.send(ENTER)
            got, last, cells = session.burst(MAIN_MARKER)
            if last is None or MAIN_MARKER not in got:
                self.failed(subject, "no second screen (output %r)" % session.output[-160:])
            else:
                self.note(subject, "handover_ms", (last - started) * 1000)
                self.note(subject, "handover_bytes", len(got))
                self.note(subject, "handover_cells", cells)
        session.end()

    def jobs(self):
        jobs = [self.pty_floor, self.exec_floor, self.main_menu, self.suite_start, self.options_menu_and_field,
                lambda: self.store_list(14), lambda: self.store_list(98), self.polling, self.cross_reference,
                self.file_reset]
        jobs += [lambda h=h: self.handover(*h) for h in HANDOVERS]
        for peer in self.args.peer:
            jobs += [lambda p=peer: self.peer_menu(p, MAIN_MENU, 13), lambda p=peer: self.peer_menu(p, OPTIONS_MENU, 4),
                     lambda p=peer: self.peer_list(p), lambda p=peer: self.peer_input(p),
                     lambda p=peer: self.peer_handover(p)]
        return jobs

    # ---- the compaction beside sort -s ---------------------------------------

    def compaction_inputs(self):
        """Files of 10^4 and 10^5 store control records that are also lines:
        255 bytes of letters and digits after a store key, then a line feed as
        the 256th byte, which takes no part in the order; a tenth of them of
        key 000, for the compaction to drop."""
        import random
        generator = random.Random(50)
        alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789"
        inputs = {}
        for count in (10 ** 4, 10 ** 5):
            path = os.path.join(self.work, "records-%d" % count)
            with open(path, "wb") as f:
                for _ in range(count):
                    # One record in ten has the key 000, which the compaction drops.
                    key = b"000" if generator.randrange(10) == 0 else b"0%02d" % generator.randint(1, 98)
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

            # The peer: sort -s on one thread, then the sorted file synced, as
            # the compaction syncs what it writes.
            sorted_path = os.path.join(self.work, "sorted")
            sorter = "sort -s 10^%d" % len(str(count)[1:])
            started = time.monotonic()
            subprocess.run(["sort", "-s", "--parallel=1", "-o", sorted_path, source], env=dict(self.env, LC_ALL="C"),
                           check=True)
            descriptor = os.open(sorted_path, os.O_RDONLY)
            os.fsync(descriptor)
            os.close(descriptor)
            self.note(sorter, "run_ms", (time.monotonic() - started) * 1000)
            if count not in checked:
                with open(target, "rb") as a, open(sorted_path, "rb") as b:
                    kept = b"".join(line for line in b.read().splitlines(keepends=True) if not line.startswith(b"000"))
                    checked[count] = a.read() == kept

    # ---- idle ----------------------------------------------------------------

    def idle(self):
        """CPU and wake-ups of programs waiting at a prompt, all at once."""
        waiting = [("zp0000 main menu", self.suite("zp0000"), MAIN_MARKER)]
        for peer in self.args.peer:
            waiting.append(("%s menu 13" % peer, Session(self.peer_menu_argv(peer, MAIN_MENU), self.env, self.model()),
                            MAIN_MARKER))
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
            self.round = number
            sys.stderr.write("\r%s: round %d of %d" % (self.term, number + 1, ROUNDS))
            sys.stderr.flush()
            turn = number % len(jobs)
            for job in jobs[turn:] + jobs[:turn]:
                job()
            if inputs:
                self.compaction(inputs, checked)
        self.round = ROUNDS
        sys.stderr.write("\r%s: idle programs, %g s\n" % (self.term, IDLE_SECONDS))
        self.idle()
        shutil.rmtree(self.work, ignore_errors=True)
        return checked

    # ---- figures ------------------------------------------------------------

    def values(self, subject, measure, floor=None):
        """The values of the rounds, each above its round's floor."""
        found = self.samples.get((subject, measure))
        if not found:
            return None
        if floor is None:
            return list(found.values())
        base = self.samples.get(floor, {})
        return [v - base[r] for r, v in found.items() if r in base] or None

    def summary(self, subject, measure, floor=None):
        v = self.values(subject, measure, floor)
        return None if not v else (statistics.median(v), min(v), max(v))

    def median(self, subject, measure, floor=None):
        v = self.summary(subject, measure, floor)
        return v[0] if v else None

    def ratios(self, ours, theirs, measure, floor):
        """Per round: our time above the round's floor over the peer's."""
        a, b = self.samples.get((ours, measure), {}), self.samples.get((theirs, measure), {})
        base = self.samples.get(floor, {})
        out = []
        for r in a:
            if r in b and r in base and b[r] - base[r] > TINY_MS:
                out.append((a[r] - base[r]) / (b[r] - base[r]))
        return None if not out else (statistics.median(out), min(out), max(out), len(out))


FIRST_FLOOR = ("pty floor", "first_ms")
HANDOVER_FLOOR = ("exec floor", "handover_ms")


def spread(v, digits=1):
    if v is None:
        return "-"
    return "%.*f (%.*f-%.*f)" % (digits, v[0], digits, v[1], digits, v[2])


def number(v, digits=0):
    return "-" if v is None else "%.*f" % (digits, v)


def table(header, rows, left=(0,)):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    lines = []
    for r in [header] + rows:
        lines.append("  ".join(str(c).ljust(widths[i]) if i in left else str(c).rjust(widths[i])
                               for i, c in enumerate(r)).rstrip())
    return lines


def per_cell(b, c):
    return None if b is None or not c else b / c


def first_screen_rows(bench, subjects):
    rows = []
    for s in subjects:
        b, c = bench.median(s, "first_bytes"), bench.median(s, "first_cells")
        rows.append([s, spread(bench.summary(s, "first_ms", FIRST_FLOOR)), number(b), number(c),
                     number(per_cell(b, c), 2), number(bench.median(s, "peak_kb"))])
    return table(["first screen", "ms above floor", "bytes", "cells", "B/cell", "peak kB"], rows)


# Each action of the suite, and the peers' action it compares with.
COMPARABLE = [
    ("zp0000 menu move", "menu move, 13 items"),
    ("zp0005 menu move", "menu move, 4 items"),
    ("zp0005 typed key", "typed key"),
    ("store list move, 14 stores", "list move"),
    ("store list move, 98 stores", "list move"),
    ("store list page, 14 stores", "list page"),
    ("store list page, 98 stores", "list page"),
    ("lookup page turn", None),  # no peer pages a table of 520 changed cells
    ("cross reference wrap", None),
    ("error box open", None),
    ("error box close", None),
]


def action_rows(bench, peers):
    rows, verdicts = [], []
    for subject, peer_action in COMPARABLE:
        b, c = bench.median(subject, "action_bytes"), bench.median(subject, "action_cells")
        if b is None:
            continue
        best = None
        if peer_action:
            for peer in peers:
                name = "%s %s" % (peer, peer_action)
                pb = bench.median(name, "action_bytes")
                if pb is not None and (best is None or pb < best[1]):
                    best = (peer, pb)
        ratio = per_cell(b, c)
        met_peer = best is None or b <= best[1]
        met_cell = ratio is None or ratio <= BYTES_PER_CELL_GOAL or bench.term != "xterm-256color"
        goal = []
        if best is not None:
            goal.append("<= peer " + ("met" if met_peer else "NOT MET"))
        if bench.term == "xterm-256color" and ratio is not None:
            goal.append("<= %.1f B/cell %s" % (BYTES_PER_CELL_GOAL, "met" if met_cell else "NOT MET"))
        g = bench.median(subject, "action_glyphs")
        rows.append([subject, number(b, 1), number(c, 1), number(ratio, 2), number(b - c if c is not None else None, 1),
                     number(g, 1), number(per_cell(b, g), 2), "-" if best is None else "%s %.1f" % best,
                     ", ".join(goal)])
    for peer in peers:
        for action in ("menu move, 13 items", "menu move, 4 items", "typed key", "list bar move", "list move",
                       "list page"):
            name = "%s %s" % (peer, action)
            b, c = bench.median(name, "action_bytes"), bench.median(name, "action_cells")
            g = bench.median(name, "action_glyphs")
            if b is not None:
                rows.append([name, number(b, 1), number(c, 1), number(per_cell(b, c), 2),
                             number(b - c if c is not None else None, 1), number(g, 1), number(per_cell(b, g), 2),
                             "", ""])
    return table(["action", "bytes", "cells", "B/cell", "over floor", "glyph B", "B/glyph B", "best peer", "goal"],
                 rows, left=(0, 7, 8))


def handover_subjects():
    subjects = []
    for item, name, marker, back in HANDOVERS:
        subjects.append("zp0000 -> %s" % name)
        if back is not None:
            subjects.append("%s -> zp0000" % name)
    return subjects


def handover_rows(bench, peers):
    rows = []
    for s in handover_subjects() + ["%s; exec %s" % (p, p) for p in peers]:
        b, c = bench.median(s, "handover_bytes"), bench.median(s, "handover_cells")
        rows.append([s, spread(bench.summary(s, "handover_ms", HANDOVER_FLOOR)), number(b), number(c),
                     number(per_cell(b, c), 2)])
    return table(["hand-over", "ms above floor", "bytes", "cells", "B/cell"], rows)


def ratio_rows(bench, peers):
    rows = []

    def add(what, v, goal):
        met = "" if goal is None or v is None else ("met" if v[0] <= goal else "NOT MET")
        rows.append([what, "-" if v is None else "%.2f (%.2f-%.2f)" % v[:3], "-" if v is None else str(v[3]),
                     "" if goal is None else "<= %.1f %s" % (goal, met)])

    firsts = ["zp0000 main menu", "zp0005 system options", "zp0050 store list, 14 stores",
              "zp0050 store list, 98 stores", "zp0055 file type", "zp0150 reset ring-out", "zp0copyr start"]
    for peer in peers:
        for s in firsts:
            # The suite's start makes its block and hands over to the main
            # menu: a start and a hand-over, beside one start of the peer.
            add("first screen ms, %s / %s menu 13" % (s, peer), bench.ratios(s, "%s menu 13" % peer, "first_ms",
                                                                              FIRST_FLOOR),
                None if s == "zp0copyr start" else 1.0)
    for peer in peers:
        for s in handover_subjects():
            add("hand-over ms, %s / %s; exec %s" % (s, peer, peer),
                bench.ratios(s, "%s; exec %s" % (peer, peer), "handover_ms", HANDOVER_FLOOR), 1.0)
    for power in (4, 5):
        a, b = "ZPD050 compaction 10^%d" % power, "sort -s 10^%d" % power
        pa, pb = bench.samples.get((a, "run_ms"), {}), bench.samples.get((b, "run_ms"), {})
        per = [pa[r] / pb[r] for r in pa if r in pb and pb[r] > 0]
        add("ms, %s / %s" % (a, b), (statistics.median(per), min(per), max(per), len(per)) if per else None, None)
    return table(["per-round ratio", "median (min-max)", "rounds", "goal"], rows, left=(0, 3))


def other_rows(bench, peers, checked):
    rows = []
    for s in ["zp0000 main menu"] + ["%s menu 13" % p for p in peers]:
        rows.append([s + ", idle", number(bench.median(s, "idle_cpu_ms")), number(bench.median(s, "idle_wakeups")), ""])
    for power in (4, 5):
        for s in ("ZPD050 compaction 10^%d" % power, "sort -s 10^%d" % power):
            v = bench.summary(s, "run_ms")
            if v:
                rows.append([s, "", "", spread(v)])
    lines = table(["subject", "idle CPU ms", "wake-ups", "run ms"], rows)
    for count, same in sorted(checked.items()):
        lines.append("compaction of %d records %s sort -s" % (count, "equals" if same else "DIFFERS FROM"))
    return lines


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
    parser.add_argument("--suite", nargs=4, metavar=("BIN", "INSTALLATION", "INSTALLATION98", "BLOCK"), required=True)
    parser.add_argument("--compaction")
    parser.add_argument("--peer", action="append", default=[], choices=["dialog", "whiptail"])
    args = parser.parse_args()

    print("measured %s on %s" % (datetime.date.today().isoformat(), machine()))
    print("%d rounds, interleaved; times in ms above the floor of their round: median (min-max); "
          "bytes and cells are medians; idle over %g s" % (ROUNDS, IDLE_SECONDS))
    for term in TERMINALS:
        bench = Bench(args, term)
        checked = bench.run()
        firsts = ["pty floor", "zp0000 main menu", "zp0copyr start", "zp0005 system options",
                  "zp0050 store list, 14 stores", "zp0050 store list, 98 stores", "zp0055 file type",
                  "zp0150 reset ring-out"]
        for peer in args.peer:
            firsts += ["%s menu 13" % peer, "%s menu 4" % peer, "%s list of the stores" % peer, "%s inputbox" % peer]
        for title, lines in (("first screens", first_screen_rows(bench, firsts)),
                             ("actions: bytes beside the cells they change (floor: a byte a cell; glyph B: "
                              "their characters in UTF-8)",
                              action_rows(bench, args.peer)),
                             ("hand-overs", handover_rows(bench, args.peer)),
                             ("ratios, each taken in its round", ratio_rows(bench, args.peer)),
                             ("idle and compaction", other_rows(bench, args.peer, checked))):
            print()
            print("TERM=%s%s: %s" % (term, " (bce)" if bench.bce else "", title))
            for line in lines:
                print("  " + line)
        for subject, why in bench.errors.items():
            print("  %s: %s" % (subject, why))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
