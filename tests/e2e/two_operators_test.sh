#!/bin/bash
# Two operators on one installation, each with the System Options screen of
# its own: each saves a change the other did not make, in both orders, and
# the files keep both.
source "$(dirname "$0")/lib.sh"

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
inst="$(e2e_tmp)/installation"
"$zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
# The printer codes start from none stored.
rm -f "$inst/ZPD111"
for operator in one two; do
    "$zpctl" block new "$(e2e_tmp)/$operator" >/dev/null || e2e_fail "zpctl block new failed"
    "$zpctl" block set "$(e2e_tmp)/$operator" functionCode=9 >/dev/null || e2e_fail "zpctl block set failed"
done

bytes() { # FILE SKIP COUNT
    od -An -v -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
letters() { # FILE SKIP COUNT
    od -An -v -c -j "$2" -N "$3" "$1" | tr -d ' \n'
}

e2e_run -d "$inst" -e ZP_COMMON="$(e2e_tmp)/one" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0005"
one=$E2E_TARGET
e2e_wait_for "Exit to main menu"
e2e_run -d "$inst" -e ZP_COMMON="$(e2e_tmp)/two" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0005"
two=$E2E_TARGET
e2e_wait_for "Exit to main menu"

# Printer codes: the first operator saves code 1, then the second code 2;
# then the second saves code 3 before the first saves code 4. The menu
# comes back with its bar on its first item.
E2E_TARGET=$one; e2e_keys Down Enter; e2e_type "27"; e2e_keys Enter F1
e2e_wait_for "Compressed       27    0"
E2E_TARGET=$two; e2e_keys Down Enter Enter; e2e_type "15"; e2e_keys Enter F1
e2e_wait_for "Compressed       27   15    0"
e2e_expect_eq "codes after the first two saves" "27 15 0 0" "$(bytes "$inst/ZPD111" 0 4)"
E2E_TARGET=$two; e2e_keys Down Enter Enter Enter; e2e_type "18"; e2e_keys Enter F1
e2e_wait_for "Compressed       27   15   18    0"
E2E_TARGET=$one; e2e_keys Down Enter Enter Enter Enter; e2e_type "20"; e2e_keys Enter F1
e2e_wait_for "Compressed       27   15   18   20"
e2e_expect_eq "codes after all four saves" "27 15 18 20" "$(bytes "$inst/ZPD111" 0 4)"

# System setup: the second operator sets international dates, then the
# first, who read the record before that save, sets projection inventory.
E2E_TARGET=$two; e2e_keys Enter; e2e_type "I"; e2e_keys F1
e2e_wait_for "Date format [U].S.A. [I]nternational.... I"
E2E_TARGET=$one; e2e_keys Enter Enter; e2e_type "P"; e2e_keys F1
e2e_wait_for "Inventory [O]rder or [P]rojection....... P"
e2e_wait_for "Date format [U].S.A. [I]nternational.... I"
e2e_expect_eq "date format and inventory mode" "I" "$(letters "$inst/data/ZPD010" 121 1)"
e2e_expect_eq "inventory mode" "P" "$(letters "$inst/data/ZPD010" 141 1)"
e2e_expect_eq "the period the demo set is kept" "$(date +%m)" "$(letters "$inst/data/ZPD010" 103 2)"
