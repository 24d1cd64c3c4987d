#!/bin/bash
# Why the printer is not ready, and what became of a report that went out,
# on a print server of the test's own (tests/e2e/cups.sh): the printer
# screen keeps its text and says the cause on row 5; after printing, row 23
# says where the report went and how many pages, for two seconds or until a
# key, and a queue that holds the report because it is stopped says so.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/cups.sh"

e2e_start
e2e_demo
tmp="$(e2e_tmp)"
device="$tmp/device.prn"
cups_start zpraw "$device"

# The report of store 002 (45 employees: two pages) with ZP_PRINTER=$1.
start_report() { # ZP_PRINTER [CUPS_SERVER]
    "$zpctl" block set "$block" functionCode=2 storeNumber=002 "storeTitle=002 Harbor Cafe" \
        'printerCodes=\x1b\x0f\x00\x12\x00\x00' >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ZP_PRINTER=$1" \
        -e "CUPS_SERVER=${2:-$CUPS_SERVER}" -- "$ZP_BIN_DIR/zp0005"
}

# The printer screen with its cause on row 5; F1 back to the main menu.
expect_cause() { # WHAT CAUSE
    e2e_wait_for "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION..."
    e2e_expect_eq "$1: row 1" "* * * P R I N T E R   N O T   R E A D Y * * *" "$(e2e_row 1)"
    e2e_expect_eq "$1: row 2" "" "$(e2e_row 2)"
    e2e_expect_eq "$1: row 4" "" "$(e2e_row 4)"
    e2e_expect_eq "$1: the cause" "$2" "$(e2e_row 5)"
    e2e_keys F1
    e2e_wait_for "Main Menu"
}

# ---- Printed: where it went and how many pages, until a key.
start_report zpraw
e2e_wait_for "Report sent to zpraw: 2 page(s)"
e2e_expect_eq "the message's row" "Report sent to zpraw: 2 page(s)" "$(e2e_row 23)"
e2e_keys Space
e2e_wait_for "Main Menu" 1
cups_wait_idle zpraw
e2e_expect_eq "headings printed" 2 "$(grep -c "EMPLOYEE AVAILABILITY REPORT" "$device")"

# ... and without a key it goes after two seconds.
start_report "file:$tmp/report.prn"
e2e_wait_for "Report sent to $tmp/report.prn: 2 page(s)"
started=$(date +%s%N)
e2e_wait_for "Main Menu" 5
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed_ms" -ge 1500 ] || e2e_fail "the message went after ${elapsed_ms} ms, not two seconds"
cmp -s "$device" "$tmp/report.prn" || e2e_fail "the file got other bytes than the queue"

# ---- A queue that is stopped holds the report: it says so.
cupsdisable zpraw || e2e_fail "cupsdisable failed"
start_report zpraw
e2e_wait_for "Report queued; the printer zpraw is stopped"
e2e_expect_eq "the message's row" "Report queued; the printer zpraw is stopped" "$(e2e_row 23)"
e2e_keys Space
e2e_wait_for "Main Menu"
e2e_expect_eq "jobs waiting in the stopped queue" 1 "$(lpstat -o zpraw | wc -l)"
cupsenable zpraw || e2e_fail "cupsenable failed"
cups_wait_idle zpraw

# ---- Each cause on its line.
cupsreject zpraw || e2e_fail "cupsreject failed"
start_report zpraw
expect_cause "rejecting queue" "queue zpraw is not accepting jobs"
cupsaccept zpraw || e2e_fail "cupsaccept failed"

start_report nosuchqueue
expect_cause "missing queue" "no such queue: nosuchqueue"

start_report zpraw "$tmp/no-server.sock"
expect_cause "no print server" "no print server at $tmp/no-server.sock"

missing_device=/dev/usb/lp0
[ -e "$missing_device" ] && missing_device=/dev/zp-no-printer   # a real printer is never printed on
start_report "$missing_device"
expect_cause "missing device" "$missing_device: no such device"

start_report "file:$tmp/no-directory/report.prn"
expect_cause "missing directory of file:" "$tmp/no-directory: no such directory"
[ ! -e "$tmp/no-directory" ] || e2e_fail "the missing directory was made"

# Nothing is written through a link, and a device that is a regular file is refused.
printf 'KEEP\n' >"$tmp/kept"
ln -s "$tmp/kept" "$tmp/link.prn"
start_report "file:$tmp/link.prn"
expect_cause "a link in the file's place" "$tmp/link.prn: a symbolic link; nothing is written through one"
e2e_expect_eq "the link's target" "KEEP" "$(cat "$tmp/kept")"

start_report "$tmp/kept"
expect_cause "a regular file as the device" "$tmp/kept: a regular file, not a device"
e2e_expect_eq "the regular file" "KEEP" "$(cat "$tmp/kept")"

[ -z "$(ls "$inst" | grep -i zpdelog)" ] || e2e_fail "a printer that is not ready was logged"
exit 0
