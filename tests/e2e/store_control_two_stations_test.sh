#!/bin/bash
# Two stations with the store control screen of store 001 open at once. One
# changes the street, the other the city (or nothing), and each saves, in
# both orders: ZPD050 then holds both changes, compacted and sorted, and
# the dayparts are as they were. A `zpctl load` of the store's name made
# while a station has the screen open stays after that station's save.
# Each file is compared byte for byte with the demo's, the same fields put in
# by `zpctl load` and its records in the compaction's order.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
original="$(e2e_tmp)/original"
mkdir -p "$original"
cp "$data/ZPD050" "$data/ZPDMISC.001" "$original/"
# The demo's ZPD050 holds 003, a record of key 000 and 001, in that order.
[ "$(od -An -c -N 3 "$data/ZPD050" | tr -d ' \n')" = "003" ] || e2e_fail "the demo's ZPD050 does not start with 003"

# The demo's ZPD050 with these JSON lines loaded into a copy, then
# compacted: record 3 (store 001), record 1 (store 003); 000 is dropped.
expected() { # NAME LINE...
    local name=$1 dir
    shift
    dir="$(e2e_tmp)/$name"
    mkdir -p "$dir"
    cp "$original/ZPD050" "$dir/loaded"
    cp "$original/ZPD050" "$dir/ZPD050"
    printf '%s\n' "$@" | "$zpctl" load "$dir/ZPD050" >/dev/null || e2e_fail "zpctl load of the expected file failed"
    { dd if="$dir/ZPD050" bs=256 skip=2 count=1 status=none; dd if="$dir/ZPD050" bs=256 count=1 status=none; } >"$dir/compacted"
    echo "$dir/compacted"
}

# A station's store control screen of store 001, the first of the list.
open_screen() { # STATION
    "$zpctl" block new --force "$(e2e_tmp)/$1" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$(e2e_tmp)/$1" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$(e2e_tmp)/$1" -e ZP_SPEAKER=silent -- ./zp0050
    e2e_wait_for "Browse functions"
    e2e_keys Enter
    e2e_wait_for "Update store control file for store 1-Main Street Grill"
    e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
}
# Types TEXT into the field FIELDS fields after daypart 1's label, then F1.
change_field() { # FIELDS TEXT
    local i
    e2e_type "U"
    e2e_wait_for "Press [F1] to exit when update complete"
    for ((i = 0; i < $1; i++)); do e2e_keys Enter; done
    e2e_type "$2"
    e2e_keys Enter F1
    e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
}
street=12
city=13
save() { # TARGET
    E2E_TARGET=$1
    e2e_keys F1
    e2e_wait_for "Maintain Store Control File"
    e2e_keys Esc
    e2e_wait_for "Main Menu"
}
check() { # WHAT EXPECTED
    cmp "$2" "$data/ZPD050" || e2e_fail "$1: ZPD050 is not what both saves make"
    cmp "$original/ZPDMISC.001" "$data/ZPDMISC.001" || e2e_fail "$1: the dayparts changed"
}
restore() {
    cp "$original/ZPD050" "$original/ZPDMISC.001" "$data/"
}

both=$(expected both '{"record":3,"streetAddress":"7 HARBOUR ROAD","cityStateZip":"SHELBYVILLE IL"}')
for order in "one two" "two one"; do
    restore
    open_screen one
    one=$E2E_TARGET
    change_field $street "7 HARBOUR ROAD"
    open_screen two
    two=$E2E_TARGET
    change_field $city "SHELBYVILLE IL"
    for station in $order; do
        if [ "$station" = one ]; then save "$one"; else save "$two"; fi
    done
    check "saves in the order $order" "$both"
done

# The second station opened the screen before the first saved and changed
# nothing: its save keeps the first's street.
restore
open_screen two
two=$E2E_TARGET
open_screen one
change_field $street "7 HARBOUR ROAD"
save "$E2E_TARGET"
save "$two"
check "a save that changed nothing" "$(expected street '{"record":3,"streetAddress":"7 HARBOUR ROAD"}')"

# A load of the store's name while the screen is open.
restore
open_screen one
change_field $street "7 HARBOUR ROAD"
"$zpctl" load "$data/ZPD050" <<<'{"record":3,"storeName":"Grill on Main"}' >/dev/null || e2e_fail "zpctl load failed"
save "$E2E_TARGET"
check "a load while the screen is open" \
    "$(expected loaded '{"record":3,"storeName":"Grill on Main","streetAddress":"7 HARBOUR ROAD"}')"

echo "PASS"
