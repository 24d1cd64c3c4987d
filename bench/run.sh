#!/bin/sh
# The terminal benchmark (make bench), run by hand; not a test. In a
# pseudo-terminal of 80 x 25 it measures, side by side in one run:
#   zp0000        the main menu of an installation made by zpctl (when built),
#   zpscreentest  the terminal probe, for typed characters and its hand-over,
#   dialog        dialog --inputbox (and --menu for the bar moves),
#   floor         a bare ncursesw program (bench/floor.c), the floor,
# and prints, for each: time to the first full screen and its bytes, bytes per
# typed character and per menu bar move, CPU time and wake-ups while idle at a
# prompt, the time of a hand-over to the next program's first screen, and the
# peak memory.
#
# Environment: BIN (default build/run/bin, the optimised build of make run)
# holds the built programs;
# BENCH_IDLE_SECONDS (10) and BENCH_STARTS (3) change the idle time and the
# number of starts timed. dialog is installed (apt-get) when missing and the
# script runs as root.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
BIN=${BIN:-$root/build/run/bin}

if ! command -v python3 >/dev/null 2>&1; then
    echo "bench: python3 is needed" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zp-bench.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

set --

# The suite's main menu, in an installation of its own.
if [ -x "$BIN/zpctl" ] && [ -x "$BIN/zp0000" ]; then
    if "$BIN/zpctl" init --demo "$work/inst" >"$work/init.log" 2>&1 &&
        "$BIN/zpctl" block new "$work/block" >>"$work/init.log" 2>&1; then
        set -- "$@" --suite "$BIN" "$work/inst" "$work/block"
    else
        echo "bench: zpctl could not make an installation; zp0000 is left out:" >&2
        cat "$work/init.log" >&2
    fi
else
    echo "bench: no zpctl and zp0000 in $BIN; zp0000 is left out" >&2
fi

if [ -x "$BIN/zpscreentest" ]; then
    set -- "$@" --probe "$BIN/zpscreentest"
else
    echo "bench: no zpscreentest in $BIN (build its target); it is left out" >&2
fi

if ! command -v dialog >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "bench: installing dialog" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dialog >/dev/null 2>&1 ||
            { apt-get update -qq >/dev/null 2>&1 &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dialog >/dev/null 2>&1; } ||
            echo "bench: dialog could not be installed" >&2
    else
        echo "bench: dialog is not installed (as root: apt-get install dialog); it is left out" >&2
    fi
fi
command -v dialog >/dev/null 2>&1 && set -- "$@" --dialog

if cc -O2 -Wall -o "$work/floor" "$here/floor.c" $(pkg-config --cflags --libs ncursesw) 2>"$work/floor.log"; then
    set -- "$@" --floor "$work/floor"
else
    echo "bench: the floor program did not build; it is left out:" >&2
    cat "$work/floor.log" >&2
fi

# Which build is measured: each program names its own, and the build's cache
# gives the compiler flags.
cache=$(dirname "$BIN")/CMakeCache.txt
if [ -f "$cache" ]; then
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
    sanitize=$(sed -n 's/^ZP_SANITIZE:[A-Z]*=//p' "$cache")
    flags=$(sed -n "s/^CMAKE_CXX_FLAGS_$(echo "$type" | tr a-z A-Z):[A-Z]*=//p" "$cache")
    echo "build: $(dirname "$BIN") ($type, ZP_SANITIZE=$sanitize, flags $flags)"
fi
for program in "$BIN/zp0000" "$BIN/zpscreentest"; do
    [ -x "$program" ] || continue
    echo "measuring: $("$program" --version 2>/dev/null || echo "$(basename "$program") (no --version)")"
    if grep -q __asan_init "$program" 2>/dev/null; then
        echo "note: $(basename "$program") is built with AddressSanitizer; its times and memory include the sanitizer's" >&2
    fi
done

python3 "$here/measure.py" "$@"
