#!/bin/sh
# The benchmark (make bench); not a test, and no test times anything. In a
# pseudo-terminal of 80 x 25, for TERM=xterm-256color and tmux-256color, it
# measures side by side, in interleaved rounds (bench/measure.py):
#   every program's first screen (zp0000, zp0copyr, zp0005, zp0050 with 14
#     and 98 stores, zp0055, zp0150), every hand-over from the main menu and
#     back, and actions: menu moves, a typed key, the store list's moves and
#     pages, the lookup array's page turn, the cross reference's wrap, the
#     data-entry error box opened and closed; each action's bytes beside the
#     cells it changes on an 80 x 25 screen model (pyte);
#   the same kinds of screens and actions in dialog and whiptail, and their
#     hand-over (`dialog; exec dialog`);
#   the ZPD050 compaction of 10^4 and 10^5 records, a tenth of them of key
#     000 to drop, beside `sort -s --parallel=1` of the same bytes and a sync
#     of its output (bench/compaction.cpp, checked equal);
#   the pty floor and the exec floor, subtracted from the times of their round;
# and prints its tables for each terminal type. Then every other benchmark
# script of this directory runs (see "More benchmarks" below).
#
# Environment: BIN (default build/run/bin, the optimised build of make run)
# holds the built programs, its build directory the libraries the compaction
# driver links; BENCH_ROUNDS (12), BENCH_IDLE_SECONDS (5), BENCH_TERMINALS
# ("xterm-256color tmux-256color") and BENCH_ONLY (a name of bench/: run only
# that script, or "measure") change what is measured. dialog, whiptail and
# python3-pyte are installed (apt-get) when missing and the script runs as root.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
BIN=${BIN:-$root/build/run/bin}
build=$(dirname "$BIN")

# A python3 that has pyte (Debian's python3-pyte), the screen model.
install_debian() {  # install_debian PACKAGE
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "bench: installing $1" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1 ||
            { apt-get update -qq >/dev/null 2>&1 &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1; } ||
            echo "bench: $1 could not be installed" >&2
    fi
}
find_python() {
    for candidate in python3 /usr/bin/python3; do
        "$candidate" -c 'import pyte' >/dev/null 2>&1 && { echo "$candidate"; return 0; }
    done
    return 1
}
python=$(find_python) || { install_debian python3-pyte; python=$(find_python); } || {
    echo "bench: python3 with pyte is needed (as root: apt-get install python3-pyte)" >&2
    exit 1
}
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
    command -v "$peer" >/dev/null 2>&1 || install_debian "$peer"
    command -v "$peer" >/dev/null 2>&1 ||
        echo "bench: $peer is not installed (as root: apt-get install $peer); it is left out" >&2
    command -v "$peer" >/dev/null 2>&1 && peers="$peers --peer $peer"
done

# The demo installation, and one whose store directory holds 98 stores.
more_stores() {  # more_stores ZPD010: stores 15-98 after the demo's 14 (slots 9-24, two of them not stores)
    number=15
    while [ "$number" -le 98 ]; do
        printf '{"slot":%d,"storeNumber":"%02d","storeName":"Store number %-7d"}\n' $((number + 10)) "$number" "$number"
        number=$((number + 1))
    done | "$BIN/zpctl" load "$1"
}
set --
if "$BIN/zpctl" init --demo "$work/inst" >"$work/init.log" 2>&1 &&
    "$BIN/zpctl" init --demo "$work/inst98" >>"$work/init.log" 2>&1 &&
    more_stores "$work/inst98/data/ZPD010" >>"$work/init.log" 2>&1 &&
    "$BIN/zpctl" block new "$work/block" >>"$work/init.log" 2>&1; then
    set -- --suite "$BIN" "$work/inst" "$work/inst98" "$work/block"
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
# The libraries of the rooms it may need, in one group: the linker takes from
# them what it needs in whatever order.
libraries="-Wl,--start-group $build/store_files/libzp_store_files.a $build/library/libzp_library.a"
for room in core files terminal printing program_start; do
    libraries="$libraries $build/platform/$room/libzp_platform_$room.a"
done
libraries="$libraries -Wl,--end-group"
# shellcheck disable=SC2086 # the flags and libraries are lists
if c++ -std=c++20 $flags -I"$root" -o "$work/zpbench-compaction" "$here/compaction.cpp" $libraries \
    $(pkg-config --libs ncursesw libsodium) 2>"$work/compaction.log"; then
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

status=0
only=${BENCH_ONLY:-}
if [ -z "$only" ] || [ "$only" = measure ]; then
    # shellcheck disable=SC2086 # peers is a list of options
    "$python" "$here/measure.py" "$@" $peers || status=1
fi

# More benchmarks: every other script of bench/ named bench_*.sh or
# bench_*.py runs after the one above, in the order of their names, each with
# BIN, ZP_BUILD (the build directory), ZP_SOURCE (the source tree),
# BENCH_WORK (a directory of its own, removed afterwards), BENCH_ROUNDS,
# BENCH_TERMINALS and BENCH_PYTHON (a python3 with pyte) in its environment.
# It prints its own tables; one that fails is named and the others still run.
export BIN ZP_BUILD="$build" ZP_SOURCE="$root" BENCH_PYTHON="$python"
export BENCH_ROUNDS="${BENCH_ROUNDS:-12}" BENCH_TERMINALS="${BENCH_TERMINALS:-xterm-256color tmux-256color}"
for script in "$here"/bench_*.sh "$here"/bench_*.py; do
    [ -f "$script" ] || continue
    name=$(basename "$script")
    [ -z "$only" ] || [ "$only" = "$name" ] || [ "$only" = "${name%.*}" ] || continue
    BENCH_WORK="$work/$name"
    mkdir -p "$BENCH_WORK"
    export BENCH_WORK
    echo
    echo "== $name"
    case "$script" in
        *.sh) sh "$script" ;;
        *.py) "$python" "$script" ;;
    esac || { echo "bench: $name failed" >&2; status=1; }
done
exit $status
