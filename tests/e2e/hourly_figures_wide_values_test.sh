#!/bin/bash
# The hourly figures table of store 001: hour ".5" is hour 24 (below 1
# before any rounding); figures too wide for their templates are stored
# whole and shown in the templates' overflow form between the bars; only a
# value a single cannot hold is refused. The record of hour 24 is then
# compared with the demo's and those figures put in by `zpctl load`.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
data="$inst/data"
mkdir -p "$(e2e_tmp)/expected"
cp "$data/ZPDHOUR.001" "$(e2e_tmp)/expected/"
"$zpctl" block set "$block" functionCode=7 storeNumber=001 >/dev/null || e2e_fail "zpctl block set failed"

e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -- ./zp0005
e2e_wait_for "[U]pdate tables   [F1]Exit  :"
e2e_type "U"
e2e_wait_for "Enter hour to change  :"
e2e_type ".5"
e2e_wait_for "Enter: next figure"
# Hour 24 is on row 16, right half: its sales field is the one being read.
case "$(e2e_pane '#{cursor_x},#{cursor_y}')" in
    44,15) ;;
    *) e2e_fail "hour .5 did not lead to the sales of hour 24 (cursor at $(e2e_pane '#{cursor_x},#{cursor_y}'))" ;;
esac
e2e_type "2E38"
e2e_keys Enter
e2e_wait_for "A figure is at most 1.701412E+38"
e2e_keys Esc
e2e_wait_gone "A figure is at most"
e2e_type "10000"
e2e_keys Enter
e2e_type "1E4"
e2e_keys Enter
e2e_type "99999"
e2e_keys Enter
e2e_type "10000"
e2e_keys Enter
e2e_wait_for "│24│ %10000│%1E+4│%99999.0│%10000.0   │"
row=$(e2e_row 16)
e2e_expect_eq "hour 24's half row" "│24│ %10000│%1E+4│%99999.0│%10000.0   │" "${row:40:39}"
e2e_keys F1
e2e_wait_for "Main Menu"

"$zpctl" load "$(e2e_tmp)/expected/ZPDHOUR.001" \
    <<<'{"record":24,"sales":10000,"transactions":10000,"labourDollars":99999,"labourHours":10000}' >/dev/null ||
    e2e_fail "zpctl load of the expected table failed"
cmp "$(e2e_tmp)/expected/ZPDHOUR.001" "$data/ZPDHOUR.001" || e2e_fail "the table does not hold hour 24's wide figures"

echo "PASS"
