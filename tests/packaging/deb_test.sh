#!/bin/bash
# The Debian package as an administrator meets it: built from this build with
# cpack, checked by lintian, installed with dpkg -i and removed again with
# dpkg -r. From the installed files: zpctl --version, the manual pages, a
# program's --help, a demo installation made by the installed zpctl that
# links the installed programs and starts the suite while the build directory
# is out of sight, zpctl doctor on it, and systemd-analyze verify on the
# gateway's unit.
#
# It needs root, and leaves alone a machine that has a zp package installed
# already. Installing takes the lock tools/install-deps.sh takes, so that
# two test runs on one machine never install at once.
lib=$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh
source "$lib"
set -u
build=$(cd "${ZP_BIN_DIR:?}/.." && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v cpack >/dev/null || skip "no dpkg or cpack"
e2e_start
tmp=$(e2e_tmp)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- the package
cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; e2e_fail "cpack failed"; }
deb=$(ls "$tmp"/deb/zp_*.deb)
echo "package: $(basename "$deb"), $(dpkg-deb -f "$deb" Installed-Size) kB installed"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
echo "recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = "cups-client" ] || fail "the package does not recommend cups-client"
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "the dependencies are not those of the binaries"
has_gateway=no
dpkg-deb -c "$deb" | grep "usr/bin/zpweb$" >/dev/null && has_gateway=yes

if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$tmp/lintian.log" 2>&1
    sed 's/^/lintian: /' "$tmp/lintian.log"
    grep -q "^E: " "$tmp/lintian.log" && fail "lintian reports errors"
else
    fail "lintian is not installed (tools/install-deps.sh installs it)"
fi

# ---- installed
(
    flock 9
    if dpkg-query -W -f='${Status}' zp 2>/dev/null | grep -q "ok installed"; then
        echo "skipped: a zp package is installed on this machine already; it is left as it is"
        exit 77
    fi
    dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; echo "FAIL: dpkg -i"; exit 1; }
    failed=0
    check() { "$@" || { echo "FAIL: $*"; failed=1; }; }

    check test "$(/usr/bin/zpctl --version | cut -d' ' -f1)" = zpctl
    check test -x /usr/lib/zp/zp0005
    /usr/lib/zp/zp0005 --help | grep -q "system options program" || { echo "FAIL: zp0005 --help"; failed=1; }
    for page in "1 zpctl:zpctl - the maintenance tool" "7 zp:zp - the ZP back-office" "8 zpweb:zpweb - the web gateway"; do
        section=${page%% *}; rest=${page#* }; name=${rest%%:*}; words=${rest#*:}
        if [ "$name" = zpweb ] && [ "$has_gateway" = no ]; then continue; fi
        MANWIDTH=80 man -P cat "$section" "$name" 2>"$tmp/man.err" | grep -q "$words" ||
            { echo "FAIL: man $section $name: $(cat "$tmp/man.err")"; failed=1; }
    done

    # An installation of the installed zpctl links the installed programs.
    /usr/bin/zpctl init --demo "$tmp/inst" >"$tmp/init.log" 2>&1 || { cat "$tmp/init.log"; echo "FAIL: zpctl init"; failed=1; }
    check test "$(readlink "$tmp/inst/zp0000")" = /usr/lib/zp/zp0000
    check test "$(readlink "$tmp/inst/data/zp0copyr")" = /usr/lib/zp/zp0copyr
    check test ! -e "$tmp/inst/.zp-programs"
    for link in "$tmp"/inst/zp0* "$tmp"/inst/data/zp0copyr; do
        case $(readlink -f "$link") in "$build"/*) echo "FAIL: $link leads into the build directory"; failed=1 ;; esac
    done

    # The suite starts from it with the build directory out of sight (a
    # mount over it, in a mount namespace of its own).
    cat >"$tmp/start.sh" <<SCRIPT
source "$lib"
command -v e2e_start >/dev/null || exit 1
mount -t tmpfs none "$build" || exit 3
[ -z "\$(ls -A "$build")" ] || exit 3
e2e_start
e2e_run -d "$tmp/inst" -e ZP_PRINTER=file:$tmp/printed -- ./zp0copyr
e2e_wait_for "Main Menu" 10
e2e_keys F1
e2e_expect_exit 0
SCRIPT
    unshare --mount bash "$tmp/start.sh"
    case $? in
        0) echo "ok: the suite of the installed zpctl starts with the build directory out of sight" ;;
        3) echo "note: no mount namespace here: the installation was checked by its links alone" ;;
        *) echo "FAIL: the suite of the installed zpctl did not start"; failed=1 ;;
    esac

    # The health check of the demo and of the system's temporary directory.
    ZP_PRINTER=file:$tmp/printed /usr/bin/zpctl doctor -C "$tmp/inst" >"$tmp/doctor.log" 2>&1 ||
        { echo "FAIL: zpctl doctor on a fresh demo:"; failed=1; }
    sed 's/^/doctor (demo): /' "$tmp/doctor.log"
    /usr/bin/zpctl doctor -C "${TMPDIR:-/tmp}" | sed 's/^/doctor (temporary directory): /'

    # The gateway's unit, with the instance of this installation.
    if command -v systemd-analyze >/dev/null; then
        mkdir -p "$tmp/units"
        instance="zpweb@$(systemd-escape --path "$tmp/inst").service"
        if [ "$has_gateway" = yes ]; then
            ln -s /usr/lib/systemd/system/zpweb@.service "$tmp/units/$instance"
            systemd-analyze verify "$tmp/units/$instance" >"$tmp/verify.log" 2>&1 ||
                { cat "$tmp/verify.log"; echo "FAIL: systemd-analyze verify"; failed=1; }
        else
            # No gateway in this build: the unit of the source, its program a
            # stand-in, without the gateway's manual page.
            sed 's|^ExecStart=/usr/bin/zpweb|ExecStart=/usr/bin/true|' "$ZP_SOURCE_DIR/packaging/zpweb@.service" >"$tmp/units/zpweb@.service"
            ln -s "zpweb@.service" "$tmp/units/$instance"
            systemd-analyze verify --man=no "$tmp/units/$instance" >"$tmp/verify.log" 2>&1 ||
                { cat "$tmp/verify.log"; echo "FAIL: systemd-analyze verify"; failed=1; }
            echo "note: zpweb is not built here: the unit was verified with a stand-in for its program"
        fi
    else
        echo "FAIL: systemd-analyze is not installed (tools/install-deps.sh installs systemd)"
        failed=1
    fi

    # Removed, the installation is left to its owner, and the doctor says
    # what it misses.
    dpkg -r zp >"$tmp/dpkg-r.log" 2>&1 || { cat "$tmp/dpkg-r.log"; echo "FAIL: dpkg -r"; failed=1; }
    check test ! -e /usr/bin/zpctl
    check test ! -e /usr/lib/zp
    check test -f "$tmp/inst/ZPD000"
    ZP_PRINTER=file:$tmp/printed "$ZP_BIN_DIR/zpctl" doctor -C "$tmp/inst" >"$tmp/doctor-r.log" 2>&1 &&
        { echo "FAIL: doctor finds nothing missing once the package is removed"; failed=1; }
    grep -q "^zp0000: the program is missing" "$tmp/doctor-r.log" || { cat "$tmp/doctor-r.log"; echo "FAIL: doctor after dpkg -r"; failed=1; }
    dpkg --purge zp >/dev/null 2>&1
    exit $failed
) 9>/var/lib/apt/zp-install-deps.lock
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || failures=$((failures + 1))
if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "the package installs, works and is removed"
