#!/bin/bash
# Printing to PDF (ZP_PRINTER=pdf:PATH): the availability reports of the
# demo's stores 001 and 002 as PDF files read back with poppler's tools.
# Each line holds the words of the report's own text (the bytes the same
# report appends to a file with file:PATH), every glyph stands on the one
# pitch of compressed print (132 columns on the 8-inch line), and there is
# one page per form feed. Without the compressed print codes the pitch is
# that of 80 columns. "%d" numbers the files; none is ever overwritten, nor
# written through a link. The renderer zppdf, run by itself, shows code
# page 437 as its glyphs and fits 132 and 80 columns on a line.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
tmp="$(e2e_tmp)"
for tool in pdftotext pdfinfo; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed: apt-get install poppler-utils"
done
compressed_pitch=$(awk 'BEGIN { printf "%.6f", 576 / 132 }')
normal_pitch=7.2

start_report() { # STORE ZP_PRINTER PRINTER_CODES
    "$zpctl" block set "$block" functionCode=2 "storeNumber=$1" "printerCodes=$3" >/dev/null ||
        e2e_fail "zpctl block set failed"
    e2e_run -d "$inst" -e ZP_COMMON="$block" -e ZP_SPEAKER=silent -e "ZP_PRINTER=$2" -- "$ZP_BIN_DIR/zp0005"
}
report() { # STORE ZP_PRINTER PRINTER_CODES
    start_report "$@"
    e2e_wait_for "Report sent to "
    e2e_keys Space
    e2e_wait_for "Main Menu"
}

# The non-blank lines of a text, pages apart, each line's words one blank apart.
words_by_line() {
    tr -d '\r\000\033\017\022' | tr '\f' '\n' | sed 's/^ *//; s/ *$//; s/  */ /g' | grep -v '^$'
}

# Every word of a PDF at a whole column of PITCH from the margin and as wide
# as its characters; prints the largest right edge.
check_pitch() { # PDF PITCH
    pdftotext -bbox "$1" - | awk -v pitch="$2" -v what="$1" '
        /<word / {
            match($0, /xMin="[0-9.]+"/); xmin = substr($0, RSTART + 6, RLENGTH - 7) + 0
            match($0, /xMax="[0-9.]+"/); xmax = substr($0, RSTART + 6, RLENGTH - 7) + 0
            text = $0; sub(/.*">/, "", text); sub(/<\/word>.*/, "", text)
            gsub(/&amp;/, "\\&", text); gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text)
            gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text)
            n = length(text)
            column = (xmin - 18) / pitch
            off = column - int(column + 0.5); if (off < 0) off = -off
            width = xmax - xmin - n * pitch; if (width < 0) width = -width
            if (off > 0.01 || width > 0.02 + 0.001 * n) {
                printf "FAIL: %s: the word [%s] at %.3f-%.3f is off the pitch %.4f\n", what, text, xmin, xmax, pitch
                bad = 1
            }
            if (xmax > right) right = xmax
            words++
        }
        END { if (bad || words == 0) exit 1; printf "%.3f\n", right }'
}

codes='\x1b\x0f\x00\x12\x00\x00'
for store in 001 002; do
    text="$tmp/report-$store.prn"
    report "$store" "file:$text" "$codes"
    report "$store" "pdf:$tmp/report-$store.pdf" "$codes"
    pdf="$tmp/report-$store.pdf"
    [ -s "$pdf" ] || e2e_fail "store $store: no PDF was written"
    diff <(words_by_line <"$text") <(pdftotext -layout "$pdf" - | words_by_line) >"$tmp/diff" ||
        e2e_fail "store $store: the PDF's lines hold other words than the report: $(head -20 "$tmp/diff")"
    e2e_expect_eq "store $store: pages" "$(tr -cd '\f' <"$text" | wc -c)" \
        "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"
    e2e_expect_eq "store $store: the paper" "612 x 792 pts (letter)" "$(pdfinfo "$pdf" | sed -n 's/^Page size: *//p')"
    right=$(check_pitch "$pdf" "$compressed_pitch") || e2e_fail "store $store: not on the pitch of 132 columns: $right"
    awk -v r="$right" 'BEGIN { exit !(r <= 594.01) }' || e2e_fail "store $store: a line reaches $right, past the 8-inch line"
