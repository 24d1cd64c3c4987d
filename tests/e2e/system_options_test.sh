#!/bin/bash
# The system options program in a real terminal: printer codes, system setup
# and modem setup on the System Options screen, the files and the common
# block it hands to the main menu; then a drive change that resets the
# system, so that the suite starts afresh and shows the main menu again.
source "$(dirname "$0")/lib.sh"

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
inst="$(e2e_tmp)/installation"
block="$(e2e_tmp)/block"
"$zpctl" init "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
"$zpctl" block new "$block" >/dev/null || e2e_fail "zpctl block new failed"
"$zpctl" block set "$block" functionCode=9 optionLetters=NNNN >/dev/null || e2e_fail "zpctl block set failed"

# The bytes of a file, as decimal numbers separated by single blanks.
bytes() { # FILE SKIP COUNT
    od -An -v -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
# The value of a slot as `zpctl block show` gives it.
slot() {
    "$zpctl" block show "$block" | awk -v name="$1" '$2 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# ---- The System Options screen.
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0005"
e2e_wait_for "Printer Setup"
e2e_wait_for "Exit to main menu"
e2e_picture system-options "System options: the printer codes, the system setup letters and the menu of their editors"
e2e_expect_eq "row 3" "Printer Setup          ┌────ON──────┐ ┌────OFF─────┐" "$(e2e_row 3)"
e2e_expect_eq "row 4" "       Compressed        0    0    0    0    0    0" "$(e2e_row 4)"

# System setup: international dates, projection inventory, G/L type 2.
e2e_keys Enter
e2e_type "IP2"
e2e_wait_for "G/L Interface Type [1]=VRAK/[2]=GP...... 2"
e2e_expect_eq "row 15" "Date format [U].S.A. [I]nternational.... I" "$(e2e_row 15)"

# Printer setup: 27 and 15 for compressed print, then the exit key.
e2e_keys Down Enter
e2e_type "27"
e2e_keys Enter
e2e_type "15"
e2e_keys Enter F1
e2e_wait_for "Compressed       27   15    0"

# Modem setup: the port kept, speed 9600 (a full field is taken at once),
# password "pass", then the exit key in the wait time field.
e2e_keys Down Down Enter
e2e_wait_for "Modem Setup"
e2e_keys Enter
e2e_type "9600"
e2e_type "pass"
e2e_wait_for "Communications Password.......... ■■■■...."
e2e_keys Enter
e2e_wait_for "Communications Password.......... ■■■■■■■■"
e2e_picture system-options-modem-setup "Modem setup: port, speed, password (never shown) and wait time"
if e2e_screen | grep -q "PASS"; then e2e_fail "the password showed on the screen"; fi
e2e_keys F1
e2e_wait_for "Printer Setup"
e2e_wait_for "Exit to main menu"

# Leave for the main menu.
e2e_keys F1
e2e_wait_for "Main Menu"

e2e_expect_eq "ZPD111 codes" "27 15 0 0 0 0" "$(bytes "$inst/ZPD111" 0 6)"
e2e_expect_eq "ZPD111 length" "256" "$(stat -c %s "$inst/ZPD111")"
e2e_expect_eq "ZPD010 length" "256" "$(stat -c %s "$inst/data/ZPD010")"
e2e_expect_eq "ZPD010 bytes 122, 142, 143" "73 80 50" \
    "$(echo "$(bytes "$inst/data/ZPD010" 121 1) $(bytes "$inst/data/ZPD010" 141 2)")"
e2e_expect_eq "ZPD010 byte 1" "32" "$(bytes "$inst/data/ZPD010" 0 1)"
e2e_expect_eq "ZPD010 byte 256" "0" "$(bytes "$inst/data/ZPD010" 255 1)"
e2e_expect_eq "ZPDCOMM.CMD length" "20" "$(stat -c %s "$inst/data/ZPDCOMM.CMD")"
e2e_expect_eq "ZPDCOMM.CMD port" "32" "$(bytes "$inst/data/ZPDCOMM.CMD" 0 1)"
e2e_expect_eq "ZPDCOMM.CMD speed" "9600" "$(dd if="$inst/data/ZPDCOMM.CMD" bs=1 skip=1 count=4 2>/dev/null)"
e2e_expect_eq "ZPDCOMM.CMD password" "PASS    " "$(dd if="$inst/data/ZPDCOMM.CMD" bs=1 skip=5 count=8 2>/dev/null)"
e2e_expect_eq "ZPDCOMM.CMD wait time" "     " "$(dd if="$inst/data/ZPDCOMM.CMD" bs=1 skip=13 count=5 2>/dev/null)"
e2e_expect_eq "ZPDCOMM.CMD bytes 19-20" "0 0" "$(bytes "$inst/data/ZPDCOMM.CMD" 18 2)"
e2e_expect_eq "functionCode handed on" "999" "$(slot functionCode)"
e2e_expect_eq "printerCodes handed on" '"\x1B\x0F\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"' "$(slot printerCodes)"
e2e_expect_eq "optionLetters handed on" '"NNNNI"' "$(slot optionLetters)"
e2e_expect_eq "setupText handed on" '" "' "$(slot setupText)"

# ---- Disk drive specifications: a new spreadsheet path resets the system.
"$zpctl" block set "$block" functionCode=8 >/dev/null || e2e_fail "zpctl block set failed"
before=$(bytes "$inst/ZPD000" 0 60)
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- "$ZP_BIN_DIR/zp0005"
e2e_wait_for "SET DISK DRIVE SPECIFICATIONS"
e2e_wait_for "Drive Spec for spreadsheet files        : sheets\\"
e2e_picture system-options-drive-paths "Disk drive specifications: the paths of the data, the programs and the spreadsheet files"
e2e_keys Enter Enter Enter
e2e_type "calc"
e2e_keys Enter
e2e_wait_for "Enter to continue  : "
e2e_picture system-options-drive-paths-save "Disk drive specifications: the paths typed, saved with Enter; a changed path resets the system"
e2e_keys Enter
# The fresh start shows the main menu of a new run of the suite.
e2e_wait_for "Main Menu"
e2e_expect_eq "ZPD000 paths 1-3 kept" "$before" "$(bytes "$inst/ZPD000" 0 60)"
e2e_expect_eq "ZPD000 spreadsheet path" "$(printf '%-20s' 'CALC\')" "$(dd if="$inst/ZPD000" bs=1 skip=60 count=20 2>/dev/null)"
e2e_expect_eq "ZPD000 length" "128" "$(stat -c %s "$inst/ZPD000")"
# The reset handed over no common block: the old one was not written again
# and still asks for function 8.
e2e_expect_eq "functionCode of the old run" "8" "$(slot functionCode)"
exit 0
