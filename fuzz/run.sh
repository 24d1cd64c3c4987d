#!/bin/sh
# Runs fuzz targets, each for SECONDS, on its seeds in fuzz/corpus/NAME and
# on what its earlier runs found (kept in WORK/corpus/NAME), and says for
# each how many inputs it ran. An input that crashes a target, hangs it or
# breaks one of its properties is kept in WORK/crashes/NAME/ and makes the
# run fail.
#
#   sh fuzz/run.sh [--fresh] SECONDS BIN WORK [NAME...]
#
# BIN holds the fuzz_NAME executables; without NAMEs every target of fuzz/
# runs. --fresh starts from the seeds alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fresh=no
if [ "${1:-}" = "--fresh" ]; then fresh=yes; shift; fi
if [ $# -lt 3 ]; then
    echo "usage: sh fuzz/run.sh [--fresh] SECONDS BIN WORK [NAME...]" >&2
    exit 2
fi
seconds=$1
# Absolute, since a target may change its current directory.
bin=$(cd "$2" && pwd) || exit 2
mkdir -p "$3" && work=$(cd "$3" && pwd) || exit 2
shift 3
if [ $# -eq 0 ]; then
    for source in "$here"/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        set -- "$@" "$name"
    done
fi

status=0
for name in "$@"; do
    corpus="$work/corpus/$name" crashes="$work/crashes/$name" log="$work/logs/$name.log"
    [ "$fresh" = yes ] && rm -rf "$corpus"
    # The targets' scratch files go beside the corpus, not into the system's /tmp.
    scratch="$work/tmp/$name"
    rm -rf "$scratch"
    mkdir -p "$corpus" "$crashes" "$scratch" "$work/logs"
    # -timeout: an input that takes this long is a hang.
    TMPDIR="$scratch" "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$here/corpus/$name" >"$log" 2>&1
    result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $result -eq 0 ]; then
        echo "fuzz: $name: ${runs:-?} inputs in $seconds s, no crash"
    else
        echo "fuzz: $name: FAILED after ${runs:-?} inputs; the input is in $crashes/, the log in $log" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|property failed|  )' "$log" | head -n 20 >&2
        status=1
    fi
    rm -rf "$scratch"
done
exit $status
