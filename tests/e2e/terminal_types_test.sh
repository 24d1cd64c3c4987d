#!/bin/bash
# The suite on the terminals operators have: the main menu shows the same
# cells whatever TERM says, with no padding or parameter text of terminfo on
# the screen; outside a UTF-8 locale only bytes that locale can show are
# sent; and an 80 x 24 window, the usual default, waits to be made larger
# instead of refusing to start.

source "$(dirname "$0")/lib.sh"

zpctl="${ZP_BIN_DIR:?ZP_BIN_DIR must name the bin directory of the build}/zpctl"
e2e_start
tmp=$(e2e_tmp)
inst="$tmp/inst"
"$zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init --demo failed"

# Starts the suite once the recording of its output has begun (a file named
# "go" in the installation lets it go).
start_recorded() {  # start_recorded OUTPUT ENV...
    local output=$1
    shift
    rm -f "$inst/go"
    e2e_run -d "$inst" -- env "$@" bash -c 'while [ ! -e go ]; do sleep 0.02; done; exec ./zp0copyr'
    e2e_record "$output"
    sleep 0.1
    touch "$inst/go"
}

# Waits until `eval CMD` prints EXPECTED (up to 5 s), then checks it once more.
wait_until_eq() {  # wait_until_eq WHAT EXPECTED CMD
    local i
    for ((i = 0; i < 100; i++)); do
        [ "$(eval "$3")" = "$2" ] && return 0
        sleep 0.05
    done
    e2e_expect_eq "$1" "$2" "$(eval "$3")"
}

# Waits until the recording has stopped growing: the program has ended, and
# the recorder may still be writing what it sent.
wait_recorded() {  # wait_recorded FILE
    local size=-1 now stable=0 i
    for ((i = 0; i < 100 && stable < 3; i++)); do
        now=$(stat -c %s "$1" 2>/dev/null || echo 0)
        if [ "$now" = "$size" ] && [ "$now" != 0 ]; then stable=$((stable + 1)); else stable=0; fi
        size=$now
        sleep 0.1
    done
}

quit_suite() {
    e2e_wait_for "Quit to the shell"
    e2e_keys F1
    e2e_expect_exit 0
}

# --- The same main menu on every terminal type.
first=""
for type in vt100 vt102 xterm xterm-256color screen-256color linux tmux-256color; do
    start_recorded "$tmp/$type.out" TERM="$type"
    e2e_wait_for "Main Menu"
    e2e_wait_for "[F1]: quit to the shell"   # the last line the menu paints
    if [ -n "$first" ]; then
        # The picture may still be on its way: give it time to become the first one.
        for ((i = 0; i < 40; i++)); do [ "$(e2e_screen)" = "$first" ] && break; sleep 0.05; done
    fi
    screen=$(e2e_screen)
    case "$screen" in
        *'$<'* | *'%p'* | *'%d'* | *'%i'*)
            e2e_fail "TERM=$type: terminfo text on the screen" ;;
    esac
    grep -q 'Main Menu' <<<"$(e2e_row 1)" || e2e_fail "TERM=$type: the title is not on row 1 (the screen moved)"
    if [ -z "$first" ]; then
        first=$screen
    elif [ "$screen" != "$first" ]; then
        diff <(echo "$first") <(echo "$screen") >&2
        e2e_fail "TERM=$type shows other cells than TERM=vt100"
    fi
    quit_suite
done

# --- The cursor shows only in a field being typed.
e2e_run -d "$inst" -- ./zp0copyr
e2e_wait_for "[F1]: quit to the shell"
wait_until_eq "cursor shown at the main menu" 0 "e2e_pane '#{cursor_flag}'"
e2e_keys Down Down Down Down Enter   # Disk drive specifications
e2e_wait_for "SET DISK DRIVE SPECIFICATIONS"
wait_until_eq "cursor shown in a path field" 1 "e2e_pane '#{cursor_flag}'"
e2e_keys Enter Enter Enter Enter Enter
quit_suite

# --- A locale that is not UTF-8: only ASCII goes out; the boxes come from
# the terminal's line-drawing set.
for type in tmux-256color vt100; do
    start_recorded "$tmp/c-$type.out" TERM="$type" LC_ALL=C LANG=C
    e2e_wait_for "Main Menu"
    quit_suite
    wait_recorded "$tmp/c-$type.out"
    if LC_ALL=C grep -q -P '[\x80-\xFF]' "$tmp/c-$type.out"; then
        e2e_fail "TERM=$type in the C locale: bytes above 127 were sent: $(LC_ALL=C grep -o -a -P '[\x80-\xFF]+' "$tmp/c-$type.out" | head -3 | od -c | head -3)"
    fi
    # The box of the menu in the line-drawing set: shifted out to it (SO, or
    # ESC ( 0), and its corners and lines as the VT100 letters.
    LC_ALL=C grep -q -a -P '(\x0e|\e\(0)[^\x0f\e]*lqqqq' "$tmp/c-$type.out" ||
        e2e_fail "TERM=$type in the C locale: the menu box was not sent in the line-drawing set"
done

# In UTF-8 the boxes are UTF-8.
wait_recorded "$tmp/tmux-256color.out"
grep -q -a '╔════' "$tmp/tmux-256color.out" || e2e_fail "UTF-8: the menu box was not sent as UTF-8"

# --- An 80 x 24 window: the message, then the main menu once it is 80 x 25.
tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
E2E_WINDOWS=0
e2e_run -d "$inst" -s 80x24 -- ./zp0copyr
e2e_wait_for "please make it"
e2e_wait_for "80 x 24"
e2e_resize 80 25
e2e_wait_for "Main Menu"
quit_suite

echo "PASS"
