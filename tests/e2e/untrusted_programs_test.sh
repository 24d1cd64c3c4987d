#!/bin/bash
# Programs another user may have put in the suite's place: an installation
# directory every user may write to, where nobody replaces a program with
# one of its own. The suite's start, every hand-over and every start of
# another program refuse it with a message naming why, and never run it:
# a refused program other than the main menu leads back to the main menu,
# a refused main menu to the shell, with the terminal given back.
source "$(dirname "$0")/lib.sh"

e2e_start
bin=${ZP_BIN_DIR:?ZP_BIN_DIR is not set}
if [ "$(id -u)" != 0 ]; then
    echo "skipped: a second user (nobody) needs root"
    exit 0
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tmp=$(e2e_tmp)
chmod 755 "$tmp"
e2e_demo
chmod 777 "$inst"
ran=$tmp/ran
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)

# plant NAME: nobody puts a program of its own in place of NAME; it writes
# the user it runs as to $ran.
plant() {
    "${as_nobody[@]}" sh -c 'rm -f "$1/$2" && printf "#!/bin/sh\nid -u >>%s\n" "$3" >"$1/$2" && chmod 755 "$1/$2"' \
        plant "$inst" "$1" "$ran" || e2e_fail "nobody could not plant $1"
    [ "$(stat -c %u "$inst/$1")" = 65534 ] || e2e_fail "the planted $1 is not nobody's"
}
restore() {
    rm -f "$inst/$1" && ln -s "$bin/$1" "$inst/$1"
}
# The installation's own copies of the programs lie in the directory every
# user may write to, where none is to be trusted: its names lead to the
# build's programs instead, in a directory of their own.
for program in zp0copyr zp0000 zp0005 zp0055 zp0050 zp0150 zp0ed zp0sfcn zp0pw zppdf; do restore "$program"; done
never_ran() {
    [ ! -e "$ran" ] || e2e_fail "the planted program ran as user $(cat "$ran")"
}

# ---- The hand-over to another program: zp0055 hands over to zp0ed for
# file type 5; refused, the operator goes back to the main menu.
plant zp0ed
"$zpctl" block set "$block" storeNumber=001 functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- \
    sh -c 'exec "$0" 2>"$1"' "$bin/zp0055" "$tmp/said"
e2e_wait_for "Enter file type number  :"
e2e_type "5"
e2e_wait_for 'zp0ed" is not started: ./zp0ed belongs to another user'
e2e_wait_for "Press any key to return to the main menu"
e2e_keys Enter
e2e_wait_for "Main Menu"
never_ran
e2e_expect_eq "functionCode handed to the main menu" "999" \
    "$("$zpctl" block show "$block" | awk '$1 == "functionCode" || $2 == "functionCode" { print substr($0, 25) }')"
grep -qF 'zp0ed" is not started: ./zp0ed belongs to another user' "$tmp/said" ||
    e2e_fail "the standard error did not say why: $(cat "$tmp/said")"
e2e_keys F1
e2e_expect_exit 0
restore zp0ed

# ---- The hand-over back to the main menu: refused, the suite ends in the
# shell and the terminal is given back.
plant zp0000
"$zpctl" block set "$block" functionCode=999 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- "$bin/zp0005"
e2e_wait_for 'the program ".\ZP0000" is not started'
e2e_wait_for "Press any key to return to the shell"
e2e_expect_eq "the alternate screen before the key" "1" "$(e2e_pane '#{alternate_on}')"
e2e_keys Enter
e2e_expect_exit 3
e2e_expect_eq "the alternate screen after the key" "0" "$(e2e_pane '#{alternate_on}')"
never_ran

# ---- The suite's start: zp0copyr does not start the planted main menu,
# and takes its private block directory with it.
mkdir -p "$tmp/private"
e2e_run -d "$inst" -e TMPDIR="$tmp/private" -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- \
    sh -c 'exec ./zp0copyr 2>"$0"' "$tmp/said"
e2e_expect_exit 1
grep -qF 'the main menu ".\ZP0000" is not started' "$tmp/said" || e2e_fail "zp0copyr did not say why: $(cat "$tmp/said")"
[ -z "$(ls "$tmp/private")" ] || e2e_fail "the private block directory was left behind: $(ls "$tmp/private")"
never_ran
restore zp0000

# ---- The programs of the installation itself still start.
e2e_run -d "$inst" -e TMPDIR="$tmp/private" -e ZP_SPEAKER=silent -e "ASAN_OPTIONS=$ASAN_OPTIONS" -- ./zp0copyr
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0
exit 0
