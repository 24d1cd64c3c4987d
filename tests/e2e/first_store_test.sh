#!/bin/bash
# An installation's first store: zpctl init makes one without a store, and
# store control says so; `zpctl store add` adds the store, which the main
# menu then names and whose control screen store control opens, its record
# the one a new store starts with.
source "$(dirname "$0")/lib.sh"

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
inst="$(e2e_tmp)/E"
"$zpctl" init "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
[ -z "$("$zpctl" store list -C "$inst" 2>/dev/null)" ] || e2e_fail "a new installation lists a store"

# --- Without a store, store control has nothing to offer.
e2e_run -d "$inst" -e ZP_SPEAKER=silent -- ./zp0copyr
e2e_wait_for "Quit to the shell"
e2e_keys Enter
e2e_wait_for "No valid stores in system"
e2e_keys Enter
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0

# --- The first store, from the shell.
said=$("$zpctl" store add -C "$inst" 1 "FIRST STORE") || e2e_fail "zpctl store add failed: $said"
e2e_expect_eq "what store add says" \
    "store 01 (FIRST STORE) added to the store directory (slot 9)
a control record for store 001 added to ZPD050 (record 1)" "$said"
e2e_expect_eq "the store list" "01  FIRST STORE" "$("$zpctl" store list -C "$inst")"
added="$(e2e_tmp)/ZPD050.added"
cp "$inst/data/ZPD050" "$added"

e2e_run -d "$inst" -e ZP_SPEAKER=silent -- ./zp0copyr
e2e_wait_for "Store: 001 FIRST STORE"
e2e_keys Enter
e2e_wait_for "001 ■ FIRST STORE"
e2e_keys Enter
e2e_wait_for "Update store control file for store 1-FIRST STORE"
e2e_wait_for "Ring-out time (03 for 3:00am)...... 00"
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
cmp -s "$added" "$inst/data/ZPD050" || e2e_fail "opening the store's screen changed the record store add made"
e2e_keys F1
e2e_wait_for "001 ■ FIRST STORE"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0
cmp -s "$added" "$inst/data/ZPD050" || e2e_fail "the save of an unchanged store changed its control record"
