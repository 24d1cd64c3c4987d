#!/bin/bash
# A print server that accepts and never answers: while the availability
# report goes out, row 23 says where it is printing; lp is stopped at the
# time limit (ZP_PRINT_TIMEOUT, here 2 s) and the printer-not-ready screen
# comes, with the time-out as its cause, within the limit and a few seconds.
# Enter tries again (the same time-out); F1 goes back to the main menu and
# nothing is printed.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
tmp="$(e2e_tmp)"
socket="$tmp/silent.sock"
command -v lp >/dev/null || e2e_fail "lp is not installed: apt-get install cups-client"
"$ZP_BIN_DIR/zpsilentlistener" "$socket" &
listener=$!
trap 'kill "$listener" 2>/dev/null; wait "$listener" 2>/dev/null; _e2e_cleanup' EXIT
for _ in $(seq 1 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || e2e_fail "the silent listener did not start"

"$zpctl" block set "$block" functionCode=2 storeNumber=002 "storeTitle=002 Harbor Cafe" \
    'printerCodes=\x1b\x0f\x00\x12\x00\x00' >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_PRINTER=zpraw -e ZP_PRINT_TIMEOUT=2 \
    -e "CUPS_SERVER=$socket" -- "$ZP_BIN_DIR/zp0005"

# Printing: the line stands while lp waits for the server.
started=$(date +%s%N)
e2e_wait_for "Printing the report to zpraw..." 5
e2e_expect_eq "row 23 while printing" "Printing the report to zpraw..." "$(e2e_row 23)"

# The time limit and a few seconds: the printer screen with the time-out.
e2e_wait_for "* * * P R I N T E R   N O T   R E A D Y * * *" 6
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed_ms" -ge 1500 ] || e2e_fail "the printer screen came after ${elapsed_ms} ms, before the time limit of 2 s"
e2e_expect_eq "row 1" "* * * P R I N T E R   N O T   R E A D Y * * *" "$(e2e_row 1)"
e2e_expect_eq "row 3" "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION..." "$(e2e_row 3)"
e2e_expect_eq "row 4" "" "$(e2e_row 4)"
e2e_expect_eq "the cause, row 5" "the print server did not answer within 2 s" "$(e2e_row 5)"
# No lp is left waiting for the server.
[ -z "$(pgrep -P "$(e2e_pane '#{pane_pid}')" -x lp)" ] || e2e_fail "lp still runs after the time limit"

# Enter tries again: the line, then the same screen.
e2e_keys Enter
e2e_wait_for "Printing the report to zpraw..." 3
e2e_wait_for "the print server did not answer within 2 s" 6

# F1 leaves for the main menu.
e2e_keys F1
e2e_wait_for "Main Menu"
[ -z "$(ls "$inst" | grep -i zpdelog)" ] || e2e_fail "a printer that is not ready was logged"
exit 0