done
e2e_expect_eq "store 002's pages" 2 "$(pdfinfo "$tmp/report-002.pdf" | sed -n 's/^Pages: *//p')"

# Without compressed print: 80 columns, and the report's long lines wrap.
report 002 "pdf:$tmp/normal.pdf" '\x00\x00\x00\x00\x00\x00'
check_pitch "$tmp/normal.pdf" "$normal_pitch" >/dev/null || e2e_fail "the report in normal print is not on the pitch of 80 columns"
pdftotext -layout "$tmp/normal.pdf" - | grep -q '^EMP. NO. ' || e2e_fail "no column heading in normal print"

# ---- "%d": a new number each time; a link or a file there is never written to.
printf 'KEEP\n' >"$tmp/kept"
ln -s "$tmp/kept" "$tmp/numbered-1.pdf"
report 001 "pdf:$tmp/numbered-%d.pdf" "$codes"
report 001 "pdf:$tmp/numbered-%d.pdf" "$codes"
e2e_expect_eq "the link's target" "KEEP" "$(cat "$tmp/kept")"
[ -L "$tmp/numbered-1.pdf" ] || e2e_fail "the link was replaced"
for n in 2 3; do pdfinfo "$tmp/numbered-$n.pdf" >/dev/null 2>&1 || e2e_fail "numbered-$n.pdf is not a PDF"; done
[ -z "$(ls -A "$tmp" | grep zppdf)" ] || e2e_fail "a temporary file was left: $(ls -A "$tmp")"
# The message names the file the report went to.
start_report 001 "pdf:$tmp/numbered-%d.pdf" "$codes"
e2e_wait_for "Report sent to $tmp/numbered-4.pdf: 1 page(s)"
e2e_keys Space
e2e_wait_for "Main Menu"

# Without "%d" a file that is there is not replaced: the printer is not ready.
before=$(cksum <"$tmp/report-001.pdf")
start_report 001 "pdf:$tmp/report-001.pdf" "$codes"
e2e_wait_for "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION..."
# (The cause may go on to row 6.)
e2e_expect_eq "the cause" "$tmp/report-001.pdf is there already (%d in the name numbers the files)" \
    "$(e2e_row 5)$(e2e_row 6)"
e2e_keys F1
e2e_wait_for "Main Menu"
e2e_expect_eq "the file that was there" "$before" "$(cksum <"$tmp/report-001.pdf")"

# ---- The renderer by itself: glyphs of code page 437; 132 and 80 columns a line.
printf '\x0fBOX \xc9\xcd\xbb \xb3\xba\xc4 caf\x82 \xe1\xe3\xfe \xf8\r\n' | "$ZP_BIN_DIR/zppdf" >"$tmp/glyphs.pdf" ||
    e2e_fail "zppdf failed"
e2e_expect_eq "code page 437 glyphs" "BOX ╔═╗ │║─ café ßπ■ °" "$(pdftotext -layout "$tmp/glyphs.pdf" - | words_by_line)"
line() { printf "%${2}s" '' | tr ' ' "$1"; }
{ printf '\x0f'; line X 132; printf '\r\n'; line Y 133; printf '\r\n\x12'; line A 80; printf '\r\n'; line B 81; printf '\r\n\f'; } |
    "$ZP_BIN_DIR/zppdf" >"$tmp/columns.pdf" || e2e_fail "zppdf failed"
e2e_expect_eq "columns a line" "$(line X 132)
$(line Y 132)
Y
$(line A 80)
$(line B 80)
B" "$(pdftotext -layout "$tmp/columns.pdf" - | words_by_line)"
e2e_expect_eq "pages of one form feed" 1 "$(pdfinfo "$tmp/columns.pdf" | sed -n 's/^Pages: *//p')"
echo "printer_pdf: all checks passed"; exit 0
