#!/bin/bash
# The suite starting up and handing over between programs: zp0copyr builds
# the block and starts the main menu; programs return to the menu with the
# framed "-WAIT-"; functionCode ends as 999; a slot no program knows
# survives every hand-over; quitting restores the terminal and removes the
# private block directory.
source "$(dirname "$0")/lib.sh"

: "${ZP_BIN_DIR:?ZP_BIN_DIR must name the directory of the executables}"
zpctl="$ZP_BIN_DIR/zpctl"

e2e_start
tmp=$(e2e_tmp)
inst="$tmp/inst"
block="$tmp/block"

# An installation: the drive file, a data directory and the programs.
if ! "$zpctl" init "$inst" >/dev/null 2>&1; then
    mkdir -p "$inst/data"
    printf '%-40s%-88s' 'data\' '.\' >"$inst/ZPD000"
    for p in zp0copyr zp0000 zp0005 zp0055 zp0050 zp0150 zp0ed zp0sfcn zp0pw; do
        ln -sf "$ZP_BIN_DIR/$p" "$inst/$p"
    done
fi

slot() {  # slot NAME-OR-OFFSET: the value column of `zpctl block show`
    "$zpctl" block show "$block" | awk -v want="$1" '$1 == want || $2 == want { print substr($0, 25) }'
}

