#!/bin/bash
# A print queue that does not take the report: the printer-not-ready screen
# stays until the queue is started again and Enter is pressed, and then
# exactly one copy of the report reaches the device. Leaving that screen
# with F1 prints nothing, not even when the program has ended.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/cups.sh"

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
tmp="$(e2e_tmp)"
inst="$tmp/installation"
block="$tmp/block"
device="$tmp/device.prn"
reference="$tmp/reference.prn"
"$zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
cups_start zptest "$device"

start_report() { # ZP_PRINTER
    "$zpctl" block new --force "$block" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$block" functionCode=2 storeNumber=002 "storeTitle=002 Harbor Cafe" \
        'printerCodes=\x1b\x0f\x00\x12\x00\x00' >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ZP_PRINTER=$1" -e "CUPS_SERVER=$CUPS_SERVER" \
        -- "$ZP_BIN_DIR/zp0005"
}
stop_queue() { cupsreject zptest && cupsdisable zptest || e2e_fail "the queue could not be stopped"; }
start_queue() { cupsenable zptest && cupsaccept zptest || e2e_fail "the queue could not be started"; }

# One copy as a file takes it, to compare with.
start_report "file:$reference"
e2e_wait_for "Main Menu"

# ---- Stopped: the printer screen; started again and Enter: one copy.
stop_queue
start_report zptest
e2e_wait_for "* * * P R I N T E R   N O T   R E A D Y * * *"
e2e_wait_for "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION..."
[ ! -s "$device" ] || e2e_fail "something was printed while the queue was stopped"
start_queue
e2e_keys Enter
e2e_wait_for "Main Menu"
cups_wait_idle zptest
cmp -s "$reference" "$device" || e2e_fail "the device does not hold exactly one copy: $(wc -c <"$device") bytes, one copy is $(wc -c <"$reference")"
e2e_expect_eq "headings" 2 "$(grep -c "EMPLOYEE AVAILABILITY REPORT" "$device")"
[ -z "$(ls "$inst" | grep -i zpdelog)" ] || e2e_fail "a printer that is not ready was logged"

# ---- Stopped again, F1: back to the main menu, and nothing printed later.
stop_queue
start_report zptest
e2e_wait_for "* * * P R I N T E R   N O T   R E A D Y * * *"
e2e_keys F1
e2e_wait_for "Main Menu"
start_queue
sleep 1
cups_wait_idle zptest
cmp -s "$reference" "$device" || e2e_fail "the report given up on was printed after all"
e2e_expect_eq "jobs the queue ever took" 1 "$(lpstat -W completed -o zptest | wc -l)"
