#!/bin/sh
# Runs CTest in BUILD quietly: one line saying what runs, CTest's own output
# appended to LOG, then each failing test by name and CTest's closing
# summary. On failure the end of LOG is shown too, with CTest's exit status.
#
#   sh tools/run-tests.sh LOG BUILD MESSAGE [CTEST-ARGUMENT...]
set -u
if [ $# -lt 3 ]; then
    echo "usage: sh tools/run-tests.sh LOG BUILD MESSAGE [CTEST-ARGUMENT...]" >&2
    exit 2
fi
log=$1
build=$2
message=$3
shift 3
mkdir -p "$(dirname "$log")" || exit 1
echo "zp: $message"
output=$(mktemp "${TMPDIR:-/tmp}/zp-ctest.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
printf '\n==> %s\n$ (cd %s && ctest %s)\n' "$message" "$build" "$*" >>"$log"
(cd "$build" && ctest "$@") >"$output" 2>&1 </dev/null
status=$?
cat "$output" >>"$log"
if [ "$status" -ne 0 ]; then
    # Each failing test's own output, as --output-on-failure gave it: from its
    # result line to the next test's line, at most 60 lines a test.
    echo "zp: the tests failed (exit status $status); what the failing tests printed:"
    awk '/^ *[0-9]+\/[0-9]+ Test +#/ { shown = ($0 ~ /\*\*\*(Failed|Timeout|Exception)|Not Run/) ? 60 : 0 }
         /^ +Start +[0-9]+: / { shown = 0 }
         /tests passed, .* tests failed out of/ { exit }
         shown > 0 { print "    " $0; shown-- }' "$output"
fi
# CTest's closing lines: the summary, the tests that failed or did not run.
sed -n '/tests passed, .* tests failed out of/,$p' "$output" | sed '/^Label Time Summary:/,/^$/d; /^Total Test time/d; /^$/d'
[ "$status" -ne 0 ] && echo "zp: the whole log is $log"
exit "$status"
