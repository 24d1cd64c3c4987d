#!/bin/bash
# Backups of an installation that zpctl load keeps rewriting: each archive
# holds, for every file, the bytes of one moment of that file; verify passes;
# a restore is an installation where the suite starts and every file dumps as
# in the archive.
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_demo
tmp=$(e2e_tmp)
states=$tmp/states
mkdir -p "$states" "$tmp/archives"
data=$inst/data
cp "$data/ZPDPCT" "$states/ZPDPCT.0"
cp "$data/ZPD010" "$states/ZPD010.0"

# Loads of two files, one after another; each file's bytes after every load
# are kept as one of its moments.
(
    for i in $(seq 1 40); do
        minutes=$(printf '%02d' $((i % 60)))
        echo "{\"record\":1,\"waitTime\":\"00:$minutes\"}" | "$zpctl" load "$data/ZPDPCT" >/dev/null || exit 1
        cp "$data/ZPDPCT" "$states/ZPDPCT.$i"
        letter=$([ $((i % 2)) = 0 ] && echo U || echo I)
        echo "{\"record\":1,\"dateFormat\":\"$letter\"}" | "$zpctl" load "$data/ZPD010" >/dev/null || exit 1
        cp "$data/ZPD010" "$states/ZPD010.$i"
    done
    touch "$tmp/loads-done"
) &
loads=$!
n=0
while [ ! -e "$tmp/loads-done" ] && kill -0 "$loads" 2>/dev/null; do
    n=$((n + 1))
    "$zpctl" backup -C "$inst" -o "$tmp/archives/$n.tar.gz" >/dev/null 2>"$tmp/backup.err" ||
        e2e_fail "backup $n failed: $(cat "$tmp/backup.err")"
done
wait "$loads" || e2e_fail "a load of the loop failed"
[ "$n" -ge 2 ] || e2e_fail "only $n backups ran while the files were loaded"

# Each file of each archive is one of the file's moments.
for archive in "$tmp"/archives/*.tar.gz; do
    "$zpctl" verify "$archive" >/dev/null 2>"$tmp/verify.err" || e2e_fail "verify $archive: $(cat "$tmp/verify.err")"
    rm -rf "$tmp/unpacked" && mkdir "$tmp/unpacked"
    tar -xzf "$archive" -C "$tmp/unpacked" || e2e_fail "cannot unpack $archive"
    for file in ZPDPCT ZPD010; do
        found=no
        for state in "$states/$file".*; do
            cmp -s "$state" "$tmp/unpacked/data/$file" && { found=yes; break; }
        done
        [ "$found" = yes ] || e2e_fail "$file in $(basename "$archive") is no moment of the file"
    done
done

# The last archive restored: the suite starts, and every file dumps as in the archive.
last=$(ls "$tmp"/archives/*.tar.gz | sort -V | tail -n 1)
"$zpctl" restore "$last" "$tmp/restored" >/dev/null 2>"$tmp/restore.err" || e2e_fail "restore: $(cat "$tmp/restore.err")"
rm -rf "$tmp/unpacked" && mkdir "$tmp/unpacked"
tar -xzf "$last" -C "$tmp/unpacked"
for file in ZPD010 ZPD050 ZPDPCT ZPDMISC.001 ZPDHOUR.001; do
    e2e_expect_eq "dump of $file" "$("$zpctl" dump "$tmp/unpacked/data/$file")" "$("$zpctl" dump "$tmp/restored/data/$file")"
done
"$zpctl" block new "$tmp/block" >/dev/null
e2e_run -d "$tmp/restored" -e ZP_SPEAKER=silent -- ./zp0copyr
e2e_wait_for "Main Menu"
e2e_wait_for "Quit to the shell"
e2e_keys F1
e2e_expect_exit 0
exit 0
