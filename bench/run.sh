#!/bin/sh
# The benchmark (make bench); not a test, and no test times anything. In a
# pseudo-terminal of 80 x 25, for TERM=xterm-256color and tmux-256color, it
# measures side by side, in interleaved rounds (bench/measure.py):
#   the suite's screens: the main menu (zp0000), the System Options menu and
#     a field of its modem setup (zp0005), the hand-over from one to the other;
#   the same menus and an input box in dialog and whiptail, and their
#     hand-over (`dialog; exec dialog`);
#   the ZPD050 compaction of 10^4 and 10^5 records beside `sort -s` of the
#     same bytes (bench/compaction.cpp, checked equal);
#   the pty floor and the exec floor, subtracted from the times;
# and prints a table of figures and one of ratios for each terminal type.
#
# Environment: BIN (default build/run/bin, the optimised build of make run)
# holds the built programs, its build directory the libraries the compaction
# driver links; BENCH_ROUNDS (20), BENCH_IDLE_SECONDS (5) and BENCH_TERMINALS
# ("xterm-256color tmux-256color") change what is measured. dialog and
# whiptail are installed (apt-get) when missing and the script runs as root.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
BIN=${BIN:-$root/build/run/bin}
build=$(dirname "$BIN")

if ! command -v python3 >/dev/null 2>&1; then
    echo "bench: python3 is needed" >&2
    exit 1
fi
if ! [ -x "$BIN/zpctl" ] || ! [ -x "$BIN/zp0000" ] || ! [ -x "$BIN/zp0005" ]; then
    echo "bench: zpctl, zp0000 and zp0005 are not built in $BIN (make programs)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zp-bench.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The peers come from Debian's packages, like everything the project installs.
peers=""
for peer in dialog whiptail; do
    if ! command -v "$peer" >/dev/null 2>&1; then
        if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
            echo "bench: installing $peer" >&2
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$peer" >/dev/null 2>&1 ||
                { apt-get update -qq >/dev/null 2>&1 &&
                    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$peer" >/dev/null 2>&1; } ||
                echo "bench: $peer could not be installed" >&2
        else
            echo "bench: $peer is not installed (as root: apt-get install $peer); it is left out" >&2
        fi
    fi
    command -v "$peer" >/dev/null 2>&1 && peers="$peers --peer $peer"
done

set --
if "$BIN/zpctl" init --demo "$work/inst" >"$work/init.log" 2>&1 &&
    "$BIN/zpctl" block new "$work/block" >>"$work/init.log" 2>&1; then
    set -- --suite "$BIN" "$work/inst" "$work/block"
else
    echo "bench: zpctl could not make an installation:" >&2
    cat "$work/init.log" >&2
    exit 1
fi

# The compaction driver, with the flags and libraries of the build measured.
cache=$build/CMakeCache.txt
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" 2>/dev/null)
sanitize=$(sed -n 's/^ZP_SANITIZE:[A-Z]*=//p' "$cache" 2>/dev/null)
flags=$(sed -n "s/^CMAKE_CXX_FLAGS_$(echo "$type" | tr a-z A-Z):[A-Z]*=//p" "$cache" 2>/dev/null)
libraries="$build/store_files/libzp_store_files.a $build/library/libzp_library.a $build/platform/libzp_platform.a"
# shellcheck disable=SC2086 # the flags and libraries are lists
if c++ -std=c++20 $flags -I"$root" -o "$work/zpbench-compaction" "$here/compaction.cpp" $libraries \
    $(pkg-config --libs ncursesw) 2>"$work/compaction.log"; then
    set -- "$@" --compaction "$work/zpbench-compaction"
else
    echo "bench: the compaction driver did not build; it is left out:" >&2
    cat "$work/compaction.log" >&2
fi

echo "build: ${build#"$root"/} ($type, ZP_SANITIZE=$sanitize, flags $flags)"
echo "measuring: $("$BIN/zp0000" --version 2>/dev/null || echo "zp0000 (no --version)")"
grep -q __asan_init "$BIN/zp0000" 2>/dev/null &&
    echo "note: the programs are built with AddressSanitizer; their times and memory include the sanitizer's"
for peer in dialog whiptail; do
    command -v "$peer" >/dev/null 2>&1 &&
        echo "peer: $peer $(dpkg-query -W -f='${Version}' "$peer" 2>/dev/null)"
done

# shellcheck disable=SC2086 # peers is a list of options
python3 "$here/measure.py" "$@" $peers
