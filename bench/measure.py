#!/usr/bin/env python3
"""Measures full-screen programs in a pseudo-terminal of 80 x 25, side by side.

Run by bench/run.sh, which builds and finds the programs:
  measure.py [--suite BIN INSTALLATION BLOCK] [--probe PROGRAM] [--dialog] [--floor PROGRAM]

Each program is started (several times, for the start-up time), its first
screen read, keys typed at it, and its CPU time, wake-ups and peak memory
read from /proc while it waits at a prompt. A screen counts as complete when
its marker text has come and the program then sends nothing for a while.
"""

import argparse
import os
import pty
import select
import signal
import statistics
import struct
import sys
import termios
import fcntl
import time

ROWS, COLUMNS = 25, 80
QUIET = 0.25          # no output for this long: the screen is complete
KEY_QUIET = 0.15
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "10"))
STARTS = int(os.environ.get("BENCH_STARTS", "3"))
TICKS = os.sysconf("SC_CLK_TCK")


class Session:
    def __init__(self, argv, env=None, cwd=None):
        environment = dict(os.environ)
        environment.update(env or {})
        self.start = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, environment)
            except Exception as error:  # noqa: BLE001 - the child only reports and ends
                os.write(2, ("cannot start %s: %s\n" % (argv[0], error)).encode())
            os._exit(127)
        self.pid, self.fd = pid, fd
        self.output = b""
        self.alive = True

    def read(self, timeout):
        """Bytes that arrive within `timeout` seconds (b"" when none)."""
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

    def burst(self, marker=b"", quiet=QUIET, timeout=15.0):
        """Reads until `marker` has come and the program then stays quiet.
        Returns (bytes, time of the last byte)."""
        got = b""
        last = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive:
            data = self.read(quiet if (marker in got and got) else min(0.5, deadline - time.monotonic()))
            if data:
                got += data
                last = time.monotonic()
            elif marker in got and got:
                break
        return got, last

    def drain(self, seconds):
        """Reads whatever comes for `seconds` seconds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.alive:
            self.read(end - time.monotonic())

    def send(self, data):
        # Like a terminal, send the cursor keys in application mode once the
        # program has asked for it (curses programs in keypad mode expect it).
        on, off = self.output.rfind(b"\x1b[?1h"), self.output.rfind(b"\x1b[?1l")
        if on > off:
            for final in b"ABCD":
                data = data.replace(b"\x1b[" + bytes([final]), b"\x1bO" + bytes([final]))
        os.write(self.fd, data)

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
        peak = int(status.get("VmHWM", "0 kB").split()[0])
        return cpu, switches, peak

    def end(self, quit_key=None):
        if quit_key and self.alive:
            self.send(quit_key.encode("latin-1"))
            deadline = time.monotonic() + 3
            while self.alive and time.monotonic() < deadline:
                self.read(0.1)
                done, _ = os.waitpid(self.pid, os.WNOHANG)
                if done:
                    self.alive = False
        if self.alive:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                self.read(0.05)
                done, _ = os.waitpid(self.pid, os.WNOHANG)
                if done:
                    break
            else:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
        else:
            try:
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass
        os.close(self.fd)


def keys_cost(session, keys):
    costs = []
    for key in keys:
        session.send(key.encode("utf-8") if isinstance(key, str) else key)
        got, _ = session.burst(b"", quiet=KEY_QUIET, timeout=1)
        costs.append(len(got))
    return costs


def measure(program):
    argv = program["argv"]
    env = program.get("env", {})
    cwd = program.get("cwd")
    marker = program.get("marker", "").encode()
    result = {}

    times, first_bytes = [], None
    for _ in range(STARTS):
        session = Session(argv, env, cwd)
        got, last = session.burst(marker)
        if last is not None and marker in got:
            times.append((last - session.start) * 1000)
            if first_bytes is None:
                first_bytes = len(got)
        session.end(program.get("quit"))
    result["first_ms"] = statistics.median(times) if times else None
    result["first_bytes"] = first_bytes

    session = Session(argv, env, cwd)
    got, last = session.burst(marker)
    if last is None or marker not in got:
        session.end(program.get("quit"))
        result["error"] = "no first screen (output: %r)" % session.output[-200:]
        return result

    if program.get("type"):
        costs = keys_cost(session, list(program["type"]))
        result["typed"] = statistics.mean(costs)
    if program.get("menu") and not program.get("menu_argv"):
        result["menu"] = statistics.mean(keys_cost(session, program["menu"]))

    cpu0, switches0, _ = session.stat()
    session.drain(IDLE_SECONDS)
    cpu1, switches1, _ = session.stat()
    result["idle_cpu_ms"] = (cpu1 - cpu0) * 1000
    result["idle_wakeups"] = switches1 - switches0

    if program.get("handover"):
        keys_cost(session, program.get("handover_keys", []))
        started = time.monotonic()
        session.send(program["handover"].encode("latin-1"))
        got, last = session.burst(program.get("handover_marker", "").encode(), timeout=15)
        if last is not None:
            result["handover_ms"] = (last - started) * 1000
            result["handover_bytes"] = len(got)
    _, _, peak = session.stat()
    result["peak_kb"] = peak
    session.end(program.get("quit"))

    if program.get("menu_argv"):
        menu = Session(program["menu_argv"], env, cwd)
        got, last = menu.burst(program.get("menu_marker", "").encode())
        if last is not None:
            result["menu"] = statistics.mean(keys_cost(menu, program["menu"]))
        menu.end(program.get("quit"))
    return result


def show(value, digits=0):
    if value is None:
        return "n/a"
    if isinstance(value, float):
        return ("%." + str(digits) + "f") % value
    return str(value)


F1, F9, F10 = "\x1bOP", "\x1b[20~", "\x1b[21~"
DOWN, UP, ENTER, ESC = "\x1b[B", "\x1b[A", "\r", "\x1b"
MENU_MOVES = [DOWN] * 4 + [UP] * 4
TYPED = "abcdefghij"


def programs_of(args):
    common = {"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "ZP_SPEAKER": "silent"}
    programs = []
    if args.suite:
        bin_dir, installation, block = args.suite
        programs.append({
            "name": "zp0000", "argv": [os.path.join(bin_dir, "zp0000")], "cwd": installation,
            "env": dict(common, ZP_COMMON=block), "marker": "quit to the shell",
            "menu": MENU_MOVES,
            # The fourth function, the system options program, and its first screen.
            "handover_keys": [DOWN, DOWN, DOWN], "handover": ENTER, "handover_marker": "Exit to main menu",
            "quit": F1,
        })
    if args.probe:
        programs.append({
            "name": "zpscreentest", "argv": [args.probe, "--quiet"], "env": common, "marker": "F7 keypad mode",
            "type": TYPED, "menu": MENU_MOVES, "handover": F9, "handover_marker": "Generation 2", "quit": F10,
        })
    if args.dialog:
        programs.append({
            "name": "dialog", "argv": ["dialog", "--inputbox", "Type here:", "10", "50"], "env": common,
            "marker": "Type here:", "type": TYPED, "quit": ESC,
            "menu_argv": ["dialog", "--menu", "Choose one", "15", "50", "5", "1", "Store control",
                          "2", "System options", "3", "Polling", "4", "File reset", "5", "Quit"],
            "menu_marker": "Quit", "menu": MENU_MOVES,
        })
    if args.floor:
        programs.append({
            "name": "ncursesw floor", "argv": [args.floor], "env": common, "marker": "F9 hand over",
            "type": TYPED, "menu": MENU_MOVES, "handover": F9, "handover_marker": "(second)", "quit": F10,
        })
    return programs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--suite", nargs=3, metavar=("BIN", "INSTALLATION", "BLOCK"))
    parser.add_argument("--probe")
    parser.add_argument("--dialog", action="store_true")
    parser.add_argument("--floor")
    programs = programs_of(parser.parse_args())
    if not programs:
        parser.error("nothing to measure")
    results = []
    for program in programs:
        sys.stderr.write("measuring %s ...\n" % program["name"])
        try:
            results.append(measure(program))
        except Exception as error:  # noqa: BLE001 - one program failing must not end the run
            results.append({"error": str(error)})

    rows = [
        ("time to first full screen (ms, median of %d)" % STARTS, "first_ms", 1),
        ("bytes of the first screen", "first_bytes", 0),
        ("bytes per typed character (goal <= 12)", "typed", 1),
        ("bytes per menu bar move (goal <= 60)", "menu", 1),
        ("CPU while idle at a prompt, %g s (ms)" % IDLE_SECONDS, "idle_cpu_ms", 0),
        ("wake-ups while idle at a prompt, %g s" % IDLE_SECONDS, "idle_wakeups", 0),
        ("hand-over to the next first screen (ms)", "handover_ms", 1),
        ("bytes of the hand-over", "handover_bytes", 0),
        ("peak memory, VmHWM (kB)", "peak_kb", 0),
    ]
    width = max(len(label) for label, _, _ in rows)
    names = [p["name"] for p in programs]
    column = max(14, max(len(n) for n in names) + 2)
    print("".ljust(width) + "".join(n.rjust(column) for n in names))
    for label, key, digits in rows:
        print(label.ljust(width) + "".join(show(r.get(key), digits).rjust(column) for r in results))
    for name, r in zip(names, results):
        if "error" in r:
            print("%s: %s" % (name, r["error"]))


if __name__ == "__main__":
    main()
