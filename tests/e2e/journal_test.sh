#!/bin/bash
# The change journal in a real terminal: one line for each field a save
# changes, with the operator the gateway (or sudo, or the login) names;
# nothing for a save that changes nothing; a password never in the clear.
# Then one save of each program, zpctl load and copy-store, each with its
# lines; and an undo through the journal that gives the file back byte for
# byte, leaving out a field changed since.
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
e2e_keys F1
e2e_expect_exit 0

# expect_lines WHAT FROM LINE...: the journal's lines from line FROM on are
# exactly the LINEs, each from its "program" key.
expect_lines() {
    local what=$1 from=$2
    shift 2
    e2e_expect_eq "$what" "$(printf '%s\n' "$@")" "$(new_lines "$from")"
}

# ---- One save of each other program.
"$zpctl" block set "$block" functionCode=1 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
before=$(lines)
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_OPERATOR=ana -- "$ZP_BIN_DIR/zp0050"
e2e_wait_for "Browse functions"
e2e_keys Enter
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_type "U"
e2e_wait_for "Press [F1] to exit when update complete"
e2e_type "EARLY"; e2e_keys Enter
e2e_keys F1
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_keys F1
e2e_wait_for "Browse functions"
e2e_keys Esc
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0
# The demo's control records are not in order yet: the save's compaction sorts them.
expect_lines "the store control save" $((before + 1)) \
    '"program":"ZP0050","file":"ZPD050","action":"compacted"}' \
    '"program":"ZP0050","file":"ZPDMISC.001","record":1,"field":"label","index":0,"old":"BREAKFAST ","new":"EARLY     "}'

"$zpctl" block set "$block" storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
before=$(lines)
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_OPERATOR=ana -- "$ZP_BIN_DIR/zp0055"
e2e_wait_for "Enter file type number  :"
e2e_type "1"
e2e_wait_for "[T]erminal Cross Reference"
e2e_type "U"
e2e_wait_for "[N] for next page"
e2e_type "3"
e2e_keys Enter
for value in 7 8 9 10 11; do
    e2e_type "$value"
    e2e_keys Enter
done
e2e_keys F1
e2e_wait_for "[F1] Return to main menu"
e2e_keys F1
e2e_wait_for "Main Menu"
e2e_keys F1
e2e_expect_exit 0
new_lines $((before + 1)) | grep -q '^"program":"ZP0055","file":"ZPD055.001","record":1,"field":"' ||
    e2e_fail "no line of the lookup array's save: $(new_lines $((before + 1)))"

"$zpctl" block set "$block" functionCode=2 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"
before=$(lines)
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_OPERATOR=ana -- "$ZP_BIN_DIR/zp0150"
e2e_wait_for "Reset Projection history"
e2e_keys Down Enter
e2e_wait_for "Main Menu" 20
e2e_keys F1
e2e_expect_exit 0
expect_lines "the reset" $((before + 1)) \
    '"program":"ZP0150","file":"ZPDAYSTK.001","action":"projection history reset"}'

# ---- zpctl load and copy-store.
before=$(lines)
echo '{"record":1,"waitTime":"00:20"}' | ZP_OPERATOR=ben "$zpctl" load "$inst/data/ZPDPCT" >/dev/null ||
    e2e_fail "zpctl load failed"
expect_lines "zpctl load" $((before + 1)) \
    '"program":"zpctl","file":"ZPDPCT","record":1,"field":"waitTime","old":"00:05","new":"00:20"}'
grep -q '"operator":"ben"' <(tail -n 1 "$audit") || e2e_fail "the load is not ben's: $(tail -n 1 "$audit")"
before=$(lines)
ZP_OPERATOR=ben "$zpctl" copy-store -C "$inst" 1 3 hourly >/dev/null || e2e_fail "zpctl copy-store failed"
expect_lines "zpctl copy-store" $((before + 1)) \
    '"program":"zpctl","file":"ZPDHOUR.003","action":"copy-store","from":"ZPDHOUR.001"}'

# ---- An undo through the journal: ana's two changes of the system setup
# put back, but the one ben changed again since.
cp "$inst/data/ZPD010" "$(e2e_tmp)/zpd010.before"
since=$(date -d '1 second ago' '+%Y-%m-%dT%H:%M:%S')
sleep 1
echo '{"record":1,"inventoryMode":"P"}' | ZP_OPERATOR=ana "$zpctl" load "$inst/data/ZPD010" >/dev/null || e2e_fail "load"
echo '{"record":1,"glInterfaceType":"2"}' | ZP_OPERATOR=ana "$zpctl" load "$inst/data/ZPD010" >/dev/null || e2e_fail "load"
cp "$inst/data/ZPD010" "$(e2e_tmp)/zpd010.ana"
"$zpctl" history -C "$inst" --since "$since" --operator ana --as-load >"$(e2e_tmp)/undo" 2>"$(e2e_tmp)/notes" ||
    e2e_fail "zpctl history --as-load failed: $(cat "$(e2e_tmp)/notes")"
"$zpctl" load "$inst/data/ZPD010" <"$(e2e_tmp)/undo" >/dev/null || e2e_fail "the undo did not load"
cmp -s "$(e2e_tmp)/zpd010.before" "$inst/data/ZPD010" || e2e_fail "the undo did not give ZPD010 back byte for byte"

cp "$(e2e_tmp)/zpd010.ana" "$(e2e_tmp)/ana-again"
since=$(date '+%Y-%m-%dT%H:%M:%S')
sleep 1
echo '{"record":1,"inventoryMode":"P"}' | ZP_OPERATOR=ana "$zpctl" load "$inst/data/ZPD010" >/dev/null || e2e_fail "load"
echo '{"record":1,"glInterfaceType":"2"}' | ZP_OPERATOR=ana "$zpctl" load "$inst/data/ZPD010" >/dev/null || e2e_fail "load"
echo '{"record":1,"glInterfaceType":"3"}' | ZP_OPERATOR=ben "$zpctl" load "$inst/data/ZPD010" >/dev/null || e2e_fail "load"
"$zpctl" history -C "$inst" --since "$since" --operator ana --as-load >"$(e2e_tmp)/undo" 2>"$(e2e_tmp)/notes" ||
    e2e_fail "zpctl history --as-load failed: $(cat "$(e2e_tmp)/notes")"
e2e_expect_eq "the undo of ana's changes" '{"inventoryMode":"O","record":1}' "$(cat "$(e2e_tmp)/undo")"
grep -q 'glInterfaceType: changed again since, by ben' "$(e2e_tmp)/notes" ||
    e2e_fail "no note of the field ben changed since: $(cat "$(e2e_tmp)/notes")"
exit 0
