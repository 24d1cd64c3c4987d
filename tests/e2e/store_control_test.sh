#!/bin/bash
# Store control maintenance on a demo installation: Esc on the store list
# writes nothing; a store picked from the scrolled list is edited (a daypart,
# the street address, the ring-out hour, an inventory item), saved, picked
# again and shown with its new values; ZPD050 and the store's miscellaneous
# file are then byte for byte what the save must make of them.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
"$zpctl" block set "$block" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"

kept="$(e2e_tmp)/kept"
mkdir -p "$kept"
cp "$data/ZPD050" "$data/ZPDMISC.001" "$data/ZPD010" "$kept/"

# --- Esc on the list writes nothing and goes to the main menu.
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0050
e2e_wait_for "Maintain Store Control File"
e2e_wait_for "Browse functions"
e2e_picture store-control-store-list "Store control: the stores of the store directory"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
for f in ZPD050 ZPDMISC.001 ZPD010; do
    cmp -s "$kept/$f" "$data/$f" || e2e_fail "$f changed by Esc on the store list"
done

# --- Store control from the menu; the list scrolled down a page and back
# to store 001 with the arrows and the keypad's 8.
e2e_keys Enter
e2e_wait_for "Browse functions"
e2e_keys PgDn
e2e_wait_for "011 ■ Market Square"
e2e_keys Up Up Up Up Up
e2e_type "88888"
e2e_keys Enter
e2e_wait_for "Update store control file for store 1-Main Street Grill"
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_wait_for "Street address........................... 100 Main Street"
e2e_picture store-control-screen "A store's control record and dayparts, with its menu"

e2e_type "U"
e2e_wait_for "Press [F1] to exit when update complete"
e2e_picture store-control-update "Updating the control record"
e2e_type "EARLY"; e2e_keys Enter
e2e_type "05"
e2e_keys Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter
e2e_type "9 Runway Road"; e2e_keys Enter
e2e_keys Enter
e2e_type "05"
e2e_type "42"; e2e_keys Enter
e2e_wait_for "Inventory items for theo food cost rept..  42"
e2e_keys F1
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_keys F1

# --- The list again, the same store under the highlight; picked again it
# shows what was saved.
e2e_wait_for "Browse functions"
case "$(e2e_row 12)" in
    *"001 ■ Main Street Grill"*) ;;
    *) e2e_fail "store 001 is not under the highlight after the save" ;;
esac
e2e_keys Enter
e2e_wait_for "Street address........................... 9 RUNWAY ROAD"
e2e_wait_for "Store Ring-out time (03 for 3:00am)...... 05"
e2e_wait_for "EARLY"
e2e_keys F1
e2e_wait_for "Browse functions"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0

# --- The files as the saves must leave them.
expected="$(e2e_tmp)/expected"
mkdir -p "$expected"
record() { # FILE N: record N of 256 bytes
    dd if="$1" bs=256 skip=$(($2 - 1)) count=1 2>/dev/null
}
put() { # FILE OFFSET(from 0) BYTES(printf format)
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
# Store 001 was record 3, after 003 and one of key "000": the compaction
# drops "000" and sorts 001 before 003; every other byte stays.
record "$kept/ZPD050" 3 >"$expected/001"
put "$expected/001" 68 "9 RUNWAY ROAD                 "
put "$expected/001" 138 "05"
put "$expected/001" 143 '\x2a\x00'
{ cat "$expected/001"; record "$kept/ZPD050" 1; } >"$expected/ZPD050"
cmp "$expected/ZPD050" "$data/ZPD050" || e2e_fail "ZPD050 is not what the save must write"

cp "$kept/ZPDMISC.001" "$expected/ZPDMISC.001"
put "$expected/ZPDMISC.001" 0 "EARLY     05"
cmp "$expected/ZPDMISC.001" "$data/ZPDMISC.001" || e2e_fail "ZPDMISC.001 is not what the save must write"
cmp -s "$kept/ZPD010" "$data/ZPD010" || e2e_fail "ZPD010 changed"
exit 0
