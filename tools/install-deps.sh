#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are
# missing. With LOG, apt-get's output goes there and only a line saying what
# is installed is shown (tools/quietly.sh).
#
#   sh tools/install-deps.sh [LOG]
set -u
here=$(dirname "$0")
# zpctl reads JSON with nlohmann-json3-dev. clang-14 builds the fuzz targets; libclang-rt-14-dev holds libFuzzer and
# clang's sanitizer runtimes. The printing tests start a CUPS server of their
# own (cups-daemon), print with lp (cups-client), and its raw queue needs the
# pass-through filter of cups-core-drivers. The manual pages are written in
# scdoc and checked with groff and man; make deb needs dpkg-dev
# (dpkg-shlibdeps), its test lintian and systemd-analyze (systemd).
packages="cmake g++ make pkg-config libncurses-dev libgtest-dev nlohmann-json3-dev tmux faketime clang-14 libclang-rt-14-dev cups-daemon cups-client cups-core-drivers scdoc groff-base man-db dpkg-dev lintian systemd"
echo "zp: checking packages"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "zp: missing Debian packages:$missing" >&2
    echo "zp: install them with: sudo apt-get install$missing" >&2
    exit 1
fi
# Two builds started at once wait for each other's install instead of failing
# on apt's lock.
install="flock /var/lib/apt/zp-install-deps.lock sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$missing'"
if [ $# -ge 1 ]; then
    exec sh "$here/quietly.sh" "$1" "installing Debian packages:$missing" sh -c "$install"
fi
echo "zp: installing Debian packages:$missing"
sh -c "$install"
