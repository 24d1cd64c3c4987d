#!/bin/bash
# The file reset program in a real terminal, on an installation made by
# zpctl init, with the clock of the process set to 15 August 1989: the
# ring-out reset with its day stamping (calendar-month periods, period 8),
# the projection history reset, and the ways out that write nothing (the
# blank item and F1). Each run hands over to the main menu, which is left
# with F1.
source "$(dirname "$0")/lib.sh"

# The clock is set with faketime, installed when missing and we may.
if ! command -v faketime >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        # Other tests may be installing at the same time: wait for the lock.
        apt_get() { apt-get -o DPkg::Lock::Timeout=120 "$@" >/dev/null 2>&1; }
        apt_get install -y -qq faketime || { apt_get update -qq && apt_get install -y -qq faketime; }
    fi
    command -v faketime >/dev/null 2>&1 || { echo "file_reset_test: faketime is not installed" >&2; exit 1; }
fi

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
tmp="$(e2e_tmp)"
inst="$tmp/installation"
data="$inst/data"
block="$tmp/block"
"$zpctl" init "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
"$zpctl" block new "$block" >/dev/null || e2e_fail "zpctl block new failed"

blanks() { printf '%*s' "$1" ''; }
# COUNT bytes of the octal value VALUE.
filled() { head -c "$1" /dev/zero | tr '\000' "\\$2"; }
checksum() { cat "$@" 2>/dev/null | cksum; }

# The suite settings with period 8, and a calendar of calendar-month periods
# in 1989 (period i from the 1st of month i, period 13 from 31 December).
{ blanks 103; printf '08'; blanks 151; } >"$data/ZPD010"
{ for i in $(seq 1 12); do printf '%02d0189' "$i"; done; printf '123189'; blanks 50; } >"$data/ZPD006"
# Ring-out files of 70 records, projection history of 9, none of them zero.
filled $((70 * 256)) 356 >"$data/ZPDRING.001"
filled $((70 * 180)) 335 >"$data/ZPDRING2.001"
filled $((9 * 256)) 314 >"$data/ZPDAYSTK.001"

# Runs zp0150 with the block as it stands and the 1989 clock. Clang's
# AddressSanitizer reads the clock inside its allocator unless it never hands
# memory back; faketime's clock then allocates, and the program deadlocks.
run_reset() {
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent \
        -e ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1 \
        -e FAKETIME_DONT_FAKE_MONOTONIC=1 \
        -- faketime -f "@1989-08-15 10:30:00" "$ZP_BIN_DIR/zp0150"
}
# The main menu follows every run; F1 there ends the suite.
leave_main_menu() {
    e2e_wait_for "Main Menu"
    e2e_keys F1
    e2e_expect_exit 0
}
set_block() { "$zpctl" block set "$block" "$@" >/dev/null || e2e_fail "zpctl block set $* failed"; }

# ---- Leaving without a reset writes nothing.
before=$(checksum "$data"/*)
set_block functionCode=1 storeNumber=001
run_reset
e2e_wait_for "Reset Ringout file financial data files for store 001"
e2e_wait_for "Exit to main menu"
e2e_expect_eq "row 2" "This function will reset all Ringout financial data to zero for the" "$(e2e_row 2)"
e2e_picture file-reset-ring-out "The ring-out reset of the current store"
e2e_keys Enter                     # the blank item: a beep and the menu again
e2e_wait_for "Reset RingOut file"
e2e_keys F1
leave_main_menu
e2e_expect_eq "files after F1" "$before" "$(checksum "$data"/*)"

set_block functionCode=2 storeNumber=001
run_reset
e2e_wait_for "Reset Projection history files for store 001"
e2e_picture file-reset-projection-history "The projection history reset of the current store"
e2e_wait_for "Exit to main menu"
e2e_keys Down Down Enter           # the exit item
leave_main_menu
e2e_expect_eq "files after the exit item" "$before" "$(checksum "$data"/*)"
e2e_expect_eq "function code handed on" "999" \
    "$("$zpctl" block show "$block" | awk '$2 == "functionCode" { print $3 }')"

# ---- The ring-out reset: records 1-62 cleared and stamped, 63-70 kept.
set_block functionCode=1 storeNumber=001
run_reset
e2e_wait_for "Exit to main menu"
e2e_keys Down Enter
leave_main_menu

expected="$tmp/ZPDRING.expected"
: >"$expected"
for r in $(seq 1 62); do
    if [ "$r" -le 31 ]; then stamp=$(printf '08%02d89' "$r"); else stamp=$(printf '07%02d89' $((r - 31))); fi
    { head -c 248 /dev/zero; printf '  %s' "$stamp"; } >>"$expected"
done
filled $((8 * 256)) 356 >>"$expected"
cmp "$expected" "$data/ZPDRING.001" || e2e_fail "ZPDRING.001 is not as expected"

{ head -c $((62 * 180)) /dev/zero; filled $((8 * 180)) 335; } >"$tmp/ZPDRING2.expected"
cmp "$tmp/ZPDRING2.expected" "$data/ZPDRING2.001" || e2e_fail "ZPDRING2.001 is not as expected"

# The dump tells the same: record 1 stands for 1 August, record 62 for 31 July.
"$zpctl" dump "$data/ZPDRING.001" | sed -n '1p' | grep -q '"dayStamp":"080189"' ||
    e2e_fail "zpctl dump does not show the stamp of record 1"
"$zpctl" dump "$data/ZPDRING.001" | sed -n '62p' | grep -q '"dayStamp":"073189"' ||
    e2e_fail "zpctl dump does not show the stamp of record 62"

# ---- The projection history reset: records 1-7 cleared up to byte 144.
set_block functionCode=2 storeNumber=001
run_reset
e2e_wait_for "Exit to main menu"
e2e_keys Down Enter
leave_main_menu

: >"$tmp/ZPDAYSTK.expected"
for r in $(seq 1 7); do
    { head -c 144 /dev/zero; filled 112 314; } >>"$tmp/ZPDAYSTK.expected"
done
filled $((2 * 256)) 314 >>"$tmp/ZPDAYSTK.expected"
cmp "$tmp/ZPDAYSTK.expected" "$data/ZPDAYSTK.001" || e2e_fail "ZPDAYSTK.001 is not as expected"

# ---- Without a period calendar the reset is done and the stamping reported.
rm "$data/ZPD006"
set_block functionCode=1 storeNumber=002
run_reset
e2e_wait_for "Reset Ringout file financial data files for store 002"
e2e_wait_for "Exit to main menu"
e2e_keys Down Enter
e2e_wait_for "No period calendar in ZPD006 - days not stamped. Press any key..."
e2e_picture file-reset-no-calendar "A ring-out reset without a period calendar: the days are not stamped"
e2e_keys Space
leave_main_menu
[ "$(wc -c <"$data/ZPDRING.002")" -eq $((62 * 256)) ] || e2e_fail "ZPDRING.002 does not hold 62 records"
[ ! -e "$data/ZPD006" ] || e2e_fail "ZPD006 was created"

echo "file reset: all checks passed"
