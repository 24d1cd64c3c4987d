#!/bin/sh
# make docs: the pictures of docs/screens/ and their gallery page. Every
# end-to-end test that calls e2e_picture runs with E2E_WRITE_PICTURES, so
# that it draws the screens it stops at into docs/screens/ instead of
# comparing them; the pictures no test draws any more are removed, and
# docs/screens/README.md shows them all, a heading per program, each
# program's pictures in the order the tests draw them, the tests in the
# order below (a program's own tests first), then any others by name.
#
#   sh tools/docs.sh BIN_DIR WORK_DIR
#
# Run from the top of the source tree. WORK_DIR receives each test's output
# and its list of pictures.
set -u
if [ $# -ne 2 ]; then
    echo "usage: sh tools/docs.sh BIN_DIR WORK_DIR" >&2
    exit 2
fi
bin=$(cd "$1" && pwd) || exit 1
work=$2
source_dir=$(pwd)
screens=docs/screens

order="store_control auto_reports comm_params system_options polling lookup_array polling_small_tables"
order="$order cross_reference file_reset screens operator_feedback"
drawing=$(grep -l '^[[:space:]]*e2e_picture ' tests/e2e/*_test.sh | sort)
scripts=$(
    for name in $order; do echo "$drawing" | grep -xF "tests/e2e/${name}_test.sh"; done
    echo "$drawing" | while read -r script; do
        case " $order " in *" $(basename "$script" _test.sh) "*) ;; *) echo "$script" ;; esac
    done
)
[ -n "$scripts" ] || { echo "zp: no end-to-end test takes pictures" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work" "$screens" || exit 1
work=$(cd "$work" && pwd) || exit 1

# The tests at the same time, each with its own list of pictures.
echo "zp: drawing the screens of $(echo "$scripts" | wc -l) end-to-end tests into $screens/"
for script in $scripts; do
    name=$(basename "$script" .sh)
    (
        ZP_BIN_DIR=$bin ZP_SOURCE_DIR=$source_dir E2E_WRITE_PICTURES=$work/$name.index \
            bash "$script" >"$work/$name.log" 2>&1 </dev/null
        echo $? >"$work/$name.status"
    ) &
done
wait
failed=""
for script in $scripts; do
    name=$(basename "$script" .sh)
    [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] && continue
    failed="$failed $name"
    echo "zp: $name failed; the last lines of $work/$name.log:" >&2
    tail -n 30 "$work/$name.log" | sed 's/^/    /' >&2
done
[ -z "$failed" ] || { echo "zp: the gallery page is left as it was; failed:$failed" >&2; exit 1; }

index="$work/pictures"
: >"$index"
for script in $scripts; do
    name=$(basename "$script" .sh)
    [ -f "$work/$name.index" ] && cat "$work/$name.index" >>"$index"
done
twice=$(cut -f1 "$index" | sort | uniq -d | tr '\n' ' ')
[ -z "$twice" ] || { echo "zp: pictures drawn more than once: $twice" >&2; exit 1; }

# The pictures no test draws any more.
for picture in "$screens"/*.svg; do
    [ -f "$picture" ] || continue
    name=$(basename "$picture" .svg)
    if ! cut -f1 "$index" | grep -qxF "$name"; then
        rm -f "$picture"
        echo "zp: removed $picture, which no test draws any more"
    fi
done

# The gallery: the programs in the order of the main menu; a picture's name
# begins with its program's.
awk -F '\t' '
BEGIN {
    n = split("main-menu|store-control|system-options|polling|file-reset", prefix, "|")
    heading["main-menu"] = "Main menu (zp0000, the stand-in)"
    heading["store-control"] = "Store control (zp0050)"
    heading["system-options"] = "System options (zp0005)"
    heading["polling"] = "Polling parameters (zp0055)"
    heading["file-reset"] = "File reset (zp0150)"
}
{
    found = 0
    for (i = 1; i <= n; i++)
        if ($1 == prefix[i] || index($1, prefix[i] "-") == 1) { found = i; break }
    if (!found) { print "zp: picture " $1 " names no program" > "/dev/stderr"; bad = 1; next }
    if ($2 ~ /[][]/) { print "zp: the caption of " $1 " holds a bracket" > "/dev/stderr"; bad = 1; next }
    count[found]++
    entry[found, count[found]] = "![" $2 "](" $1 ".svg)\n\n" $2 "\n"
}
END {
    if (bad) exit 1
    print "# The screens of the suite"
    print ""
    print "Every screen the end-to-end tests stop at, as the programs draw it on the 80 x 25 screen. `make docs`"
    print "draws these pictures from the tests; each test fails when a screen it shows no longer matches its"
    print "picture. Do not edit this page or the pictures by hand."
    for (i = 1; i <= n; i++) {
        if (!count[i]) continue
        print ""
        print "## " heading[prefix[i]]
        for (j = 1; j <= count[i]; j++) { print ""; printf "%s", entry[i, j] }
    }
}' "$index" >"$work/README.md" || exit 1
mv "$work/README.md" "$screens/README.md" || exit 1
echo "zp: $(wc -l <"$index" | tr -d ' ') pictures and their gallery $screens/README.md"
