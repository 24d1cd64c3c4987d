#!/bin/bash
# Two stations with the hourly figures table of store 001 open at once: each
# changes a figure of its own hour and saves, in both orders, and the file
# then holds both changes and every other byte as it was; a `zpctl load`
# made while a station has the table open stays after that station's save.
# Each file is compared byte for byte with the demo's table and the same
# figures put in by `zpctl load`.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
table="$data/ZPDHOUR.001"
original="$(e2e_tmp)/ZPDHOUR.original"
cp "$table" "$original"

# The demo's table with these JSON lines loaded into a copy of it.
expected() { # NAME LINE...
    local file name=$1
    shift
    mkdir -p "$(e2e_tmp)/$name"
    file="$(e2e_tmp)/$name/ZPDHOUR.001"
    cp "$original" "$file"
    printf '%s\n' "$@" | "$zpctl" load "$file" >/dev/null || e2e_fail "zpctl load of the expected table failed"
    echo "$file"
}

# A station's table of store 001 (a common block of its own, function 7),
# and the sales of an hour typed in.
open_table() { # STATION
    "$zpctl" block new --force "$(e2e_tmp)/$1" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$(e2e_tmp)/$1" functionCode=7 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$(e2e_tmp)/$1" -e ZP_SPEAKER=silent -- ./zp0005
    e2e_wait_for "[U]pdate tables   [F1]Exit  :"
}
change_sales() { # HOUR SALES
    e2e_type "U"
    e2e_wait_for "Enter hour to change  :"
    e2e_type "$1"
    e2e_keys Enter
    e2e_wait_for "Enter: next figure"
    e2e_type "$2"
    e2e_keys Enter
}
save() { # TARGET
    E2E_TARGET=$1
    e2e_keys F1
    e2e_wait_for "Main Menu"
}

both=$(expected both '{"record":1,"sales":99}' '{"record":2,"sales":77}')
for order in "one two" "two one"; do
    cp "$original" "$table"
    open_table one
    one=$E2E_TARGET
    change_sales 1 99
    open_table two
    two=$E2E_TARGET
    change_sales 2 77
    for station in $order; do
        if [ "$station" = one ]; then save "$one"; else save "$two"; fi
    done
    cmp "$both" "$table" || e2e_fail "saves in the order $order: the table does not hold both stations' figures"
done

# A load of hour 5 while the table is open, then the station's save.
cp "$original" "$table"
open_table one
change_sales 3 55
"$zpctl" load "$table" <<<'{"record":5,"sales":12.5}' >/dev/null || e2e_fail "zpctl load failed"
save "$E2E_TARGET"
cmp "$(expected loaded '{"record":3,"sales":55}' '{"record":5,"sales":12.5}')" "$table" ||
    e2e_fail "the station's save reverted the load of hour 5"

echo "PASS"
