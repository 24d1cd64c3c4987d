#!/bin/sh
# The data tools of zpctl at scale; not a test, and no test times anything.
# For a ZPD050 of each size (DATA_SIZES records, default 10^5 and 10^6) it
# measures, in interleaved rounds (DATA_ROUNDS, default 3), the time and the
# peak memory (/usr/bin/time: elapsed seconds, maximum resident set) of
#   zpctl dump                      the file as JSON lines
#   zpctl load, no change           those lines loaded back over the file
#   zpctl load, every record        the lines with a field of every record changed
#   python3 JSON round trip         json.loads and json.dumps of each line
#   jq -c .                         jq's round trip of the same lines
# and once per round `zpctl copy-store` of a store's tables to 97 stores. The
# results are checked: the load of the dump changes no byte, the changed
# load dumps back as the changed lines. It prints the medians with min and
# max, and the ratios the data tools are held to.
#
#   sh bench/bench_data_tools.sh            (BIN: default build/run/bin, the programs of make run)
#
# jq and time come from Debian; as root they are installed when missing.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
BIN=${BIN:-$root/build/run/bin}
DATA_SIZES=${DATA_SIZES:-"100000 1000000"}
DATA_ROUNDS=${DATA_ROUNDS:-3}
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=$(command -v python3) || { echo "bench: python3 is needed" >&2; exit 1; }

if ! [ -x "$BIN/zpctl" ]; then
    echo "bench: zpctl is not built in $BIN (make programs)" >&2
    exit 1
