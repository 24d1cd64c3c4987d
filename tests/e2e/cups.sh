# A CUPS server of the test's own, for end-to-end tests that print: started
# in a directory of its own with its own configuration, listening only on a
# socket there, and stopped when the test ends. Its one queue, raw, sends
# each job to a file through a small backend, so the test reads exactly the
# bytes that reached the printer.
#
#   source "$(dirname "$0")/lib.sh"
#   source "$(dirname "$0")/cups.sh"
#   e2e_start
#   cups_start zptest "$out"        # the queue zptest appends its jobs to $out
#   ... CUPS_SERVER is exported; lp, cupsenable and the others talk to this server
#
# A machine without the CUPS server makes the test fail with the packages
# to install (make test installs them as root).

CUPS_DIR=""
CUPS_PID=""

cups_stop() {
    if [ -n "$CUPS_PID" ]; then
        kill "$CUPS_PID" 2>/dev/null
        local i
        for i in $(seq 1 50); do kill -0 "$CUPS_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$CUPS_PID" 2>/dev/null
        wait "$CUPS_PID" 2>/dev/null
        CUPS_PID=""
    fi
    if [ -n "$CUPS_DIR" ]; then rm -rf "$CUPS_DIR"; CUPS_DIR=""; fi
}

cups_start() { # QUEUE OUTPUT
    local queue=$1 output=$2 cupsd=/usr/sbin/cupsd
    local filters=/usr/lib/cups/filter
    if [ ! -x "$cupsd" ] || ! command -v lpadmin >/dev/null 2>&1 || [ ! -x "$filters/gziptoany" ]; then
        echo "FAIL: the CUPS server is not installed: apt-get install cups-daemon cups-client cups-core-drivers" >&2
        exit 1
    fi
    CUPS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zp-cups.XXXXXX") || { echo "cups: no temporary directory" >&2; exit 1; }
    # The server's own user reads its spool and configuration.
    chmod 755 "$CUPS_DIR"
    trap 'cups_stop; _e2e_cleanup' EXIT
    mkdir -p "$CUPS_DIR/conf/ppd" "$CUPS_DIR/cache" "$CUPS_DIR/state" "$CUPS_DIR/spool/tmp" "$CUPS_DIR/log" \
        "$CUPS_DIR/bin/backend"
    local part
    for part in daemon filter notifier cgi-bin monitor driver; do
        [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$CUPS_DIR/bin/$part"
    done
    # The device: a file that each job is appended to. A backend readable
    # only by its owner runs as root, so it can write anywhere.
    cat >"$CUPS_DIR/bin/backend/zpfile" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct zpfile "Unknown" "A file as the printer"'; exit 0; fi
if [ $# -ge 6 ]; then cat "$6" >>"${DEVICE_URI#zpfile:}"; else cat >>"${DEVICE_URI#zpfile:}"; fi
BACKEND
    chmod 700 "$CUPS_DIR/bin/backend/zpfile"
    local user=lp group=lp
    if [ "$(id -u)" -ne 0 ]; then user=$(id -un); group=$(id -gn); fi
    cat >"$CUPS_DIR/conf/cupsd.conf" <<CONF
Listen $CUPS_DIR/cups.sock
LogLevel warn
WebInterface No
Browsing No
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$CUPS_DIR/conf/cups-files.conf" <<CONF
ServerRoot $CUPS_DIR/conf
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
RequestRoot $CUPS_DIR/spool
TempDir $CUPS_DIR/spool/tmp
ServerBin $CUPS_DIR/bin
DataDir /usr/share/cups
AccessLog $CUPS_DIR/log/access_log
ErrorLog $CUPS_DIR/log/error_log
PageLog $CUPS_DIR/log/page_log
SystemGroup root
User $user
Group $group
CONF
    "$cupsd" -f -c "$CUPS_DIR/conf/cupsd.conf" -s "$CUPS_DIR/conf/cups-files.conf" \
        >"$CUPS_DIR/log/cupsd.out" 2>&1 &
    CUPS_PID=$!
    export CUPS_SERVER="$CUPS_DIR/cups.sock"
    local i
    running() { LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
    for i in $(seq 1 100); do
        running && break
        kill -0 "$CUPS_PID" 2>/dev/null || break
        sleep 0.1
    done
    if ! running; then
        echo "FAIL: the CUPS server did not start:" >&2
        cat "$CUPS_DIR/log/cupsd.out" "$CUPS_DIR/log/error_log" >&2 2>/dev/null
        exit 1
    fi
    # (lpadmin warns that raw queues are deprecated.)
    lpadmin -p "$queue" -E -v "zpfile:$output" -m raw 2>"$CUPS_DIR/log/lpadmin.out" ||
        { echo "FAIL: lpadmin could not make the queue $queue:" >&2; cat "$CUPS_DIR/log/lpadmin.out" >&2; exit 1; }
}

# Waits until the queue has no job left to print.
cups_wait_idle() { # QUEUE [SECS]
    local queue=$1 secs=${2:-$E2E_TIMEOUT} i
    for ((i = 0; i < secs * 10; i++)); do
        [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    e2e_fail "the queue $queue still holds jobs after ${secs} s: $(lpstat -o "$queue" 2>&1)"
}
