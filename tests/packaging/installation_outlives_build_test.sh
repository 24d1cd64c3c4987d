#!/bin/bash
# An installation made by a build directory's zpctl keeps working when that
# build directory is gone (make clean): the suite starts from it with the
# build directory hidden under an empty mount, in a mount namespace of the
# test's own.
lib=$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh
source "$lib"
set -u
build=$(cd "${ZP_BIN_DIR:?}/.." && pwd)
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "skipped: hiding the build directory needs a mount namespace (root)"
    exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zp-outlive.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$ZP_BIN_DIR/zpctl" init --demo "$tmp/inst" >"$tmp/init.log" 2>&1 || { cat "$tmp/init.log"; exit 1; }
cat >"$tmp/start.sh" <<SCRIPT
source "$lib"
command -v e2e_start >/dev/null || exit 1
mount -t tmpfs none "$build" || exit 1
[ -z "\$(ls -A "$build")" ] || { echo "FAIL: the build directory is still in sight"; exit 1; }
e2e_start
e2e_run -d "$tmp/inst" -e ZP_PRINTER=file:$tmp/printed -- ./zp0copyr
e2e_wait_for "Main Menu" 10
e2e_keys Enter
e2e_wait_for "Maintain Store Control File" 10
e2e_keys Esc
e2e_wait_for "Main Menu" 10
e2e_keys F1
e2e_expect_exit 0
SCRIPT
unshare --mount bash "$tmp/start.sh" || exit 1
echo "ok: the installation works with its build directory gone"
