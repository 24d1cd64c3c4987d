#!/bin/bash
# The lookup array editors in a real terminal, on a demo installation: line
# 74 of the TYPE 1 array of store 001 and line 1 of the TYPE 2 array of
# store 002; each polling parameter file must then be, byte for byte, the
# demo's file with only that line changed, and the ring descriptions as made.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
expected="$(e2e_tmp)/expected"
descriptions="$(e2e_tmp)/descriptions"

# ---- Store 001, file type 1: line 74 is slot 6 of record 3.
"$zpctl" block set "$block" storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
cp "$inst/data/ZPD055.001" "$expected"
cp "$inst/data/ringdesc.001" "$descriptions"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "1"
e2e_wait_for "[T]erminal Cross Reference"
e2e_type "U"
e2e_wait_for "[N] for next page"
e2e_wait_for "  3 TAX COLLE"
e2e_picture polling-lookup-type1-page1 "File type 1: the lookup array, page one (lines 1-38)"
e2e_type "N"
e2e_keys Enter
e2e_wait_for "[P] for previous page"
e2e_picture polling-lookup-type1-page2 "File type 1: the lookup array, page two (lines 39-74)"
e2e_type "74"
for value in 1 -2 3 4 2.6; do
    e2e_type "$value"
    e2e_keys Enter
done
e2e_wait_for " 74 LAST LINE    1   -2    3    4    3"
e2e_keys F1
e2e_wait_for "[F1] Return to main menu"
e2e_keys F1
e2e_wait_for "Main Menu"
# Five 2-byte integers: 1, -2, 3, 4 and 2.6 rounded to 3.
e2e_patch "$expected" $((2 * 340 + 5 * 10)) '\001\000\376\377\003\000\004\000\003\000'
cmp "$expected" "$inst/data/ZPD055.001" || e2e_fail "ZPD055.001 is not the demo file with line 74 changed"
cmp "$descriptions" "$inst/data/ringdesc.001" || e2e_fail "ringdesc.001 was changed"

# ---- Store 002, file type 2: line 1 of record 1.
"$zpctl" block set "$block" storeNumber=002 >/dev/null || e2e_fail "zpctl block set failed"
cp "$inst/data/ZPD055.002" "$expected"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "2"
e2e_wait_for "[I]nventory PLU cross reference tables"
e2e_type "U"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_picture polling-lookup-type2 "File type 2: the lookup array"
e2e_type "1"
e2e_keys Enter
e2e_type "-5"
e2e_keys Enter
e2e_type "X"
e2e_type "AB"
e2e_keys Enter
e2e_keys F1
e2e_wait_for "  1   -5  TRANS #     X    AB"
e2e_keys F1
e2e_wait_for "[F1] Return to main menu"
e2e_keys F1
e2e_wait_for "Main Menu"
# Code byte 105 for field -5, type X, the descriptor filled with blanks.
e2e_patch "$expected" 0 '\151XAB      '
cmp "$expected" "$inst/data/ZPD055.002" || e2e_fail "ZPD055.002 is not the demo file with line 1 changed"
exit 0
