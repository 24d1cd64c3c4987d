#!/bin/bash
# A CUPS queue that makes PDF files for other programs, with the backend
# that the README describes (platform/printing/pdf/cups_backend.sh), on a
# print server of the test's own: a job of raw line printer bytes and the
# suite's availability report sent to that queue each become a PDF file in
# the queue's directory, laid out as zppdf lays them out.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/cups.sh"

e2e_start
e2e_demo
tmp="$(e2e_tmp)"
command -v pdftotext >/dev/null || e2e_fail "pdftotext is not installed: apt-get install poppler-utils"
cups_start zpraw "$tmp/device.prn"

# The backend as the README installs it, pointed at this build's zppdf.
sed "s|^zppdf=.*|zppdf='$ZP_BIN_DIR/zppdf'|" "$ZP_SOURCE_DIR/platform/printing/pdf/cups_backend.sh" \
    >"$CUPS_DIR/bin/backend/zppdf"
chmod 700 "$CUPS_DIR/bin/backend/zppdf"
mkdir -m 755 "$tmp/reports"
lpadmin -p reports -E -v "zppdf:$tmp/reports" -m raw 2>/dev/null || e2e_fail "lpadmin could not make the queue reports"

# Another program's job: compressed print, a box of code page 437, two pages.
printf '\x0fTOTALS \xc9\xcd\xbb\r\n\f\x12PAGE TWO\r\n\f' | lp -d reports -o raw -s || e2e_fail "lp refused the job"
cups_wait_idle reports
first=$(ls "$tmp/reports")
[ "$(echo "$first" | wc -l)" -eq 1 ] || e2e_fail "the queue made these files: $first"
e2e_expect_eq "pages" 2 "$(pdfinfo "$tmp/reports/$first" | sed -n 's/^Pages: *//p')"
e2e_expect_eq "text" "TOTALS ╔═╗
PAGE TWO" "$(pdftotext -layout "$tmp/reports/$first" - | tr -d '\f' | sed 's/ *$//' | grep -v '^$')"
# Compressed print on the first page: 132 columns on the line.
x=$(pdftotext -bbox "$tmp/reports/$first" - | grep -m1 '>╔═╗<' | sed 's/.*xMin="\([0-9.]*\)".*/\1/')
awk -v x="$x" 'BEGIN { d = x - (18 + 7 * 576 / 132); exit !(d < 0.01 && d > -0.01) }' ||
    e2e_fail "the box stands at $x, not at column 8 of compressed print"

# The suite's report through the same queue.
"$zpctl" block set "$block" functionCode=2 storeNumber=002 'printerCodes=\x1b\x0f\x00\x12\x00\x00' >/dev/null ||
    e2e_fail "zpctl block set failed"
e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e ZP_PRINTER=reports -e "CUPS_SERVER=$CUPS_SERVER" \
    -- "$ZP_BIN_DIR/zp0005"
e2e_wait_for "Report sent to reports: 2 page(s)"
e2e_keys Space
e2e_wait_for "Main Menu"
cups_wait_idle reports
second=$(ls "$tmp/reports" | grep -vxF "$first")
[ -n "$second" ] || e2e_fail "the report made no file"
e2e_expect_eq "the report's pages" 2 "$(pdfinfo "$tmp/reports/$second" | sed -n 's/^Pages: *//p')"
e2e_expect_eq "employee lines" 45 "$(pdftotext -layout "$tmp/reports/$second" - | grep -cE '^ *[0-9]+ +[A-Z]+, ')"
[ -z "$(ls -A "$tmp/reports" | grep '^\.')" ] || e2e_fail "a temporary file was left: $(ls -A "$tmp/reports")"
echo "printer_pdf_queue: all checks passed"
exit 0
