#!/bin/bash
# Files that are not what they should be, in a real installation: a FIFO
# where the employee file should be is refused at once (error 75), never
# waited on; a sparse file of 4 GB in place of the job codes or of a day's
# report queue is refused (error 57) before it is read, and left as it is.
# Each ends on the error screen and returns to the main menu.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
data=$inst/data

# expect_error PROGRAM NUMBER: the program shows error NUMBER, and Enter
# leads to the main menu.
expect_error() {
    e2e_wait_for "PRESS <ENTER> TO CONTINUE..." 5
    [[ $(e2e_row 1) == "PROG. $1 ERROR # $2  LINE# "* ]] || e2e_fail "row 1 is not error $2 of $1: [$(e2e_row 1)]"
    e2e_keys Enter
    e2e_wait_for "Main Menu"
    e2e_keys F1
    e2e_expect_exit 0
}
# no_leftovers: the data directory holds no file of a rewrite.
no_leftovers() {
    leftovers=$(ls -A "$data" | grep -E '^\.(.*\.zp-tmp-|zp-commit-)' || true)
    [ -z "$leftovers" ] || e2e_fail "files of a rewrite were left: $leftovers"
}

# ---- ZPDPAY. a FIFO that nobody writes to: employee availability and the
# availability report.
rm "$data/ZPDPAY.001"
mkfifo "$data/ZPDPAY.001"
for function in 1 2; do
    "$zpctl" block set "$block" functionCode=$function storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_PRINTER="file:$(e2e_tmp)/printed" \
        -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0005
    expect_error ZP0005 75
    [ -p "$data/ZPDPAY.001" ] || e2e_fail "the FIFO was replaced"
done
grep -q "ERROR   75" "$inst/ZPDELOG" || e2e_fail "the error log does not hold error 75"

# ---- A job code file of 4 GB, full of holes (store 004 is of file type 3).
truncate -s 4G "$data/ZPDJCODE.004"
blocks=$(stat -c %b "$data/ZPDJCODE.004")
"$zpctl" block set "$block" storeNumber=004 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0055
e2e_wait_for "Enter file type number  :"
e2e_type "3"
e2e_wait_for "[J]ob code table"
e2e_type "J"
expect_error ZP0055 57
e2e_expect_eq "the job code file's length" 4294967296 "$(stat -c %s "$data/ZPDJCODE.004")"
e2e_expect_eq "the job code file's blocks" "$blocks" "$(stat -c %b "$data/ZPDJCODE.004")"
no_leftovers

# ---- Friday's queue of store 001 of 4 GB.
truncate -s 4G "$data/QUEFRI.001"
"$zpctl" block set "$block" functionCode=1 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0050
e2e_wait_for "Browse functions"
e2e_keys Enter
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_type "R"
e2e_wait_for "Enter selection :"
e2e_type "1"
expect_error ZP0050 57
e2e_expect_eq "the queue's length" 4294967296 "$(stat -c %s "$data/QUEFRI.001")"
no_leftovers
exit 0
