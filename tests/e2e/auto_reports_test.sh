#!/bin/bash
# The auto reports on a demo installation: a store picked from the scrolled
# store list, "R" on its control screen, Friday's queue built from the
# report list (a store report, a summary report, a name typed with a refused
# output); both queue files of the day are then byte for byte what the save
# must write, the other store's queue is untouched, and the store list,
# whose array the report list took, starts from the top again.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
"$zpctl" block set "$block" functionCode=1 >/dev/null || e2e_fail "zpctl block set failed"
[ ! -e "$data/QUEFRI.011" ] || e2e_fail "the demo already has a Friday queue for store 011"
kept="$(e2e_tmp)/kept"
mkdir -p "$kept"
cp "$data/QUEFRI.001" "$data/rptdir" "$kept/"

e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0050
e2e_wait_for "Browse functions"
e2e_keys PgDn
e2e_wait_for "011 ■ Market Square"
case "$(e2e_row 12)" in
    *"011 ■ Market Square"*) ;;
    *) e2e_fail "store 011 is not under the highlight after PgDn" ;;
esac
e2e_keys Enter
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"

# --- The day selection, and Friday: store 011 has no queue yet; the
# summary queue every store shares holds the demo's CURSUMM.
e2e_type "R"
e2e_wait_for "Press [F1] to exit report update"
e2e_wait_for "Enter selection :"
e2e_wait_for "[8] End of Period"
e2e_picture store-control-auto-reports-days "Auto reports: the day to edit"
e2e_type "1"
e2e_wait_for " Name      Output D/P"
e2e_wait_for "Friday...═══"
case "$(e2e_row 3)" in
    *" CURSUMM      D "*) ;;
    *) e2e_fail "the summary queue's row is not the table's first" ;;
esac
[ -f "$data/QUEFRI.011" ] || e2e_fail "loading the day did not create QUEFRI.011"
e2e_picture store-control-auto-reports-queue "A day's report queue: the store's reports and the summary reports all stores share"

# Row 1 kept as it is. Row 2: "?" opens the report list at once; its
# third entry (the deleted PAYOLD is not listed) with output p.
e2e_keys Enter Enter
e2e_type "?"
e2e_wait_for "Browse functions"
e2e_wait_for "SYSTEM      ■ SYSBKUP  ■ System backup"
e2e_picture store-control-report-list "The report list, from which a queue's report is picked"
e2e_keys Down Down
case "$(e2e_row 18)" in
    *"PAYROLL     ■ PAYHRS   ■ Payroll hours"*) ;;
    *) e2e_fail "PAYHRS is not under the highlight" ;;
esac
e2e_keys Enter
e2e_wait_gone "Browse functions"
e2e_type "p"
# Row 3: the list again, where it was left; five down is WTDSUMM, a summary.
e2e_type "?"
e2e_wait_for "Browse functions"
e2e_keys Down Down Down Down Down
case "$(e2e_row 18)" in
    *"WTD-SUMM    ■ WTDSUMM  ■ Week to date summary"*) ;;
    *) e2e_fail "WTDSUMM is not under the highlight" ;;
esac
e2e_keys Enter
e2e_wait_gone "Browse functions"
e2e_type "d"
# Row 4: a name typed; "x" is refused, then D.
e2e_type "MYREP"
e2e_keys Enter
e2e_type "x"
e2e_wait_for "Must be [D] for Disk [P] for printer."
e2e_keys Esc
e2e_wait_gone "Must be [D] for Disk"
e2e_type "D"
case "$(e2e_row 6)" in
    *" MYREP        D "*) ;;
    *) e2e_fail "row 4 does not show MYREP to disk" ;;
esac
# F1 ends the editing and saves the day; F1 leaves the day selection.
e2e_keys F1
e2e_wait_for "Enter selection :"
e2e_wait_for "Auto Reports"
e2e_keys F1
e2e_wait_for "[U]pdate      [R]eports      [F1] exit"
e2e_wait_gone "Enter selection :"

# --- The store list after the save of the control screen: from the top.
e2e_keys F1
e2e_wait_for "Browse functions"
e2e_wait_for "Maintain Store Control File"
case "$(e2e_row 12)" in
    *"001 ■ Main Street Grill"*) ;;
    *) e2e_fail "the store list does not start from the top again (row 12: $(e2e_row 12))" ;;
esac
e2e_keys Esc
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0

# --- The files, byte for byte.
expected="$(e2e_tmp)/expected"
mkdir -p "$expected"
printf 'PAYHRS  P 011\r\nMYREP   D 011\r\n' >"$expected/QUEFRI.011"
printf 'CURSUMM D sum\r\nWTDSUMM D sum\r\n' >"$expected/QUEFRI.sum"
cmp "$expected/QUEFRI.011" "$data/QUEFRI.011" || e2e_fail "QUEFRI.011 is not what the save must write"
cmp "$expected/QUEFRI.sum" "$data/QUEFRI.sum" || e2e_fail "QUEFRI.sum is not what the save must write"
cmp -s "$kept/QUEFRI.001" "$data/QUEFRI.001" || e2e_fail "store 001's Friday queue changed"
cmp -s "$kept/rptdir" "$data/rptdir" || e2e_fail "rptdir changed"
exit 0
