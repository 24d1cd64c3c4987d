#!/bin/bash
# The change journal in a real terminal: one line for each field a save
# changes, with the operator the gateway (or sudo, or the login) names;
# nothing for a save that changes nothing; a password never in the clear.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
audit="$inst/data/ZPDAUDIT"
lines() { [ -f "$audit" ] && wc -l <"$audit" || echo 0; }
# The journal's lines from line N on, each from its "program" key.
new_lines() { tail -n +"$1" "$audit" | sed 's/.*"program"/"program"/'; }

"$zpctl" block set "$block" functionCode=9 >/dev/null || e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_OPERATOR=ana -- "$ZP_BIN_DIR/zp0005"
e2e_wait_for "Exit to main menu"

# System setup: the date format from U to I, the other letters kept.
before=$(lines)
e2e_keys Enter
e2e_wait_for "Enter: next letter"
e2e_type "I"
e2e_keys Enter Enter
e2e_wait_for "Up/Down: move   Enter: choose"
e2e_wait_for "Date format [U].S.A. [I]nternational.... I"
e2e_expect_eq "lines of one change" "$((before + 1))" "$(lines)"
e2e_expect_eq "the line" '"program":"ZP0005","file":"ZPD010","record":1,"field":"dateFormat","old":"U","new":"I"}' \
    "$(new_lines $((before + 1)))"
line=$(tail -n 1 "$audit")
case $line in
    '{"time":"'????-??-??T??:??:??[+-]??:??'","operator":"ana","host":"'*) ;;
    *) e2e_fail "the line does not say when and who: $line" ;;
esac

# The same save again, nothing changed: no line.
before=$(lines)
e2e_keys Enter
e2e_wait_for "Enter: next letter"
e2e_keys Enter Enter Enter
e2e_wait_for "Up/Down: move   Enter: choose"
e2e_expect_eq "lines of a save that changes nothing" "$before" "$(lines)"

# Modem setup: a new password is journaled, never shown.
before=$(lines)
e2e_keys Down Down Enter
e2e_wait_for "Modem Setup"
e2e_keys Enter Enter
e2e_type "secret"
e2e_keys Enter F1
e2e_wait_for "Up/Down: move   Enter: choose"
grep -qi "secret" "$audit" && e2e_fail "the password is in the journal: $(grep -i secret "$audit")"
new_lines $((before + 1)) | grep -qxF '"program":"ZP0005","file":"ZPDCOMM.CMD","record":1,"field":"communicationsPassword","old":"(changed)","new":"(changed)"}' ||
    e2e_fail "no line of the password's change: $(new_lines $((before + 1)))"
e2e_keys F1
e2e_wait_for "Main Menu"
mode=$(stat -c %a "$audit")
e2e_expect_eq "mode of the journal" "640" "$mode"
exit 0
