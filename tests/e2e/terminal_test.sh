#!/bin/bash
# The terminal backend in tmux: box characters and colours as Unicode and
# ANSI, keys decoded to PC keys (also with the keypad in application mode),
# a hand-over that sends no clear, and the terminal as it was after the
# program quits, fails, or loses its terminal (SIGHUP).

source "$(dirname "$0")/lib.sh"

probe="${ZP_BIN_DIR:?ZP_BIN_DIR must name the bin directory of the build}/zpscreentest"
[ -x "$probe" ] || { echo "no $probe: build the zpscreentest target" >&2; exit 1; }

e2e_start
tmp=$(e2e_tmp)

# The process the pane's shell is running.
child_of_pane() {
    local shell pid
    shell=$(e2e_pane '#{pane_pid}')
    for status in /proc/[0-9]*/status; do
        if grep -qx "PPid:[[:space:]]*$shell" "$status" 2>/dev/null; then
            pid=${status#/proc/}
            echo "${pid%/status}"
            return 0
        fi
    done
    e2e_fail "no program runs in the pane"
}

expect_last_key() {
    e2e_wait_for "Last key: $1" 3
}

# The probe is run by a shell that notes the terminal's modes before and after.
run_probe() {
    local name=$1
    e2e_run -d "$tmp" -e ZP_SPEAKER=silent -- bash -c \
        "stty -g > $name.before; '$probe'; echo \"probe ended: \$?\"; stty -g > $name.after; exec sleep 600"
    e2e_wait_for "ZP SCREEN PROBE"
}

expect_terminal_restored() {
    local name=$1
    e2e_wait_for "probe ended"
    for _ in $(seq 50); do [ -s "$tmp/$name.after" ] && break; sleep 0.05; done
    e2e_expect_eq "terminal modes after the probe ($name)" "$(cat "$tmp/$name.before")" "$(cat "$tmp/$name.after")"
    e2e_expect_eq "alternate screen after the probe ($name)" 0 "$(e2e_pane '#{alternate_on}')"
}

# --- picture and keys ---
run_probe keys
e2e_expect_eq "alternate screen while the probe runs" 1 "$(e2e_pane '#{alternate_on}')"
e2e_wait_for "╔═════"
e2e_wait_for "║ Box: ┌─┐│└┘ ■ ◄ ↑↓ é░▒▓"
colors=$(e2e_screen_colors)
grep -q $'\e\\[5mBLINKING' <<<"$colors" || e2e_fail "BLINKING is not sent blinking"
# Bright white set last, then at most background changes: a blank shows
# only its background, so it may be sent in any foreground.
bright_on_blue=$'\e\\[97m[^\e]*(\e\\[4[0-7]m[^\e]*)*\e\\[44m'
sed -n 8p <<<"$colors" | grep -qE "$bright_on_blue 1 " || e2e_fail "bright white on blue is not sent as such"

e2e_keys F1;     expect_last_key "F1"
e2e_keys F2;     expect_last_key "F2"
e2e_keys Up;     expect_last_key "Up"
e2e_keys PgDn;   expect_last_key "PgDn"
e2e_keys Home;   expect_last_key "Home"
e2e_keys End;    expect_last_key "End"
e2e_keys Escape; expect_last_key "Esc"
e2e_keys Tab;    expect_last_key "Tab"
e2e_keys KP8;    expect_last_key 'char 56 "8"'
e2e_keys KP2;    expect_last_key 'char 50 "2"'
e2e_keys BSpace; expect_last_key "Backspace"
e2e_type "é";    expect_last_key "char 130"

# The menu bar (bright white on blue) moves down with Down.
e2e_keys Down;   expect_last_key "Down"
e2e_screen_colors | sed -n 7p | grep -qE "$bright_on_blue System options" ||
    e2e_fail "the menu bar did not move to the second line"

# With the keypad in application mode its digits still arrive as digits.
e2e_keys F7;     expect_last_key "F7"
e2e_keys KP8;    expect_last_key 'char 56 "8"'
e2e_keys KP2;    expect_last_key 'char 50 "2"'
e2e_keys KPEnter; expect_last_key "Enter"

e2e_type "hello"
e2e_wait_for "Type here:        8é82hello"

# --- hand-over: the next program takes over the picture; nothing is cleared ---
raw="$tmp/handover.raw"
: >"$raw"
tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_TARGET" -o "cat >> '$raw'"
e2e_keys F9
e2e_wait_for "Generation 2"
sleep 0.2
tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_TARGET"
grep -q $'\e\\[H\e\\[J\|\e\\[2J' "$raw" && e2e_fail "the hand-over cleared the screen: $(od -c "$raw" | head)"
grep -q $'\e\\[?1049h' "$raw" && e2e_fail "the hand-over entered the alternate screen again"
e2e_wait_for "Type here:        8é82hello"
bytes=$(stat -c %s "$raw")
[ "$bytes" -lt 100 ] || e2e_fail "the hand-over sent $bytes bytes, more than the changed cells"
e2e_keys F1;     expect_last_key "F1"
e2e_keys F10
expect_terminal_restored keys

# --- an uncaught exception ---
run_probe failure
e2e_keys F8
expect_terminal_restored failure

# --- the connection is lost: SIGHUP, also after a hand-over ---
run_probe hangup
e2e_keys F9
e2e_wait_for "Generation 2"
kill -HUP "$(child_of_pane)"
expect_terminal_restored hangup
e2e_wait_for "probe ended: 129"

echo "terminal end-to-end test passed"
