#!/bin/sh
# One step of the make targets, quietly: a line saying what it does, the
# step's own output appended to LOG, and on failure the end of LOG and its
# name, with the step's exit status.
#
#   sh tools/quietly.sh LOG MESSAGE COMMAND [ARGUMENT...]
set -u
if [ $# -lt 3 ]; then
    echo "usage: sh tools/quietly.sh LOG MESSAGE COMMAND [ARGUMENT...]" >&2
    exit 2
fi
log=$1
message=$2
shift 2
mkdir -p "$(dirname "$log")" || exit 1
echo "zp: $message"
printf '\n==> %s\n$ %s\n' "$message" "$*" >>"$log"
"$@" >>"$log" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] && exit 0
echo "zp: that failed (exit status $status); the last lines of $log:" >&2
tail -n 20 "$log" | sed 's/^/    /' >&2
echo "zp: the whole log is $log" >&2
exit "$status"