fi
for tool in jq:jq time:/usr/bin/time; do
    package=${tool%%:*} command=${tool#*:}
    if ! command -v "$command" >/dev/null 2>&1; then
        if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
            echo "bench: installing $package" >&2
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null 2>&1 ||
                { apt-get update -qq >/dev/null 2>&1 &&
                    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null 2>&1; }
        fi
        command -v "$command" >/dev/null 2>&1 || { echo "bench: $package is needed (apt-get install $package)" >&2; exit 1; }
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zp-data-tools.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
results="$work/results"
: >"$results"

# Runs a command with its input and output, and appends "SUBJECT SECONDS KB"
# to the results; a command that fails ends the benchmark.
measure() {
    subject=$1 input=$2 output=$3
    shift 3
    if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" <"$input" >"$output" 2>"$work/stderr"; then
        echo "bench: $subject failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    echo "$subject $(tail -n 1 "$work/time")" >>"$results"
}

# The python round trip, as a peer would write it.
cat >"$work/roundtrip.py" <<'EOF'
import json, sys
out = sys.stdout
for line in sys.stdin:
    out.write(json.dumps(json.loads(line), separators=(",", ":")))
    out.write("\n")
EOF

# Store control records of N stores, of varied contents.
make_records() {
    "$PYTHON" - "$1" "$2" <<'EOF'
import struct, sys
count, path = int(sys.argv[1]), sys.argv[2]
with open(path, "wb") as out:
    for i in range(count):
        r = bytearray(b" " * 256)
        r[0:3] = b"0%02d" % (i % 98 + 1)
        r[4:13] = b" 000000000"
        r[13:17] = bytes([0, 0, 0, 0x80 + i % 16])         # MBF singles
        r[17:21] = bytes([i & 0xFF, 0, 0x20, 0x88])
        r[24:30] = b"010180"
        r[38:68] = (b"Store %d of the chain" % i).ljust(30)
        r[68:98] = (b"%d Main Street" % (i * 7 % 9999)).ljust(30)
        r[98:128] = b"Springfield IL 62701".ljust(30)
        r[138:140] = b"%02d" % (i % 24)
        for k in range(12):
            r[143 + 2 * k:145 + 2 * k] = struct.pack("<h", (i + k) % 30000)
        out.write(r)
EOF
}

# An installation with stores 01-98 in its directory.
"$BIN/zpctl" init --demo "$work/inst" >/dev/null 2>&1 || { echo "bench: zpctl init failed" >&2; exit 1; }
for n in $(seq 15 98); do
    "$BIN/zpctl" store add -C "$work/inst" "$n" "Store $n" >/dev/null 2>&1 ||
        { echo "bench: zpctl store add $n failed" >&2; exit 1; }
done
stores=$(seq -s, 2 98)

for size in $DATA_SIZES; do
    file="$work/$size/ZPD050"
    mkdir -p "$work/$size"
    make_records "$size" "$file"
    cp "$file" "$work/$size/original"
    "$BIN/zpctl" dump "$file" >"$work/$size/lines"
    sed 's/"ringOutHour":"\([0-9]\)\([0-9]\)"/"ringOutHour":"\2\1"/' "$work/$size/lines" >"$work/$size/changed"
done

round=1
while [ "$round" -le "$DATA_ROUNDS" ]; do
    for size in $DATA_SIZES; do
        d="$work/$size"
        cp "$d/original" "$d/ZPD050"
        measure "dump:$size" /dev/null "$d/dumped" "$BIN/zpctl" dump "$d/ZPD050"
        cmp -s "$d/dumped" "$d/lines" || { echo "bench: the dump of $size records differs" >&2; exit 1; }
        measure "load-same:$size" "$d/lines" /dev/null "$BIN/zpctl" load "$d/ZPD050"
        cmp -s "$d/ZPD050" "$d/original" || { echo "bench: loading the dump of $size records changed the file" >&2; exit 1; }
        measure "load-changed:$size" "$d/changed" /dev/null "$BIN/zpctl" load "$d/ZPD050"
        "$BIN/zpctl" dump "$d/ZPD050" | cmp -s - "$d/changed" ||
            { echo "bench: the changed load of $size records dumps back otherwise" >&2; exit 1; }
        measure "python:$size" "$d/lines" /dev/null "$PYTHON" "$work/roundtrip.py"
        measure "jq:$size" "$d/lines" /dev/null jq -c .
        rm -f "$d/dumped"
    done
    measure "copy-store:97" /dev/null /dev/null "$BIN/zpctl" copy-store -C "$work/inst" 1 "$stores"
    round=$((round + 1))
done

"$PYTHON" - "$results" "$DATA_ROUNDS" "$work" "$BIN" <<'EOF'
import os, statistics, sys
results, rounds, work, bin_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
runs = {}
for line in open(results):
    subject, seconds, kb = line.split()
    runs.setdefault(subject, []).append((float(seconds), int(kb)))

def figure(values, digits):
    return "%.*f (%.*f-%.*f)" % (digits, statistics.median(values), digits, min(values), digits, max(values))

def med(subject, what):
    return statistics.median(r[what] for r in runs[subject])

version = os.popen(os.path.join(bin_dir, "zpctl") + " --version").read().strip()
print("data tools: %s; %d rounds, interleaved; time s and peak kB (maximum resident set): median (min-max)" % (version, rounds))
names = [("dump", "zpctl dump"), ("load-same", "zpctl load, no change"), ("load-changed", "zpctl load, every record changed"),
         ("python", "python3 JSON round trip"), ("jq", "jq -c .")]
sizes = sorted({s.split(":")[1] for s in runs if not s.startswith("copy-store")}, key=int)
ratios = []
for size in sizes:
    file_kb = os.path.getsize(os.path.join(work, size, "original")) / 1024
    lines_kb = os.path.getsize(os.path.join(work, size, "lines")) / 1024
    print()
    print("ZPD050 of %s records: file %.0f kB, JSON lines %.0f kB" % (size, file_kb, lines_kb))
    print("  %-34s %-22s %s" % ("subject", "time s", "peak kB"))
    for key, label in names:
        rows = runs["%s:%s" % (key, size)]
        print("  %-34s %-22s %s" % (label, figure([r[0] for r in rows], 2), figure([r[1] for r in rows], 0)))
    dump_kb = med("dump:" + size, 1)
    for key in ("load-same", "load-changed"):
        t, m = med("%s:%s" % (key, size), 0), med("%s:%s" % (key, size), 1)
        ratios.append(("%s time / python round trip, %s records" % (key.replace("-", " "), size), t, med("python:" + size, 0), 1.0))
        ratios.append(("%s peak kB / (2 x dump peak + file kB), %s" % (key.replace("-", " "), size), m, 2 * dump_kb + file_kb, 1.0))
    ratios.append(("dump time / jq round trip, %s records" % size, med("dump:" + size, 0), med("jq:" + size, 0), None))
if "copy-store:97" in runs:
    rows = runs["copy-store:97"]
    print()
    print("copy-store of store 001's tables to 97 stores")
    print("  %-34s %-22s %s" % ("zpctl copy-store", figure([r[0] for r in rows], 2), figure([r[1] for r in rows], 0)))
print()
print("  %-60s %10s %10s %6s  %s" % ("ratio", "zpctl", "peer", "ratio", "goal"))
for label, ours, theirs, goal in ratios:
    ratio = ours / theirs if theirs else float("inf")
    verdict = "" if goal is None else ("<= %.1f  %s" % (goal, "met" if ratio <= goal else "not met"))
    print("  %-60s %10.2f %10.2f %6.2f  %s" % (label, ours, theirs, ratio, verdict))
EOF
