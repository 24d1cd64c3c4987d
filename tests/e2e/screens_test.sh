#!/bin/bash
# The screens no other end-to-end test stops at, each compared with its
# picture in docs/screens/: the main menu and its store selection, the
# system setup and printer code editors, the hourly figures, the employee
# availability, the printer screen of the availability report, the lookup
# array of file type 3 and the data blocks of file type 4, all reached from
# the main menu of a demo installation as an operator would; then the error
# screen of a failing program, under a clock stopped at 15 August 1989 10:30.
source "$(dirname "$0")/lib.sh"

# The clock is set with faketime, installed when missing and we may.
if ! command -v faketime >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        # Other tests may be installing at the same time: wait for the lock.
        apt_get() { apt-get -o DPkg::Lock::Timeout=120 "$@" >/dev/null 2>&1; }
        apt_get install -y -qq faketime || { apt_get update -qq && apt_get install -y -qq faketime; }
    fi
    command -v faketime >/dev/null 2>&1 || { echo "screens_test: faketime is not installed" >&2; exit 1; }
fi

e2e_start
zpctl="$ZP_BIN_DIR/zpctl"
tmp="$(e2e_tmp)"
inst="$tmp/installation"
block="$tmp/block"
"$zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init --demo failed"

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
main_menu() {
    e2e_wait_for "Main Menu"
    e2e_wait_for "Up/Down: move   Enter: choose   [F1]: quit to the shell"
}
# Select store, then the store DOWNS lines below the first (the store
# list always starts on its first store).
select_store() { # DOWNS STORE-LINE
    choose 11
    e2e_wait_for "Up/Down: move   Enter: choose the store   [F1]: cancel"
    local keys=() i
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    e2e_keys "${keys[@]}" Enter
    e2e_wait_for "Store: $2"
    main_menu
}

# The printer is a device that is not there: the report finds it not ready
# (at a fixed path, which its screen names).
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ZP_PRINTER=/dev/zp-no-printer" -- ./zp0copyr
main_menu
e2e_wait_for "Store: 001 Main Street Grill"
e2e_picture main-menu "The main menu, with the current store"

choose 11
e2e_wait_for "Up/Down: move   Enter: choose the store   [F1]: cancel"
e2e_wait_for "014 Parkway Drive-In"
e2e_picture main-menu-select-store "Select store: the stores of the store directory"
e2e_keys Enter
main_menu

# ---- System options: the system setup letters and the printer codes being edited.
choose 3
e2e_wait_for "Exit to main menu"
e2e_keys Enter
e2e_wait_for "Enter: next letter   Backspace: previous letter   [F1]: save"
e2e_picture system-options-system-setup "System setup: the date format, the kind of inventory and the G/L interface type"
e2e_keys F1
e2e_wait_for "Up/Down: move   Enter: choose   [F1]: back to the main menu"
e2e_keys Down Enter
e2e_wait_for "Enter: next code   Backspace: previous code, at the first cancels   [F1]: save"
e2e_picture system-options-printer-codes "Printer setup: the codes that turn compressed print on and off"
e2e_keys F1
e2e_wait_for "Up/Down: move   Enter: choose   [F1]: back to the main menu"
e2e_keys F1
main_menu

# ---- The hourly figures of store 001, the hour to change and its figures.
choose 5
e2e_wait_for "[U]pdate tables   [F1]Exit  :"
e2e_wait_for "│24│   0.00│    0│   0.00 │    0.0    │"
e2e_picture system-options-hourly-figures "The hourly figures table of the current store"
e2e_type "U"
e2e_wait_for "Enter hour to change  :"
e2e_picture system-options-hourly-figures-update "Updating the hourly figures: the hour to change"
e2e_type "7"
e2e_keys Enter
e2e_wait_for "Enter: next figure   Backspace: previous figure   [F1]: save and exit"
e2e_picture system-options-hourly-figures-edit "The figures of an hour being changed"
e2e_keys F1
main_menu

# ---- Employee availability: the first employee, the search, then the
# times of the second being edited.
choose 6
e2e_wait_for "U: update   N: next   P: previous   S: search   [F1]: back to the main menu"
e2e_wait_for "Employee : ADAMS, MARIA"
e2e_picture system-options-employee-availability "Employee availability: the hours an employee can work, day by day"
e2e_type "S"
e2e_wait_for "Enter position # :"
e2e_picture system-options-employee-availability-search "Employee availability: the search for an employee by position number"
e2e_type "2"
e2e_keys Enter
e2e_wait_gone "Enter position # :"
e2e_wait_for "Position#:  2"
e2e_type "U"
e2e_wait_for "Enter: next time   Backspace: previous time, at the first saves   [F1]: save"
e2e_picture system-options-employee-availability-update "Updating an employee's times in and out"
e2e_keys F1
e2e_wait_for "U: update   N: next   P: previous   S: search   [F1]: back to the main menu"
e2e_keys F1
main_menu

# ---- The availability report, with no printer to take it.
choose 7
e2e_wait_for "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION..."
e2e_picture system-options-printer-not-ready "The availability report: the printer is not ready"
e2e_keys F1
main_menu

# ---- Store 004, file type 3: the lookup array.
select_store 3 "004 Mall Food Court"
choose 8
e2e_wait_for "Enter file type number  :"
e2e_type "3"
e2e_wait_for "[J]ob code table"
e2e_type "U"
e2e_wait_for "Enter line number to change or F1 to exit :"
e2e_wait_for " 30  255                130       C"
e2e_picture polling-lookup-type3 "File type 3: the lookup array"
e2e_keys F1
e2e_wait_for "[J]ob code table"
e2e_keys F1
main_menu

# ---- Store 003, file type 4: the number of data blocks.
select_store 2 "003 Airport Diner"
choose 8
e2e_wait_for "Enter file type number  :"
e2e_type "4"
e2e_wait_for "Enter new number of blocks to poll or <F1> to exit :"
e2e_wait_for "Number of blocks to poll :   12"
e2e_picture polling-data-blocks "File type 4: the number of data blocks to poll"
e2e_keys F1
main_menu
e2e_keys F1
e2e_expect_exit 0

# ---- A failure of the program itself: the ring-out reset of a store whose
# data directory is a regular file. The error screen shows the clock's date
# and time, here stopped. Clang's AddressSanitizer reads the clock inside
# its allocator unless it never hands memory back; faketime's clock then
# allocates, and the program deadlocks.
printf 'not a directory\n' >"$inst/notadir"
"$zpctl" block new --force "$block" --data-path 'notadir\' --program-path '.\' >/dev/null ||
    e2e_fail "zpctl block new failed"
"$zpctl" block set "$block" functionCode=1 storeNumber=001 'storeTitle=001 Main Street Grill' >/dev/null ||
    e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent \
    -e ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1:detect_leaks=0 \
    -e FAKETIME_DONT_FAKE_MONOTONIC=1 \
    -- faketime -f "1989-08-15 10:30:00" "$ZP_BIN_DIR/zp0150"
e2e_wait_for "Reset RingOut file"
e2e_keys Down Enter
e2e_wait_for "PRESS <ENTER> TO CONTINUE..."
e2e_wait_for "TIME 10:30:00 DATE 08-15-1989"
e2e_picture file-reset-error "A failure of the program itself: the error, where it happened and when; Enter returns to the main menu"
e2e_keys Enter
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0

echo "screens: all checks passed"
