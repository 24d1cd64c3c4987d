#!/bin/bash
# The auto reports of store 001 on a demo installation: Friday's table marks
# the summary queue's row, which every store shares, "all stores"; clearing
# it says on row 25 that the change applies to every store, and after the
# save store 002's Friday no longer shows it either.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
"$zpctl" block set "$block" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"

e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0050
e2e_wait_for "Browse functions"
e2e_keys Enter
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_type "R"
e2e_wait_for "Enter selection :"
e2e_type "1"
e2e_wait_for " Name      Output D/P"
# Store 001's PAYHRS and HOURLY, then the shared CURSUMM.
e2e_wait_for "║ CURSUMM      D  all stores ║"
row=$(e2e_row 3)
e2e_expect_eq "a store's own row" "║ PAYHRS       P             ║" "${row:8:30}"

# Over PAYHRS and HOURLY to CURSUMM's name, cleared with a blank.
e2e_keys Enter Enter Enter Enter
e2e_type " "
e2e_keys Enter
e2e_wait_for "CURSUMM is shared by all stores: the change applies to every store"
e2e_wait_gone "all stores ║"
e2e_keys F1
e2e_wait_for "Enter selection :"
cmp /dev/null "$data/QUEFRI.sum" || e2e_fail "the cleared summary row is still in the summary queue"
e2e_keys F1
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_keys F1
e2e_wait_for "Maintain Store Control File"

# Store 002's Friday: no row at all.
e2e_keys Down Enter
e2e_wait_for "Update store control file for store 2-Harbor Cafe"
e2e_type "R"
e2e_wait_for "Enter selection :"
e2e_type "1"
e2e_wait_for " Name      Output D/P"
row=$(e2e_row 3)
e2e_expect_eq "store 002's first row" "║$(printf '%28s' '')║" "${row:8:30}"

echo "PASS"
