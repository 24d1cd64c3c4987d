#!/bin/bash
# The main menu in a real terminal, on a demo installation: after a
# function it starts again with the bar on the item chosen last (Enter alone
# chooses it again, the arrows move from there); a new run of the suite
# starts on the first item.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo

main_menu() {
    e2e_wait_for "Main Menu"
    e2e_wait_for "Up/Down: move   Enter: choose   [F1]: quit to the shell"
}
# The item under the bar: the menu's line (rows 8-20) in the highlight
# background (red).
bar_item() {
    e2e_screen_colors | sed -n '8,20p' | grep -F $'\e[41m' | sed 's/\x1b\[[0-9;]*m//g; s/ *║ *$//; s/^ *║//'
}

e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0copyr
main_menu
e2e_expect_eq "the bar at the start" "Store control" "$(bar_item)"

# Hourly figures, the sixth item; back to the menu with F1.
e2e_keys Down Down Down Down Down Enter
e2e_wait_for "[U]pdate tables   [F1]Exit  :"
e2e_keys F1
main_menu
e2e_expect_eq "the bar after the hourly figures" "Hourly figures" "$(bar_item)"
e2e_keys Enter
e2e_wait_for "[U]pdate tables   [F1]Exit  :"
e2e_keys F1
main_menu

# One item up from there: the disk drive specifications, left unchanged.
e2e_keys Up Enter
e2e_wait_for "SET DISK DRIVE SPECIFICATIONS"
e2e_keys Enter Enter Enter Enter Enter
main_menu
e2e_expect_eq "the bar after the drive specifications" "Disk drive specifications" "$(bar_item)"
e2e_keys F1
e2e_expect_exit 0

# A new run starts on the first item again.
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0copyr
main_menu
e2e_expect_eq "the bar in a new run" "Store control" "$(bar_item)"
e2e_keys Enter
e2e_wait_for "Maintain Store Control File"
e2e_keys Esc
main_menu
e2e_keys F1
e2e_expect_exit 0

echo "main menu: all checks passed"
