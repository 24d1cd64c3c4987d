#!/bin/bash
# The polling parameters program never changes a table the operator did not
# mean to change, in a real terminal on a demo installation: a polling file
# of one record that holds data is started anew as file type 1 only after a
# yes (the data block file of store 003: N leaves it byte for byte, then Y
# writes the first records of file type 1); the exit key in
# a cell of the TYPE 1 lookup array or of the polling tables leaves the
# cell's value and the line as they were; Enter alone on a field number the
# TYPE 2 lookup array refuses names that number, and one TYPE 3 would
# refuse is kept as it is and the next cell follows.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
expected="$(e2e_tmp)/expected"

polling() { # STORE: zp0055 for the store, at its file type screen
    "$zpctl" block set "$block" storeNumber="$1" >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
    e2e_wait_for "Enter file type number  :"
}
unchanged() { # FILE WHAT
    cmp "$expected" "$1" || e2e_fail "$2"
}
# Waits until the cursor stands on a row: the program has taken the keys
# before and reads the next one there.
wait_cursor_row() { # ROW
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(e2e_pane '#{cursor_y}')" = $(($1 - 1)) ] && return 0
        sleep 0.05
    done
    e2e_fail "the cursor did not reach row $1"
}

# ---- A file that holds data: store 003's data block file, chosen as type 1.
cp "$inst/data/ZPD055.003" "$expected"
polling 003
e2e_type "1"
e2e_wait_for "The polling file of store 003 holds data."
e2e_wait_for "Start it anew as file type 1? (Y/N)"
e2e_picture polling-start-anew "File type 1 chosen for a polling file of one record that holds data: the question before it is started anew"
e2e_type "N"
e2e_wait_gone "holds data"
e2e_wait_for "Enter file type number  :"
unchanged "$inst/data/ZPD055.003" "ZPD055.003 changed after N"
e2e_type "1"
e2e_wait_for "Start it anew as file type 1? (Y/N)"
e2e_type "Y"
e2e_wait_for "[T]erminal Cross Reference"
# The first records of file type 1: four records of zeros.
head -c $((4 * 340)) /dev/zero >"$expected"
unchanged "$inst/data/ZPD055.003" "ZPD055.003 is not the first records of file type 1 after Y"
e2e_keys F1
e2e_wait_for "Main Menu"

# ---- The exit key in a cell: store 001, file type 1.
cp "$inst/data/ZPD055.001" "$expected"
polling 001
e2e_type "1"
e2e_wait_for "[T]erminal Cross Reference"
e2e_type "U"
e2e_wait_for "[N] for next page"
e2e_type "N"
e2e_keys Enter
e2e_wait_for "[P] for previous page"
# Line 74 holds 4, 74, -74, 174, 0; F1 in its value 3, after Enter in three cells.
e2e_wait_for " 74 LAST LINE    4   74  -74  174    0"
e2e_type "74"
e2e_keys Enter Enter Enter F1
wait_cursor_row 22
e2e_row 20 | grep -qF " 74 LAST LINE    4   74  -74  174    0" || e2e_fail "line 74 changed after F1 in a cell"
# The polling tables: F1 in the offset of SETUP line 3 (3, 32, 16).
e2e_keys F1
e2e_wait_for "[T]erminal Cross Reference"
e2e_type "D"
e2e_wait_for "[S]etup  [D]aily  [P]ayroll  [F1] exit"
e2e_type "S"
e2e_type "3"
e2e_keys Enter Enter F1
wait_cursor_row 23
e2e_expect_eq "SETUP line 3 after F1 in a cell" "  3    3      32     16   " "$(e2e_row 7 | cut -c1-26)"
e2e_keys F1
e2e_wait_for "[S]etup  [D]aily  [P]ayroll  [F1] exit"
e2e_keys F1
e2e_wait_for "[T]erminal Cross Reference"
e2e_keys F1
e2e_wait_for "Main Menu"
unchanged "$inst/data/ZPD055.001" "ZPD055.001 changed after F1 in the cells"

# ---- Enter alone on a field number TYPE 2 refuses: store 002, line 29 (code byte 200).
cp "$inst/data/ZPD055.002" "$expected"
polling 002
e2e_type "2"
e2e_wait_for "[I]nventory PLU cross reference tables"
e2e_type "U"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_wait_for " 29  %-1"   # too wide for its cell: the box shows it whole
e2e_type "29"
e2e_keys Enter
e2e_wait_for "Data entry error [ -100 ]"
e2e_wait_for "Invalid selection"
e2e_keys Esc
e2e_wait_gone "Data entry error"
e2e_keys F1 F1
e2e_wait_for "[I]nventory PLU cross reference tables"
e2e_keys F1
e2e_wait_for "Main Menu"
unchanged "$inst/data/ZPD055.002" "ZPD055.002 changed after a refused field number"

# ---- Enter alone on a field number TYPE 3 would refuse: store 004, line 28 (75).
cp "$inst/data/ZPD055.004" "$expected"
polling 004
e2e_type "3"
e2e_wait_for "[J]ob code table"
e2e_type "U"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_type "28"
e2e_keys Enter
e2e_type "9"
e2e_keys Enter F1
e2e_wait_for " 28   75                  9       C"
e2e_wait_gone "Data entry error"
e2e_keys F1
e2e_wait_for "[J]ob code table"
e2e_keys F1
e2e_wait_for "Main Menu"
# Line 28's block number is the 9 typed after that Enter; line 27's blank
# code byte, shown as 0, is written as 0.
e2e_patch "$expected" $((27 * 10 + 1)) '9   '
e2e_patch "$expected" $((26 * 10)) '\000'
unchanged "$inst/data/ZPD055.004" "ZPD055.004 is not the demo file with line 28's block number changed"

echo "polling safety nets: all checks passed"
