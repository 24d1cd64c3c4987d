#!/bin/bash
# The inventory to PLU cross reference in a real terminal, on a demo
# installation: store 004 (file type 3) gets entry 1 of its on-hand table
# and two of its department numbers changed; ZPDCREF.004 must then be, byte
# for byte, the demo's file with only those bytes changed. Going back out
# of the department numbers writes nothing, and the inventory item file is
# only read.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
expected="$(e2e_tmp)/expected"
items="$(e2e_tmp)/items"
edited="$(e2e_tmp)/edited"
"$zpctl" block set "$block" storeNumber=004 >/dev/null || e2e_fail "zpctl block set failed"
cp "$inst/data/ZPDCREF.004" "$expected"
cp "$inst/data/ZPDINVT.004" "$items"

e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "3"
e2e_wait_for "[J]ob code table"
e2e_type "I"
e2e_wait_for "Update Inventory to PLU cross reference tables for store #004"
e2e_wait_for "Enter selection :"
e2e_picture polling-cross-reference-menu "The inventory to PLU cross reference: its three tables and the department numbers"

# ---- The on-hand table, opened with Enter alone.
e2e_keys Enter
e2e_wait_for "On-hand cross reference table for store  #004"
e2e_wait_for " Press F1 to exit when update completed"
e2e_picture polling-cross-reference-on-hand "A cross reference table: on-hand, 40 entries"
e2e_expect_eq "entry 1" " 101         1   GROUND BEEF     0.250 |  150         8   COFFEE          0.125" "$(e2e_row 4)"
e2e_expect_eq "entry 40" "   0         0   *NOT USED*      0.000 |  199        99   *INVALID #*     1.000" "$(e2e_row 23)"
# PLU 12.6 fills its cell; item 13 is past the last item and is asked for again.
e2e_type "12.6"
e2e_type "13"
e2e_keys Enter
e2e_wait_for "  13      13     *INVALID #*"
e2e_type "5"
e2e_keys Enter
e2e_wait_for "  13         5   LETTUCE         0.250"
e2e_type "1.5"
e2e_keys Enter
e2e_wait_for "  13         5   LETTUCE         1.500"
e2e_keys F1
e2e_wait_for "[C]ross reference department numbers"

# ---- The department numbers: on-hand 7, received 42, a blank keeps misc.
e2e_type "C"
e2e_wait_for "Cross reference department numbers for store #004"
e2e_wait_for "Department number for posting misc.............. 30"
e2e_picture polling-cross-reference-departments "The cross reference department numbers"
e2e_type "7"
e2e_keys Enter
e2e_type "42"
e2e_type " "
e2e_keys Enter
e2e_wait_for "Press ENTER to continue :"
e2e_expect_eq "received" "Department number for posting received.......... 42" "$(e2e_row 6)"
e2e_expect_eq "misc" "Department number for posting misc.............. 30" "$(e2e_row 8)"
e2e_keys Enter
e2e_wait_for "[C]ross reference department numbers"
cp "$inst/data/ZPDCREF.004" "$edited"

# ---- Into the department numbers again and back out: nothing is written.
e2e_type "C"
e2e_wait_for "Department number for posting on-hand...........  7"
e2e_type "9"
e2e_keys Enter
e2e_keys Backspace
e2e_keys Backspace
e2e_wait_for "[C]ross reference department numbers"
cmp "$edited" "$inst/data/ZPDCREF.004" || e2e_fail "going back out of the department numbers wrote ZPDCREF.004"

e2e_keys F1
e2e_wait_for "[J]ob code table"
e2e_keys F1
e2e_wait_for "Main Menu"

# Entry 1: PLU 13, item 5, multiplier 1.5 as an MBF single; record 4:
# on-hand 7, received 42.
e2e_patch "$expected" 0 '\015\000\005\000\000\000\100\201'
e2e_patch "$expected" $((3 * 320)) '\007\000\052\000'
cmp "$expected" "$inst/data/ZPDCREF.004" || e2e_fail "ZPDCREF.004 is not the demo file with entry 1 and two department numbers changed"
cmp "$items" "$inst/data/ZPDINVT.004" || e2e_fail "ZPDINVT.004 was changed"
exit 0
