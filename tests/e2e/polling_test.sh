#!/bin/bash
# The polling parameters program in a real terminal, on a demo installation:
# a PAYROLL polling table entry of store 001 (file type 1) and a polling
# command of store 002 (file type 2); each polling parameter file must then
# be, byte for byte, the demo's file with only those bytes changed.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
expected="$(e2e_tmp)/expected"

# ---- Store 001, file type 1: PAYROLL line 2 is entry 32 of record 4.
"$zpctl" block set "$block" storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
cp "$inst/data/ZPD055.001" "$expected"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_picture polling-file-type "The store's file type, which its polling parameter file does not record"
e2e_type "1"
e2e_wait_for "[T]erminal Cross Reference"
e2e_picture polling-menu-type1 "The financial array menu of file type 1"
e2e_type "D"
e2e_wait_for "[S]etup  [D]aily  [P]ayroll  [F1] exit"
e2e_picture polling-tables "File type 1: the polling tables"
e2e_expect_eq "row 3" " LN TABLE OFFSET LENGTH    LN TABLE OFFSET LENGTH    LN TABLE OFFSET LENGTH" "$(e2e_row 3)"
e2e_type "P"
e2e_type "2"
e2e_keys Enter
e2e_type "7"
e2e_keys Enter
e2e_type "300"
e2e_keys Enter
e2e_type "25"
e2e_keys Enter
e2e_wait_for "  2    7     300     25"
e2e_keys F1
e2e_wait_for "[S]etup  [D]aily  [P]ayroll  [F1] exit"
e2e_keys F1
e2e_wait_for "[F1] Return to main menu"
e2e_keys F1
e2e_wait_for "Main Menu"
# Table number 7 as an integer, offset 300 and length 25 as MBF singles.
e2e_patch "$expected" $((3 * 340 + 31 * 10)) '\007\000\000\000\026\211\000\000\110\205'
cmp "$expected" "$inst/data/ZPD055.001" || e2e_fail "ZPD055.001 is not the demo file with entry 32 changed"

# ---- Store 002, file type 2: polling command 3 of record 2.
"$zpctl" block set "$block" storeNumber=002 >/dev/null || e2e_fail "zpctl block set failed"
cp "$inst/data/ZPD055.002" "$expected"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "2"
e2e_wait_for "[I]nventory PLU cross reference tables"
e2e_picture polling-menu-type2 "The financial array menu of file type 2"
e2e_type "d"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_wait_for "                    15    POLL BLOCK 15"
e2e_picture polling-commands "File type 2: the polling commands"
e2e_type "3"
e2e_keys Enter
e2e_type "new cmd"
e2e_keys Enter
e2e_keys F1
e2e_wait_for " 3    NEW CMD"
e2e_keys F1
e2e_wait_for "[F1] Return to main menu"
e2e_keys F1
e2e_wait_for "Main Menu"
e2e_patch "$expected" $((340 + 2 * 20)) 'NEW CMD             '
cmp "$expected" "$inst/data/ZPD055.002" || e2e_fail "ZPD055.002 is not the demo file with command 3 changed"
exit 0
