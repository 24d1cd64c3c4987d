#!/bin/bash
# A real file error in a real program: the file reset program is asked to
# reset the ring-out files of a store whose data directory is, in truth, a
# regular file. Opening the first ring-out file fails; the error handler
# appends one line to ZPDELOG in the directory the program runs in, shows
# the error screen, waits for Enter and hands over to the main menu.

source "$(dirname "$0")/lib.sh"
e2e_start

bin=${ZP_BIN_DIR:?ZP_BIN_DIR is not set}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

tmp=$(e2e_tmp)
inst=$tmp/inst
"$bin/zpctl" init "$inst" >/dev/null || e2e_fail "zpctl init failed"
# The data prefix leads through a regular file, so no data file can be opened.
printf 'not a directory\n' >"$inst/notadir"
block=$tmp/block
"$bin/zpctl" block new "$block" --data-path 'notadir\' --program-path '.\' >/dev/null ||
    e2e_fail "zpctl block new failed"
"$bin/zpctl" block set "$block" functionCode=1 storeNumber=001 'storeTitle=001 TEST STORE' >/dev/null ||
    e2e_fail "zpctl block set failed"
rm -f "$inst/ZPDELOG"

e2e_run -d "$inst" -e "ZP_COMMON=$block" -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0150
e2e_wait_for "Reset RingOut file"
e2e_keys Down Enter

e2e_wait_for "PRESS <ENTER> TO CONTINUE..."
row1=$(e2e_row 1)
pattern='^PROG\. ZP0150 ERROR # ([0-9]+)  LINE# ([0-9]+)  TIME ([0-9]{2}:[0-9]{2}:[0-9]{2}) DATE ([0-9]{2}-[0-9]{2}-[0-9]{4}) *$'
[[ $row1 =~ $pattern ]] || e2e_fail "row 1 is not the error line: [$row1]"
number=${BASH_REMATCH[1]}
location=${BASH_REMATCH[2]}
time=${BASH_REMATCH[3]}
date=${BASH_REMATCH[4]}
e2e_expect_eq "error number (path not found)" 76 "$number"
[ "$location" -gt 0 ] || e2e_fail "no location was shown"
e2e_expect_eq "row 2" "" "$(e2e_row 2)"
e2e_expect_eq "row 3" "PRESS <ENTER> TO CONTINUE..." "$(e2e_row 3)"
e2e_expect_eq "row 4" "" "$(e2e_row 4)"
# The file, as the program opened it from the installation.
e2e_expect_eq "row 5" "FILE notadir/ZPDRING.001" "$(e2e_row 5)"

# Exactly one 72-character line ended by CR LF, in the program's directory.
[ -f "$inst/ZPDELOG" ] || e2e_fail "ZPDELOG was not written in the directory the program runs in"
e2e_expect_eq "ZPDELOG size" 74 "$(wc -c <"$inst/ZPDELOG")"
expected=$(printf 'PROG ZP0150    ERROR  %3d  LINE  %5d  DATE  %s  TIME  %s\r' "$number" "$location" "$date" "$time")
e2e_expect_eq "ZPDELOG line" "$expected" "$(head -n 1 "$inst/ZPDELOG")"

# Keys other than Enter leave the error on the screen.
e2e_keys Esc F1 Space
sleep 0.3
e2e_expect_eq "row 3 after other keys" "PRESS <ENTER> TO CONTINUE..." "$(e2e_row 3)"

e2e_keys Enter
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0

e2e_expect_eq "ZPDELOG size afterwards" 74 "$(wc -c <"$inst/ZPDELOG")"
"$bin/zpctl" block show "$block" | grep -qE '^ +24  functionCode +999$' ||
    e2e_fail "functionCode was not 999 in the block handed on: $("$bin/zpctl" block show "$block" | grep functionCode)"

# The same failure with a log that cannot be written (a directory stands in
# its place): the error is still shown, with a line saying so.
rm -f "$inst/ZPDELOG"
mkdir "$inst/ZPDELOG"
"$bin/zpctl" block set "$block" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e "ZP_COMMON=$block" -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0150
e2e_wait_for "Reset RingOut file"
e2e_keys Down Enter
e2e_wait_for "PRESS <ENTER> TO CONTINUE..."
[[ $(e2e_row 1) == "PROG. ZP0150 ERROR # 76  LINE# "* ]] || e2e_fail "row 1 is not the error line"
e2e_expect_eq "row 2" "THE ERROR LOG ZPDELOG COULD NOT BE WRITTEN" "$(e2e_row 2)"
e2e_expect_eq "row 4" "PRESS <ENTER> TO CONTINUE..." "$(e2e_row 4)"
e2e_expect_eq "row 6" "FILE notadir/ZPDRING.001" "$(e2e_row 6)"
e2e_keys Enter
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0
exit 0
