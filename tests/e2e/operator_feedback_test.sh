#!/bin/bash
# What the operator is told, in a real terminal: the main menu says which
# functions are not built yet; a reset started with no store chosen says so
# and writes nothing; a data path that leads nowhere is refused at the drive
# specifications; a system reset from a suite whose data path was wrong
# still finds the start-up program and shows the main menu again; and
# "Process complete" stays on the screen until a key or its pause is over.
source "$(dirname "$0")/lib.sh"

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
tmp="$(e2e_tmp)"
inst="$tmp/installation"
block="$tmp/block"
"$zpctl" init "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"

checksum() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 cksum); }
slot() {
    "$zpctl" block show "$block" | awk -v name="$1" '$2 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# The main menu starts with the bar on the item chosen last (a new run of the
# suite on the first): from there up or down to an item, counted from the top.
menu_at=0
choose() { # ITEM (0 is the first)
    local keys=() i
    for ((i = menu_at; i < $1; i++)); do keys+=(Down); done
    for ((i = $1; i < menu_at; i++)); do keys+=(Up); done
    menu_at=$1
    e2e_keys "${keys[@]}" Enter
}

# ---- An installation without stores: the suite runs with no store chosen.
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0copyr
e2e_wait_for "Quit to the shell"
e2e_expect_eq "no store in the block" '"XXX"' "$(slot storeNumber)"

# The polling parameters with no store: the error box, and no file made.
choose 8
e2e_wait_for "No store selected: choose a store on the main menu first"
e2e_wait_for "Data entry error [ XXX ]"
e2e_picture polling-no-store "Polling parameters started with no store chosen: the error box, then the main menu again"
e2e_keys Escape
e2e_wait_for "Main Menu"
e2e_wait_for "Quit to the shell"
[ ! -e "$inst/data/ZPD055.XXX" ] || e2e_fail "ZPD055.XXX was made"

# The ring-out reset with no store: the error box, nothing written.
before=$(checksum "$inst")
choose 9
e2e_wait_for "No store selected: choose a store on the main menu first"
e2e_wait_for "Data entry error [ XXX ]"
e2e_keys Escape
e2e_wait_for "Main Menu"
e2e_wait_for "Quit to the shell"
e2e_expect_eq "files after a reset with no store" "$before" "$(checksum "$inst")"
[ ! -e "$inst/data/ZPDRING.XXX" ] || e2e_fail "ZPDRING.XXX was made"

# ---- Drive specifications: a data path that leads nowhere is refused.
drives_before=$(od -An -v -tx1 "$inst/ZPD000")
choose 4
e2e_wait_for "SET DISK DRIVE SPECIFICATIONS"
e2e_wait_for "Enter: next path   Backspace: previous path"
e2e_type "nowhere"
e2e_keys Enter
e2e_wait_for "Path not found"
e2e_wait_for "Data entry error [ NOWHERE ]"
e2e_picture system-options-error-box "The data-entry error box: a data path that names no directory"
e2e_keys Escape
e2e_wait_gone "Path not found"
e2e_keys Enter Enter Enter Enter
e2e_wait_for "Enter: save the paths   Backspace: back to the paths"
e2e_keys Enter
e2e_wait_for "Quit to the shell"
e2e_expect_eq "ZPD000 after a refused path" "$drives_before" "$(od -An -v -tx1 "$inst/ZPD000")"
e2e_keys F1
e2e_expect_exit 0

# ---- A suite started from a data path that leads nowhere can be put right:
# the reset names that path's zp0copyr, which is not there, and the
# suite's own start-up program starts instead.
printf '%-20s' 'gone\' | dd of="$inst/ZPD000" bs=1 conv=notrunc status=none
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0copyr
menu_at=0
e2e_wait_for "Quit to the shell"
e2e_expect_eq "data path of the suite" '"gone\\"' "$(slot dataPath)"
e2e_expect_eq "start-up status" '"INVALID ZPD050"' "$(slot startupStatus)"
choose 4
e2e_wait_for "Drive Spec. for ZP data files           : gone\\"
e2e_type "data"
e2e_keys Enter Enter Enter Enter
e2e_wait_for "Enter to continue"
e2e_keys Enter
e2e_wait_for "Main Menu"
e2e_wait_for "Quit to the shell"
e2e_expect_eq "data path stored" "$(printf '%-20s' 'DATA\')" "$(dd if="$inst/ZPD000" bs=1 count=20 status=none)"
e2e_keys F1
e2e_expect_exit 0

# ---- "Process complete" stays until a key, or until its pause is over.
demo="$tmp/demo"
"$zpctl" init --demo "$demo" >/dev/null 2>&1 || e2e_fail "zpctl init --demo failed"
block="$tmp/block-of-the-demo"
"$zpctl" block new "$block" >/dev/null || e2e_fail "zpctl block new failed"
for ending in key pause; do
    "$zpctl" block set "$block" functionCode=2 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
    e2e_run -d "$demo" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0150"
    e2e_wait_for "Up/Down: move   Enter: choose   [F1]: back to the main menu"
    e2e_keys Down Enter
    e2e_wait_for "Process complete.  Returning to main menu..."
    if [ "$ending" = key ]; then e2e_keys Space; fi
    e2e_wait_for "Quit to the shell"
    e2e_expect_eq "function code handed on ($ending)" 999 "$(slot functionCode)"
    e2e_keys F1
    e2e_expect_exit 0
done

echo "operator feedback: all checks passed"
