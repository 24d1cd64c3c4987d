#!/bin/bash
# The employee availability report on a real print server: a CUPS server of
# the test's own with a raw queue whose device is a file. The report of the
# demo's store 002 (45 employees, two pages) goes to the queue named by
# ZP_PRINTER; the bytes that reach the device are those the same report
# appends to a file with ZP_PRINTER=file:PATH, and they hold the printer
# codes, both page headings, every detail line and the form feeds.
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

# The report of store 002, in a fresh block each time.
report() { # ZP_PRINTER
    "$zpctl" block new --force "$block" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$block" functionCode=2 storeNumber=002 "storeTitle=002 Harbor Cafe" \
        'printerCodes=\x1b\x0f\x00\x12\x00\x00\x00\x00\x00\x00\x00\x00' >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ZP_PRINTER=$1" -e "CUPS_SERVER=$CUPS_SERVER" \
        -- "$ZP_BIN_DIR/zp0005"
    e2e_wait_for "Main Menu"
}

report "file:$reference"
[ -s "$reference" ] || e2e_fail "nothing was appended to the file"
report zptest
cups_wait_idle zptest
[ -s "$device" ] || e2e_fail "nothing reached the device of the queue"
cmp -s "$reference" "$device" || e2e_fail "the device got other bytes than the file: $(cmp "$reference" "$device")"

# What the bytes hold.
bytes() { od -An -v -tx1 "$@" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
e2e_expect_eq "compressed print on, first" "1b 0f 00" "$(bytes -N 3 "$device")"
e2e_expect_eq "compressed print off and a form feed, last" "12 00 00 0c 0d 0a" "$(tail -c 6 "$device" | bytes)"
e2e_expect_eq "the title at print column 52" "$(printf '%48sV O R L E N T H E' '')" \
    "$(head -c 68 "$device" | tail -c 65)"
e2e_expect_eq "headings" 2 "$(grep -c "EMPLOYEE AVAILABILITY REPORT" "$device")"
e2e_expect_eq "store lines" 2 "$(grep -c "STORE #002 " "$device")"
e2e_expect_eq "form feeds" 2 "$(tr -cd '\f' <"$device" | wc -c)"
e2e_expect_eq "detail lines" 45 "$(grep -cE '^ *[0-9]+   [A-Z]+, [A-Z]+ [0-9] +\| [0-9]{2}:[0-9]{2}/' "$device")"
e2e_expect_eq "every line ended by CR LF" "$(tr -cd '\n' <"$device" | wc -c)" "$(bytes "$device" | grep -o '0d 0a' | wc -l)"
page2=$(awk 'BEGIN { RS = "\f" } NR == 2' "$device")
e2e_expect_eq "detail lines on page 2" 5 "$(printf '%s' "$page2" | grep -cE '^ *4[1-5]   ')"
e2e_expect_eq "the first line of page 2" "$(printf '\r\n%51sV O R L E N T H E' '')" "$(printf '%s' "$page2" | head -c 70)"
