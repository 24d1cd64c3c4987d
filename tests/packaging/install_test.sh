#!/bin/bash
# cmake --install under a prefix of the test's own: zpctl in bin/, the
# programs in lib/zp, the manual pages in share/man; an installation made by
# the installed zpctl links the installed programs, and --refresh-programs
# points one made by the build's zpctl at them.
set -u
build=$(cd "${ZP_BIN_DIR:?}/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zp-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
for file in bin/zpctl lib/zp/zp0copyr lib/zp/zp0000 lib/zp/zp0005 lib/zp/zp0055 lib/zp/zp0050 lib/zp/zp0150 \
            lib/zp/zp0ed lib/zp/zp0sfcn lib/zp/zp0pw share/man/man1/zpctl.1.gz share/man/man7/zp.7.gz \
            share/doc/zp/copyright; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ -e "$prefix/bin/zp0005" ] && fail "a program of the suite is installed in bin/"
MANPATH=$prefix/share/man MANWIDTH=80 man -P cat zpctl 2>/dev/null | grep -q "zpctl - the maintenance tool" ||
    fail "man zpctl does not find the installed page"

"$prefix/bin/zpctl" init --demo "$tmp/inst" >"$tmp/init.log" 2>&1 || { cat "$tmp/init.log"; fail "zpctl init"; }
[ "$(readlink "$tmp/inst/zp0050")" = "$prefix/lib/zp/zp0050" ] || fail "zp0050 links to $(readlink "$tmp/inst/zp0050")"
[ -e "$tmp/inst/.zp-programs" ] && fail "the installed zpctl copied programs"

"$ZP_BIN_DIR/zpctl" init "$tmp/built" >/dev/null 2>&1 || fail "zpctl init of the build"
[ "$(readlink "$tmp/built/zp0050")" = ".zp-programs/zp0050" ] || fail "the build's zpctl does not copy"
"$prefix/bin/zpctl" init --refresh-programs "$tmp/built" >/dev/null 2>&1 || fail "zpctl init --refresh-programs"
[ "$(readlink "$tmp/built/zp0050")" = "$prefix/lib/zp/zp0050" ] || fail "refreshed, zp0050 links to $(readlink "$tmp/built/zp0050")"
[ -e "$tmp/built/.zp-programs" ] && fail "the copies stay after the refresh"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "installed under a prefix, and installations link the installed programs"
