#!/bin/bash
# Files and processes as they are: a FIFO handed over as the common block is
# refused at once; a drive file its user may not write still starts the
# suite; the system options program, which holds the communications
# password, runs with no core dump allowed.
source "$(dirname "$0")/lib.sh"

e2e_start
bin=${ZP_BIN_DIR:?ZP_BIN_DIR is not set}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tmp=$(e2e_tmp)
inst=$tmp/installation
"$bin/zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"

# ---- A FIFO as the common block: refused, never waited on.
mkfifo "$tmp/fifo"
e2e_run -d "$inst" -e ZP_COMMON="$tmp/fifo" -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- \
    sh -c 'exec "$0" 2>"$1"' "$bin/zp0005" "$tmp/said"
e2e_expect_exit 2
grep -qF "common block file $tmp/fifo is not a regular file" "$tmp/said" ||
    e2e_fail "the FIFO was not named as what it is: $(cat "$tmp/said")"
[ -p "$tmp/fifo" ] || e2e_fail "the FIFO was replaced"

# ---- A drive file its user may only read. Permissions bind root as well
# when it runs the suite as nobody.
run_as=()
if [ "$(id -u)" = 0 ]; then
    chmod 755 "$tmp"
    chown -R 65534:65534 "$inst"
    chown 0:0 "$inst/ZPD000"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
chmod 444 "$inst/ZPD000"
before=$(od -An -v -tx1 "$inst/ZPD000")
e2e_run -d "$inst" -e ZP_COMMON= -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- "${run_as[@]}" ./zp0copyr
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0
e2e_expect_eq "the drive file" "$before" "$(od -An -v -tx1 "$inst/ZPD000")"

# ---- No core dump of the program that holds the password.
block=$tmp/block
"$bin/zpctl" block new "$block" >/dev/null || e2e_fail "zpctl block new failed"
"$bin/zpctl" block set "$block" functionCode=9 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- "$bin/zp0005"
e2e_wait_for "Printer Setup"
pid=$(e2e_pane '#{pane_pid}')
limits=$(grep '^Max core file size' "/proc/$pid/limits") || e2e_fail "no limits of process $pid"
set -- $limits
e2e_expect_eq "core file size (soft, hard)" "0 0" "$5 $6"
exit 0