wait_for_slot() {  # wait_for_slot NAME VALUE: the block file reaches the value
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(slot "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.05
    done
    e2e_fail "slot $1 did not become [$2] (it is [$(slot "$1")])"
}

handed_over_row25() {  # row 25 of the screen handed over with the block
    "$zpctl" block screen "$block" | sed -n 25p
}

# --- A fresh start in a private block directory, and the quit that removes it.
mkdir -p "$tmp/private"
e2e_run -d "$inst" -e TMPDIR="$tmp/private" -- ./zp0copyr
e2e_wait_for "Main Menu"
e2e_wait_for "Quit to the shell"
[ "$(ls "$tmp/private" | wc -l)" = 1 ] || e2e_fail "zp0copyr made no private block directory: $(ls "$tmp/private")"
e2e_keys F1
e2e_expect_exit 0
[ -z "$(ls "$tmp/private")" ] || e2e_fail "the private block directory was left behind: $(ls -R "$tmp/private")"

# A run ended by a signal (a lost connection, a kill, an interrupt) takes its directory with it.
for signal in HUP TERM INT; do
    e2e_run -d "$inst" -e TMPDIR="$tmp/private" -- ./zp0copyr
    e2e_wait_for "Quit to the shell"
    [ "$(ls "$tmp/private" | wc -l)" = 1 ] || e2e_fail "no private block directory before SIG$signal"
    kill -"$signal" "$(e2e_pane '#{pane_pid}')"
    e2e_wait_exit >/dev/null || exit 1
    [ -z "$(ls "$tmp/private")" ] || e2e_fail "SIG$signal left the block directory behind: $(ls -R "$tmp/private")"
done

# One that no program could see (SIGKILL) leaves it; the next start tidies it away.
e2e_run -d "$inst" -e TMPDIR="$tmp/private" -- ./zp0copyr
e2e_wait_for "Quit to the shell"
kill -KILL "$(e2e_pane '#{pane_pid}')"
e2e_wait_exit >/dev/null || exit 1
[ "$(ls "$tmp/private" | wc -l)" = 1 ] || e2e_fail "expected the abandoned directory: $(ls "$tmp/private")"
abandoned=$(ls "$tmp/private")
e2e_run -d "$inst" -e TMPDIR="$tmp/private" -- ./zp0copyr
e2e_wait_for "Quit to the shell"
[ -d "$tmp/private/$abandoned" ] && e2e_fail "the abandoned block directory $abandoned is still there"
e2e_keys F1
e2e_expect_exit 0

# --- The block in a file of our own.
e2e_run -d "$inst" -e ZP_COMMON="$block" -- ./zp0copyr
e2e_wait_for "Quit to the shell"
e2e_expect_eq "dataPath" '"data\\"' "$(slot dataPath)"
e2e_expect_eq "exitKey" '"\x00;"' "$(slot exitKey)"
e2e_keys F1
e2e_expect_exit 0
e2e_expect_eq "terminal back from the alternate screen" 0 "$(e2e_pane '#{alternate_on}')"

# --- A slot only other programs use, and store control asked for function 4 (it has none).
"$zpctl" block set "$block" '@200=text:kept \x01 as is' functionCode=4 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -- ./zp0050
e2e_wait_for "Quit to the shell"
e2e_expect_eq "row 25 left by the store control program" "│-WAIT-  │" "$(handed_over_row25)"
e2e_expect_eq "functionCode after store control" 999 "$(slot functionCode)"
e2e_expect_eq "programVersion after store control" '"4.0:001"' "$(slot programVersion)"
e2e_expect_eq "slot 200 after one hand-over" '"kept \x01 as is"' "$(slot 200)"

# --- The menu starts the system options program, which returns to the menu.
e2e_keys Down Down Down Enter
e2e_wait_for "Exit to main menu"
e2e_expect_eq "functionCode handed to the system options program" 9 "$(slot functionCode)"
e2e_keys F1
e2e_wait_for "Quit to the shell"
wait_for_slot programVersion '"5.1:002"'
e2e_expect_eq "row 25 left by the system options program" "│-WAIT-  │" "$(handed_over_row25)"

# --- Every function of the menu is built now: store communications hands
# over to the store control program with function 2, which, no store being
# chosen, says so and returns to the menu. The menu starts on the item
# chosen last, system options: store communications is two items up.
e2e_keys Up Up Enter
e2e_wait_for "There are no valid stores in system"
e2e_expect_eq "functionCode handed to the store control program" 2 "$(slot functionCode)"
e2e_keys Esc
e2e_wait_for "Quit to the shell"
wait_for_slot programVersion '"4.0:001"'
e2e_expect_eq "functionCode after store communications" 999 "$(slot functionCode)"
e2e_expect_eq "row 25 left by store communications" "│-WAIT-  │" "$(handed_over_row25)"
e2e_expect_eq "slot 200 after five hand-overs" '"kept \x01 as is"' "$(slot 200)"

e2e_keys F1
e2e_expect_exit 0
[ -f "$block" ] || e2e_fail "a block of the caller's own must stay"

# --- A program started without a block says why and does not touch the terminal.
out=$(cd "$inst" && env -u ZP_COMMON ./zp0050 2>&1 </dev/null)
status=$?
e2e_expect_eq "exit status without a block" 2 "$status"
case "$out" in *ZP_COMMON*) ;; *) e2e_fail "no word about ZP_COMMON: $out" ;; esac

# --- A program handed a block it cannot read ends the suite with the terminal as it was.
# The system options program is replaced by one that damages the block on its way in.
real_zp0005=$(readlink -f "$inst/zp0005")
rm -f "$inst/zp0005"
printf '#!/bin/sh\nprintf "not a block" >"$ZP_COMMON"\nexec "%s"\n' "$real_zp0005" >"$inst/zp0005"
chmod +x "$inst/zp0005"
e2e_run -d "$inst" -- bash -c \
    "stty -g >'$tmp/modes.before'; ZP_COMMON='$block' ./zp0copyr; echo \"suite ended: \$?\"; stty -g >'$tmp/modes.after'; exec sleep 600"
e2e_wait_for "Quit to the shell"
e2e_keys Down Down Down Enter
e2e_wait_for "suite ended: 2"
e2e_wait_for "is not a common block file"
for _ in $(seq 50); do [ -s "$tmp/modes.after" ] && break; sleep 0.05; done
e2e_expect_eq "terminal modes after a refused block" "$(cat "$tmp/modes.before")" "$(cat "$tmp/modes.after")"
e2e_expect_eq "alternate screen after a refused block" 0 "$(e2e_pane '#{alternate_on}')"

echo "handover test passed"
