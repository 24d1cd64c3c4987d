#!/bin/bash
# Two stations edit Friday's auto reports at once, one for store 001 and one
# for store 002. Both add the week to date summary (WTDSUMM, to disk) and
# both send the current day summary to the printer: whichever saves first,
# the summary queue all stores share holds each line once, and each store's
# own queue is as it was. The files are compared byte for byte.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
original="$(e2e_tmp)/original"
mkdir -p "$original"
cp "$data/QUEFRI.001" "$data/QUEFRI.sum" "$original/"
printf 'CURSUMM D sum\r\n' | cmp - "$data/QUEFRI.sum" || e2e_fail "the demo's Friday summary queue is not CURSUMM alone"

# A station's Friday table of the store DOWNS lines below the first.
open_friday() { # STATION DOWNS
    local i
    "$zpctl" block new --force "$(e2e_tmp)/$1" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$(e2e_tmp)/$1" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$(e2e_tmp)/$1" -e ZP_SPEAKER=silent -- ./zp0050
    e2e_wait_for "Browse functions"
    for ((i = 0; i < $2; i++)); do e2e_keys Down; done
    e2e_keys Enter
    e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
    e2e_type "R"
    e2e_wait_for "Enter selection :"
    e2e_type "1"
    e2e_wait_for " Name      Output D/P"
}
# CURSUMM's output to P on its row, then WTDSUMM to disk on the row ROW
# rows below it; the report list is opened once so that a typed name takes
# its kind (a summary) from the report directory.
change_summaries() { # ROWS-BEFORE-CURSUMM ROWS-AFTER
    local i
    for ((i = 0; i < $1; i++)); do e2e_keys Enter Enter; done
    e2e_keys Enter
    e2e_type "P"
    for ((i = 1; i < $2; i++)); do e2e_keys Enter Enter; done
    e2e_type "?"
    e2e_wait_for "Browse functions"
    e2e_keys Esc
    e2e_wait_gone "Browse functions"
    e2e_type "WTDSUMM"
    e2e_keys Enter
    e2e_type "D"
}
save_day() { # TARGET
    E2E_TARGET=$1
    e2e_keys F1
    e2e_wait_for "Enter selection :"
}

for order in "one two" "two one"; do
    cp "$original/QUEFRI.001" "$original/QUEFRI.sum" "$data/"
    rm -f "$data/QUEFRI.002"
    # Store 001's Friday: PAYHRS, HOURLY, then the shared CURSUMM.
    open_friday one 0
    one=$E2E_TARGET
    change_summaries 2 1
    # Store 002 has no queue of its own: CURSUMM is its first row.
    open_friday two 1
    two=$E2E_TARGET
    change_summaries 0 1
    for station in $order; do
        if [ "$station" = one ]; then save_day "$one"; else save_day "$two"; fi
    done
    printf 'CURSUMM P sum\r\nWTDSUMM D sum\r\n' | cmp - "$data/QUEFRI.sum" ||
        e2e_fail "saves in the order $order: the summary queue does not hold each change once"
    cmp "$original/QUEFRI.001" "$data/QUEFRI.001" || e2e_fail "saves in the order $order: store 001's queue changed"
    cmp /dev/null "$data/QUEFRI.002" || e2e_fail "saves in the order $order: store 002's queue is not empty"
done

echo "PASS"
