#!/bin/bash
# The communications parameters on a demo installation: the phone number of
# store 001 (function 2) and the maximum calls of its time clock (function
# 3), each left with F1 on the next field; ZPDPCT is then byte for byte the
# demo's file with those two fields changed, and the time clock settings in
# ZPDMISC.001, which F1 does not write, are as they were. Chosen from the
# main menu of an installation without stores, store communications says
# there are no valid stores and makes no file.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
expected="$(e2e_tmp)/ZPDPCT"
misc="$(e2e_tmp)/ZPDMISC.001"
cp "$data/ZPDPCT" "$expected"
cp "$data/ZPDMISC.001" "$misc"

# --- The store's record, key 001: the phone number.
"$zpctl" block set "$block" storeNumber=001 functionCode=2 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0050
e2e_wait_for "Update communications parameters for store #001"
e2e_wait_for "Phone number............................. 555-0100"
e2e_wait_for "Polling device code ..................... COM1"
e2e_picture store-control-communications "Store communications: how the polling computer calls the store"
e2e_type "555-0123"
e2e_keys Enter
e2e_wait_for "Phone number............................. 555-0123"
e2e_keys F1
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0

# --- The time clock's record, key T01: the maximum number of calls.
"$zpctl" block set "$block" functionCode=3 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0050
e2e_wait_for "Timeclock poll code...................... TC01"
e2e_wait_for "Phone number............................. 555-0199"
e2e_picture store-control-time-clock-communications "Time clock communications: how the polling computer calls the store's time clock"
e2e_keys Enter
e2e_type "12"
e2e_wait_for "Maximum number of calls.................. 12"
e2e_keys F1
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0

# Phone number: bytes 16-35 of record 1; maximum calls: bytes 3-4 of record 2.
e2e_patch "$expected" 15 '555-0123            '
e2e_patch "$expected" $((128 + 2)) '12'
cmp "$expected" "$data/ZPDPCT" || e2e_fail "ZPDPCT is not the demo file with the two fields changed"
cmp -s "$misc" "$data/ZPDMISC.001" || e2e_fail "ZPDMISC.001 changed"

# --- No store: an installation without stores, from its main menu.
empty="$(e2e_tmp)/empty"
"$zpctl" init "$empty" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
before=$(cd "$empty" && find . | sort)
e2e_run -d "$empty" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0copyr
e2e_wait_for "Store: No store selected"
e2e_wait_for "Quit to the shell"
e2e_keys Down Enter   # Store communications
e2e_wait_for "There are no valid stores in system"
e2e_wait_for "Data entry error [ XXX ]"
e2e_picture store-control-communications-no-store "Store communications with no store in the system: the error box, then the main menu again"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0
e2e_expect_eq "files of the installation" "$before" "$(cd "$empty" && find . | sort)"
exit 0
