#!/bin/bash
# The small tables of the polling parameters program in a real terminal, on
# a demo installation: the hourly transaction type of store 001 (file type
# 1, byte 301 of record 5 of ZPD055.001) and of store 004 (file type 3, byte
# 7 of record 2 of ZPDMISC.004), one adjective, one hourly activity part and
# one job code rate of store 004. Each back-out of an hourly type screen
# writes nothing; every file touched is then, byte for byte, the demo's file
# with only that entry changed.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
expected="$(e2e_tmp)/expected"
data="$inst/data"
for f in ZPD055.001 ZPD055.004 ZPD056.004 ZPDHACT.004 ZPDJCODE.004 ZPDMISC.004; do
    cp "$data/$f" "$expected.$f"
done

# ---- Store 001, file type 1
"$zpctl" block set "$block" storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "1"
e2e_wait_for "[T]erminal Cross Reference"
for leave in F1 Backspace; do
    e2e_type "H"
    e2e_wait_for "Enter hourly transaction type (1-4)..."
    e2e_wait_for "4 - Bonus total 2"
    e2e_keys "$leave"
    e2e_wait_for "[T]erminal Cross Reference"
    cmp "$expected.ZPD055.001" "$data/ZPD055.001" || e2e_fail "leaving the type 1 hourly type with $leave wrote ZPD055.001"
done
e2e_type "H"
e2e_wait_for "Enter hourly transaction type (1-4)..."
e2e_picture polling-hourly-type1 "File type 1: the hourly transaction type"
e2e_type "5"
e2e_wait_for "Invalid transaction type. Enter digit 1,2,3, or 4."
e2e_keys Esc
e2e_wait_gone "Invalid transaction type."
cmp "$expected.ZPD055.001" "$data/ZPD055.001" || e2e_fail "a refused hourly type wrote ZPD055.001"
e2e_type "3"
e2e_wait_for "[T]erminal Cross Reference"
e2e_keys F1
e2e_wait_for "Main Menu"
e2e_patch "$expected.ZPD055.001" $((4 * 340 + 300)) '3'
cmp "$expected.ZPD055.001" "$data/ZPD055.001" || e2e_fail "ZPD055.001 is not the demo file with byte 301 of record 5 changed"

# ---- Store 004, file type 3
"$zpctl" block set "$block" storeNumber=004 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "3"
e2e_wait_for "[B]uild hourly activity table."
e2e_picture polling-menu-type3 "The financial array menu of file type 3"

# The hourly transaction type: two back-outs, then "1".
for leave in F1 Backspace; do
    e2e_type "H"
    e2e_wait_for "Enter hourly transaction type (0-1)..."
    e2e_wait_for "1 - Total of item counters 1-20"
    e2e_keys "$leave"
    e2e_wait_for "[B]uild hourly activity table."
    cmp "$expected.ZPDMISC.004" "$data/ZPDMISC.004" || e2e_fail "leaving the type 3 hourly type with $leave wrote ZPDMISC.004"
done
e2e_type "H"
e2e_wait_for "Enter hourly transaction type (0-1)..."
e2e_picture polling-hourly-type3 "File type 3: the hourly transaction type"
e2e_type "1"
e2e_wait_for "[B]uild hourly activity table."
e2e_patch "$expected.ZPDMISC.004" $((256 + 6)) '1'
cmp "$expected.ZPDMISC.004" "$data/ZPDMISC.004" || e2e_fail "ZPDMISC.004 is not the demo file with byte 7 of record 2 changed"

# Adjective 4, blank in the demo, becomes GRILLED (state "A").
e2e_type "A"
e2e_wait_for "Adjective Setup"
e2e_wait_for " 20.  SENIOR"
e2e_picture polling-adjectives "File type 3: the adjectives"
e2e_keys Enter Enter Enter
e2e_type "GRILLED"
e2e_keys Enter
e2e_wait_for "  4.  GRILLED"
e2e_keys F1
e2e_wait_for "[B]uild hourly activity table."
e2e_patch "$expected.ZPD056.004" 30 'AGRILLED  '
cmp "$expected.ZPD056.004" "$data/ZPD056.004" || e2e_fail "ZPD056.004 is not the demo file with adjective 4 changed"

# The second part of address 2 becomes "X" and a blank.
e2e_type "B"
e2e_wait_for "Press the F1 key to exit when update has been completed"
e2e_picture polling-hourly-activity "File type 3: the hourly activity table"
e2e_keys Enter Enter Enter
e2e_type "X"
e2e_keys Enter
e2e_wait_for "   2       |     02:X"
e2e_keys F1
e2e_wait_for "[B]uild hourly activity table."
e2e_patch "$expected.ZPDHACT.004" 6 'X '
cmp "$expected.ZPDHACT.004" "$data/ZPDHACT.004" || e2e_fail "ZPDHACT.004 is not the demo file with address 2 changed"

# Job code line 40 becomes 12.5; F1 in the cell of line 41 keeps its rate.
e2e_type "J"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_wait_for "   40   14.25"
e2e_picture polling-job-codes "The job codes and their rates"
e2e_type "40"
e2e_type "12.5"
e2e_keys Enter
e2e_type "9"
e2e_keys F1
e2e_wait_for "   40   12.50"
e2e_wait_for "   41   14.50"
cmp "$expected.ZPDJCODE.004" "$data/ZPDJCODE.004" || e2e_fail "ZPDJCODE.004 was written before the exit key at the prompt"
e2e_keys F1
e2e_wait_for "[B]uild hourly activity table."
# 12.5 as an MBF single; record 100 as the demo made it.
e2e_patch "$expected.ZPDJCODE.004" $((39 * 4)) '\000\000\110\204'
cmp "$expected.ZPDJCODE.004" "$data/ZPDJCODE.004" || e2e_fail "ZPDJCODE.004 is not the demo file with line 40 changed"
e2e_keys F1
e2e_wait_for "Main Menu"
cmp "$expected.ZPD055.004" "$data/ZPD055.004" || e2e_fail "ZPD055.004 was changed"
for f in ZPD056.004 ZPDHACT.004 ZPDJCODE.004 ZPDMISC.004; do
    cmp "$expected.$f" "$data/$f" || e2e_fail "$f changed after its screen"
done
exit 0
