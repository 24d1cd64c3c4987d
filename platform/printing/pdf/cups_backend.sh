#!/bin/sh
# A CUPS backend that makes each job of a queue a PDF file with zppdf, as
# ZP_PRINTER=pdf:PATH does for the suite: for other programs that print raw
# line printer bytes (text, CR LF, form feeds, the compressed print codes SI
# and DC2). Install it as /usr/lib/cups/backend/zppdf and make a queue whose
# device is the directory the files go to:
#
#   install -m 700 cups_backend.sh /usr/lib/cups/backend/zppdf
#   install -d -m 755 /srv/reports
#   lpadmin -p reports -E -v zppdf:/srv/reports -m raw
#
# Each job becomes job-ID.pdf in that directory; a file of that name is
# never replaced. Mode 700 runs the backend as root; 755 runs it as CUPS's
# own user, which must then be able to write to the directory.

# Where zppdf lies: beside the suite's programs.
zppdf=/usr/lib/zp/zppdf

if [ $# -eq 0 ]; then
    echo 'direct zppdf "Unknown" "PDF files made by zppdf"'
    exit 0
fi
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
    echo "Usage: zppdf job-id user title copies options [file]" >&2
    exit 1
fi
directory=${DEVICE_URI#zppdf:}
case $directory in
    /*) ;;
    *) echo "ERROR: the device URI names no directory: $DEVICE_URI" >&2; exit 1 ;;
esac
target="$directory/job-$1.pdf"
temporary=$(mktemp "$directory/.job-$1.XXXXXX") || { echo "ERROR: cannot write to $directory" >&2; exit 1; }
if [ $# -eq 6 ]; then
    "$zppdf" <"$6" >"$temporary"
else
    "$zppdf" >"$temporary"
fi || { rm -f "$temporary"; echo "ERROR: zppdf could not make the PDF" >&2; exit 1; }
chmod 644 "$temporary"
# A new name only: ln never replaces a file.
if ! ln "$temporary" "$target"; then
    rm -f "$temporary"
    echo "ERROR: $target is there already" >&2
    exit 1
fi
rm -f "$temporary"
exit 0
