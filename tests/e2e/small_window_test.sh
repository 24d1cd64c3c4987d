#!/bin/bash
# A window smaller than 80 x 25 never traps the operator: its message names
# the keys that leave, and F1, Esc, Q or Ctrl-C end the suite as its quit
# does (the terminal as it was, the private block directory gone, status 0),
# in the main menu and in a program handed over to. Keys typed while the
# message stands do nothing once the window is big enough again.

source "$(dirname "$0")/lib.sh"

: "${ZP_BIN_DIR:?ZP_BIN_DIR must name the directory of the executables}"
e2e_start
tmp=$(e2e_tmp)
e2e_demo
mkdir -p "$tmp/private"

# The suite, started by a shell that notes the terminal's modes before and after.
start_suite() {  # start_suite NAME COLUMNS ROWS
    e2e_run -d "$inst" -s "$2x$3" -e TMPDIR="$tmp/private" -e ZP_SPEAKER=silent -- bash -c \
        "stty -g > '$tmp/$1.before'; ./zp0copyr; echo \"suite ended: \$?\"; stty -g > '$tmp/$1.after'; exec sleep 600"
    e2e_resize "$2" "$3"  # a later window takes the size of the session's first
}

expect_quit_as_from_the_menu() {  # expect_quit_as_from_the_menu NAME
    e2e_wait_for "suite ended: 0"
    for _ in $(seq 50); do [ -s "$tmp/$1.after" ] && break; sleep 0.05; done
    e2e_expect_eq "terminal modes after the quit ($1)" "$(cat "$tmp/$1.before")" "$(cat "$tmp/$1.after")"
    e2e_expect_eq "alternate screen after the quit ($1)" 0 "$(e2e_pane '#{alternate_on}')"
    [ -z "$(ls "$tmp/private")" ] || e2e_fail "the private block directory was left behind ($1): $(ls -R "$tmp/private")"
}

# --- Started in 80 x 24, the usual default: the message, then F1.
start_suite f1 80 24
e2e_wait_for "This window is"
e2e_wait_for "F1, Esc, Q or Ctrl-C to quit to the shell"
[ "$(ls "$tmp/private" | wc -l)" = 1 ] || e2e_fail "the suite made no private block directory"
e2e_keys F1
expect_quit_as_from_the_menu f1

# --- Each of the other keys, the window made small in a program handed over to.
for key in Escape q Q C-c; do
    start_suite "$key" 80 25
    e2e_wait_for "Quit to the shell"
    e2e_keys Down Down Down Enter   # System options
    e2e_wait_for "Exit to main menu"
    e2e_resize 70 20
    e2e_wait_for "This window is"
    e2e_keys "$key"
    expect_quit_as_from_the_menu "$key"
done

# --- Keys typed blind are dropped: the menu comes back with its bar where
# it was (Enter opens the first item), and then quits from its own F1.
start_suite blind 80 24
e2e_wait_for "This window is"
e2e_keys Down Down Down Enter
sleep 0.3
e2e_resize 80 25
e2e_wait_for "Quit to the shell"
sleep 0.3
e2e_screen | grep -q "SYSTEM OPTIONS" && e2e_fail "a key typed while the window was small chose a menu item"
e2e_keys Enter
e2e_wait_for "Browse functions"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
e2e_keys F1
expect_quit_as_from_the_menu blind

echo "PASS"
