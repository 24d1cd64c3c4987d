#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are
# missing. With LOG, apt-get's output goes there and only a line saying what
# is installed is shown (tools/quietly.sh).
#
#   sh tools/install-deps.sh [LOG]
set -u
here=$(dirname "$0")
# zpctl reads JSON with nlohmann-json3-dev. The change journal hashes with libsodium-dev libarchive-dev. clang-14 builds the fuzz targets; libclang-rt-14-dev holds libFuzzer and
# clang's sanitizer runtimes. The printing tests start a CUPS server of their
# own (cups-daemon), print with lp (cups-client), and its raw queue needs the
# pass-through filter of cups-core-drivers. The PDF renderer draws with cairo (libcairo2-dev) in
# DejaVu Sans Mono (fonts-dejavu-core); its tests read the PDFs with poppler-utils.
# Backups are tar archives made with libarchive-dev. The manual pages are written in scdoc and checked with groff and man; make deb needs dpkg-dev
# (dpkg-shlibdeps), its test lintian and systemd-analyze (systemd).
# The browser gateway zpweb is built on Boost.Beast (libboost-dev) with OpenSSL and libsodium; its page's
# scripts come from npm, and its end-to-end test drives Debian's chromium (openssl makes the test's certificate).
packages="cmake g++ make pkg-config libncurses-dev libgtest-dev nlohmann-json3-dev tmux faketime clang-14 libclang-rt-14-dev cups-daemon cups-client cups-core-drivers libboost-dev libssl-dev libsodium-dev openssl chromium"
packages="$packages libarchive-dev libcairo2-dev fonts-dejavu-core poppler-utils scdoc groff-base man-db dpkg-dev lintian systemd"
# Node.js may come from elsewhere than Debian, with its own npm: only a missing one is installed.
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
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
