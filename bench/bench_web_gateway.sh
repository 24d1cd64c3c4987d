#!/bin/sh
# The browser gateway zpweb measured and loaded on loopback; not a test, and
# no test times anything. With a demo installation of its own it reports:
#   key to echo: a key sent on the WebSocket until its echo comes back,
#     beside the same key on a direct pty of the same suite, in interleaved
#     rounds of the same run (goal: at most 0.5 ms added at the median);
#   bytes per key: the echo on the pty, and on the WebSocket (payload and
#     frames);
#   idle wake-ups: the gateway's, while one suite waits attached (goal: none
#     beyond a keep-alive every 30 s);
#   the load: WEB_LOAD_USERS (20) logins at once, each changing a field of
#     its own of the store's or the time clock's communications parameters
#     and saving, every change then found in the files (no update lost);
#     the gateway's CPU time and memory on the way, and memory per session.
#
# Environment: BIN (default build/run/bin, the optimised build), WEB_KEYS
# (40 a round), WEB_ROUNDS (10), WEB_IDLE_SECONDS (61), WEB_LOAD_USERS (20, at
# most 24: the fields of the two screens). Needs c++ and the Boost headers.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
BIN=${BIN:-$root/build/run/bin}
KEYS=${WEB_KEYS:-40}
ROUNDS=${WEB_ROUNDS:-10}
IDLE=${WEB_IDLE_SECONDS:-61}
USERS=${WEB_LOAD_USERS:-20}

for program in zpweb zpctl zp0copyr; do
    [ -x "$BIN/$program" ] || { echo "bench: $BIN/$program is not built (make web)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zp-bench-web.XXXXXX") || exit 1
gateway=""
cleanup() {
    [ -n "$gateway" ] && kill "$gateway" 2>/dev/null && wait "$gateway" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
umask 077

echo "bench: building the client" >&2
c++ -std=c++20 -O2 -o "$work/web_gateway" "$here/web_gateway.cpp" -lutil -lpthread 2>"$work/build.log" ||
    { cat "$work/build.log" >&2; exit 1; }

inst="$work/inst"
"$BIN/zpctl" init --demo "$inst" >/dev/null 2>&1 || { echo "bench: zpctl init failed" >&2; exit 1; }
# One user for each measurement and one per load login, each with a random password (never on a command line).
: >"$work/credentials"
i=0
while [ "$i" -le $((USERS + 1)) ]; do
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" | "$BIN/zpctl" web-user -C "$inst" add "user$i" >/dev/null || exit 1
    echo "user$i $password" >>"$work/credentials"
    i=$((i + 1))
done

"$BIN/zpweb" -C "$inst" --listen 127.0.0.1:0 --max-sessions $((USERS + 3)) 2>"$work/zpweb.log" &
gateway=$!
url=""
for _ in $(seq 100); do
    url=$(sed -n 's/.*listening url=\([^ ]*\).*/\1/p' "$work/zpweb.log")
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "bench: zpweb did not start:" >&2; cat "$work/zpweb.log" >&2; exit 1; }

# A figure of the gateway's process from /proc.
status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$gateway/status"; }
cpu_ms() {  # user + system time
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "/proc/$gateway/stat"
}

"$BIN/zpweb" --version
echo "measured $(date +%Y-%m-%d) on $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1), $(nproc) cores, Linux $(uname -r)"
echo "gateway at the start: $(status_kb VmRSS) kB resident"
echo

echo "== key to echo, WebSocket against a direct pty ($ROUNDS rounds of $KEYS keys each, interleaved)"
sed -n 1p "$work/credentials" | "$work/web_gateway" latency "$url" "$inst" "$KEYS" "$ROUNDS" || exit 1
echo

echo "== idle wake-ups"
sed -n 2p "$work/credentials" | "$work/web_gateway" idle "$url" "$IDLE" "$gateway" || exit 1
echo

echo "== $USERS logins at once, each saving a field of its own"
before_kb=$(status_kb VmRSS)
before_cpu=$(cpu_ms)
sed -n "3,$((USERS + 2))p" "$work/credentials" | "$work/web_gateway" load "$url" >"$work/load.out"
load_status=$?
grep -v '^set ' "$work/load.out"
after_cpu=$(cpu_ms)
after_kb=$(status_kb VmRSS)
sessions=$(grep -c 'session-start' "$work/zpweb.log")
echo "gateway CPU time for the load: $((after_cpu - before_cpu)) ms; resident $before_kb kB before, $after_kb kB with the sessions lingering; peak $(status_kb VmHWM) kB"
echo "memory per session: $(( (after_kb - before_kb) / USERS )) kB (the gateway's own, besides the suite's processes)"
# Every change in the files: the load client names what each login set.
"$BIN/zpctl" dump "$inst/data/ZPDPCT" >"$work/pct.jsonl"
"$BIN/zpctl" dump "$inst/data/ZPDMISC.001" >"$work/misc.jsonl"
python3 - "$work/load.out" "$work/pct.jsonl" "$work/misc.jsonl" <<'EOF' || load_status=1
import json, sys
names = ["phoneNumber", "maximumCalls", "waitTime", "startTime", "pollingDevice", "decodeDevice",
         "specialFunctions", "payrollDecodeDay", "port", "communicationsCommand", "modemCommand"]
pct = {r["recordKey"]: r for r in map(json.loads, open(sys.argv[2]))}
misc = [r for r in map(json.loads, open(sys.argv[3])) if r["layout"] == "TimeClockSettings"][0]
lost = 0
total = 0
for line in open(sys.argv[1]):
    if not line.startswith("set "):
        continue
    _, screen, field, width, letter = line.split()
    field, width = int(field), int(width)
    total += 1
    typed = letter * width
    if screen == "store" and field == 11:
        got, want = misc["pollingDevice"], typed
    elif screen == "store" and field == 12:
        got, want = misc["miscFlags"], typed
    else:
        record = pct["001" if screen == "store" else "T01"]
        got = record[names[field]]
        want = ("ZP0P" if field == 4 else "ZP0D" if field == 5 else "") + typed
    if got.rstrip() != want:
        lost += 1
        print(f"lost: {screen} field {field}: {got!r}, not {want!r}")
print(f"changes saved: {total - lost} of {total}" + (" (no update lost)" if lost == 0 else ""))
sys.exit(1 if lost else 0)
EOF
echo
echo "gateway log: $(grep -c 'login-ok' "$work/zpweb.log") logins, $sessions sessions started, $(grep -c 'login-refused' "$work/zpweb.log") refused"
exit "$load_status"
