# Helpers for end-to-end tests: they run the real programs in a private tmux
# server, in a window of exactly 80 x 25, type keys at them and read the screen.
#
#   #!/bin/bash
#   source "$(dirname "$0")/lib.sh"
#   e2e_start                                   # private tmux server; killed when the script ends
#   e2e_run -d "$dir" -e ZP_COMMON=block -- "$ZP_BIN_DIR/zp0005"
#   e2e_wait_for "SYSTEM OPTIONS"              # fails the test, printing the screen, on time-out
#   e2e_keys F1 Down Down Enter                 # keys by name
#   e2e_type "12.50"                            # text, character by character
#   e2e_wait_exit                               # prints the exit status of the command
#
# Functions
#   e2e_start                 Starts the tmux server on a private socket (-L, a name of its
#                             own) and arranges for it, and e2e_tmp's directory, to be removed
#                             when the script exits. Call once, first.
#   e2e_run [-d DIR] [-e NAME=VALUE]... [-s COLUMNSxROWS] [--] COMMAND [ARG]...
#                             Runs COMMAND in a new 80 x 25 window (the first call makes the
#                             session; -s gives it another size) in DIR (default: the current
#                             directory) with the extra environment given. The window stays after the command ends, so
#                             its last screen and exit status can be read. Later calls to the
#                             functions below talk to this window.
#   e2e_keys KEY...           Sends keys by tmux name, one at a time: F1..F12 Up Down Left Right
#                             Home End PPage NPage Enter Escape BSpace Tab KP0..KP9 KPEnter Space,
#                             and C-x for control keys. Aliases: Esc, PgUp, PgDn, Backspace.
#   e2e_type TEXT             Types TEXT literally, one character at a time.
#   e2e_wait_for TEXT [SECS]  Waits until the screen contains TEXT (fixed string; default 10 s).
#                             On time-out prints what was expected and the screen, and exits 1.
#   e2e_wait_gone TEXT [SECS] Waits until the screen no longer contains TEXT.
#   e2e_screen                The screen as text, 25 lines (trailing blanks cut by tmux).
#   e2e_screen_colors         The screen with the escape sequences of its colours.
#   e2e_row N                 Row N (1-25) of the screen.
#   e2e_resize COLUMNS ROWS   Gives the window another size, as a user dragging it would.
#   e2e_record FILE           From now on appends every byte the program sends to FILE.
#   e2e_pane FORMAT           A tmux format of the window's pane, e.g. '#{alternate_on}',
#                             '#{cursor_x},#{cursor_y}', '#{cursor_flag}', '#{pane_pid}'.
#   e2e_wait_exit [SECS]      Waits until the command has ended and prints its exit status
#                             (128 + n after signal n); exits 1 on time-out, so call it as
#                             status=$(e2e_wait_exit) || exit 1
#   e2e_expect_exit STATUS [SECS]
#                             Waits until the command has ended; fails unless with STATUS.
#   e2e_expect_eq WHAT EXPECTED ACTUAL
#                             Fails with WHAT, both values and the screen when they differ.
#   e2e_fail MESSAGE          Prints MESSAGE and the screen, and exits 1.
#   e2e_tmp                   Prints a private temporary directory (made on first use).
#   e2e_demo                  Makes a demo installation ($inst, by zpctl init --demo) and a new
#                             common block ($block) in e2e_tmp's directory; $zpctl is zpctl.
#
# When the command has ended, tmux writes "Pane is dead (...)" below its last
# picture, which can scroll that picture up by one row: read rows of a last
# screen before the command ends, or search the screen for texts.
#   e2e_picture NAME CAPTION  The window's screen as an SVG picture, compared with
#                             docs/screens/NAME.svg: the test fails when the screen no longer
#                             matches its picture. With E2E_WRITE_PICTURES naming an index
#                             file (make docs), the picture is written instead and NAME and
#                             CAPTION are added to the index. Call it once the screen is still.
#
# Environment: ZP_BIN_DIR and ZP_SOURCE_DIR are set by ctest. E2E_TIMEOUT changes the
# default wait (seconds). Programs run with LC_ALL=C.UTF-8 and TERM=tmux-256color; leak
# reports stay on unless ASAN_OPTIONS says otherwise.

set -u

E2E_SOCKET=""
E2E_TARGET=""
E2E_TMPDIR=""
E2E_WINDOWS=0
: "${E2E_TIMEOUT:=10}"
export LC_ALL=C.UTF-8

_e2e_tmux() {
    tmux -L "$E2E_SOCKET" "$@"
}

_e2e_cleanup() {
    if [ -n "$E2E_SOCKET" ]; then
        tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
    fi
    if [ -n "$E2E_TMPDIR" ] && [ -d "$E2E_TMPDIR" ]; then
        rm -rf "$E2E_TMPDIR"
    fi
}

e2e_tmp() {
    if [ -z "$E2E_TMPDIR" ]; then
        E2E_TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/zp-e2e.XXXXXX") || { echo "e2e: cannot make a temporary directory" >&2; exit 1; }
    fi
    printf '%s\n' "$E2E_TMPDIR"
}

e2e_start() {
    command -v tmux >/dev/null 2>&1 || { echo "e2e: tmux is not installed" >&2; exit 1; }
    E2E_SOCKET="zp-e2e-$$-${RANDOM}${RANDOM}"
    trap _e2e_cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # Make the temporary directory now, in this shell: e2e_tmp called in a
    # command substitution could not remember it.
    e2e_tmp >/dev/null
    cat >"$E2E_TMPDIR/tmux.conf" <<'EOF'
set -g status off
set -g remain-on-exit on
set -g default-terminal tmux-256color
set -g history-limit 100
set -sg escape-time 0
set -g exit-empty off
EOF
}

e2e_run() {
    local dir=$PWD
    local envs=()
    local columns=80 rows=25
    while [ $# -gt 0 ]; do
        case "$1" in
            -d) dir=$2; shift 2 ;;
            -s) columns=${2%x*}; rows=${2#*x}; shift 2 ;;
            -e) envs+=(-e "$2"); shift 2 ;;
            --) shift; break ;;
            *) break ;;
        esac
    done
    [ $# -gt 0 ] || { echo "e2e_run: no command" >&2; exit 1; }
    [ -n "$E2E_SOCKET" ] || { echo "e2e_run: call e2e_start first" >&2; exit 1; }
    E2E_WINDOWS=$((E2E_WINDOWS + 1))
    local name="w$E2E_WINDOWS"
    # The programs write their screen at each wait for a key, for e2e_picture.
    envs+=(-e "ZP_SCREEN_PICTURE=$E2E_TMPDIR/$name.screen")
    if [ "$E2E_WINDOWS" -eq 1 ]; then
        _e2e_tmux -f "$E2E_TMPDIR/tmux.conf" new-session -d -s e2e -n "$name" -x "$columns" -y "$rows" \
            -c "$dir" -e LC_ALL=C.UTF-8 "${envs[@]}" -- "$@" ||
            { echo "e2e_run: tmux could not start the command" >&2; exit 1; }
    else
        _e2e_tmux new-window -d -t e2e: -n "$name" -c "$dir" -e LC_ALL=C.UTF-8 "${envs[@]}" -- "$@" ||
            { echo "e2e_run: tmux could not start the command" >&2; exit 1; }
    fi
    E2E_TARGET="e2e:$name"
}

e2e_resize() {
    _e2e_tmux resize-window -t "$E2E_TARGET" -x "$1" -y "$2" || e2e_fail "could not resize the window to $1 x $2"
}

e2e_demo() {
    zpctl="$ZP_BIN_DIR/zpctl"
    inst="$E2E_TMPDIR/installation"
    block="$E2E_TMPDIR/block"
    "$zpctl" init --demo "$inst" >/dev/null 2>&1 || e2e_fail "zpctl init failed"
    "$zpctl" block new "$block" >/dev/null || e2e_fail "zpctl block new failed"
}

e2e_record() {
    _e2e_tmux pipe-pane -o -t "$E2E_TARGET" "cat >> '$1'" || e2e_fail "could not record the window's output"
}

e2e_pane() {
    _e2e_tmux display-message -p -t "$E2E_TARGET" "$1"
}

e2e_screen() {
    _e2e_tmux capture-pane -p -t "$E2E_TARGET"
}

e2e_screen_colors() {
    _e2e_tmux capture-pane -p -e -t "$E2E_TARGET"
}

e2e_row() {
    e2e_screen | sed -n "${1}p"
}

# Puts bytes, given as printf escapes, into a file at a byte offset.
e2e_patch() { # FILE OFFSET BYTES
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

e2e_picture() {
    local name=$1 caption=$2
    local snapshot="$E2E_TMPDIR/${E2E_TARGET#e2e:}.screen"
    local drawn="$E2E_TMPDIR/$name.svg"
    local kept="$ZP_SOURCE_DIR/docs/screens/$name.svg"
    # The snapshot is written before the terminal shows the screen: wait
    # until both hold the same text, so that the picture is of this screen.
    local deadline
    deadline=$(_e2e_deadline "$E2E_TIMEOUT")
    while :; do
        if [ -f "$snapshot" ] &&
            [ "$("$ZP_BIN_DIR/zpctl" picture --text "$snapshot" 2>/dev/null)" = "$(e2e_screen 2>/dev/null)" ]; then
            break
        fi
        [ "$(_e2e_now)" -lt "$deadline" ] || e2e_fail "picture $name: the program wrote no snapshot of the screen shown"
        sleep 0.05
    done
    "$ZP_BIN_DIR/zpctl" picture "$snapshot" >"$drawn" || e2e_fail "picture $name: zpctl picture failed"
    if [ -n "${E2E_WRITE_PICTURES:-}" ]; then
        mkdir -p "$(dirname "$kept")"
        cp "$drawn" "$kept"
        printf '%s\t%s\n' "$name" "$caption" >>"$E2E_WRITE_PICTURES"
    elif [ ! -f "$kept" ]; then
        e2e_fail "picture $name: docs/screens/$name.svg is missing; make docs draws it"
    elif ! cmp -s "$drawn" "$kept"; then
        e2e_fail "picture $name: the screen no longer matches docs/screens/$name.svg; make docs draws it anew"
    fi
}

e2e_fail() {
    {
        echo "FAIL: $*"
        echo "---- screen ($(e2e_pane '#{pane_width}x#{pane_height}' 2>/dev/null)) ----"
        e2e_screen 2>/dev/null | nl -ba -w2 -s"|"
        echo "---- end of screen ----"
    } >&2
    exit 1
}

e2e_expect_eq() {
    if [ "$2" != "$3" ]; then
        e2e_fail "$1: expected [$2], got [$3]"
    fi
}

e2e_keys() {
    local key
    for key in "$@"; do
        case "$key" in
            Esc) key=Escape ;;
            PgUp) key=PPage ;;
            PgDn) key=NPage ;;
            Backspace) key=BSpace ;;
        esac
        _e2e_tmux send-keys -t "$E2E_TARGET" "$key" || e2e_fail "could not send key $key"
        sleep 0.02
    done
}

e2e_type() {
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do
        _e2e_tmux send-keys -t "$E2E_TARGET" -l -- "${text:i:1}" || e2e_fail "could not type ${text:i:1}"
        sleep 0.02
    done
}

_e2e_deadline() {
    echo $(($(date +%s%N) / 1000000 + ${1} * 1000))
}

_e2e_now() {
    echo $(($(date +%s%N) / 1000000))
}

e2e_wait_for() {
    local text=$1 secs=${2:-$E2E_TIMEOUT}
    local deadline
    deadline=$(_e2e_deadline "$secs")
    while :; do
        if e2e_screen 2>/dev/null | grep -qF -- "$text"; then
            return 0
        fi
        [ "$(_e2e_now)" -lt "$deadline" ] || e2e_fail "the screen did not show [$text] within ${secs} s"
        sleep 0.05
    done
}

e2e_wait_gone() {
    local text=$1 secs=${2:-$E2E_TIMEOUT}
    local deadline
    deadline=$(_e2e_deadline "$secs")
    while :; do
        if ! e2e_screen 2>/dev/null | grep -qF -- "$text"; then
            return 0
        fi
        [ "$(_e2e_now)" -lt "$deadline" ] || e2e_fail "the screen still shows [$text] after ${secs} s"
        sleep 0.05
    done
}

# _e2e_unwaited_status PID: the exit status (128 + n after signal n) of a
# process that has ended but was not waited for, from its /proc entry.
_e2e_unwaited_status() {
    local stat
    [ -n "${1:-}" ] || return 1
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    set -- ${stat##*) }
    # The fields after the command's name start at the state (field 3); the
    # wait status is field 52.
    [ "$1" = Z ] && [ $# -ge 50 ] || return 1
    local code=${50}
    if [ $((code & 127)) != 0 ]; then
        echo $((128 + (code & 127)))
    else
        echo $(((code >> 8) & 255))
    fi
}

e2e_wait_exit() {
    local secs=${1:-$E2E_TIMEOUT}
    local deadline state
    deadline=$(_e2e_deadline "$secs")
    while :; do
        state=$(e2e_pane '#{pane_dead} #{pane_dead_status} #{pane_dead_signal}' 2>/dev/null)
        case "$state" in
            "1 "*)
                set -- $state
                # tmux may mark the pane dead before it has waited for the
                # command, and at times does not wait for it at all: the
                # status is then read from the process that is left.
                if [ -z "${2:-}" ] && [ -z "${3:-}" ]; then
                    _e2e_unwaited_status "$(e2e_pane '#{pane_pid}')" && return 0
                    [ "$(_e2e_now)" -lt "$deadline" ] || e2e_fail "the command ended with no exit status"
                    sleep 0.05
                    continue
                fi
                if [ -n "${3:-}" ] && [ "${3:-0}" != 0 ]; then
                    echo $((128 + $3))
                else
                    echo "${2:-0}"
                fi
                return 0
                ;;
        esac
        [ "$(_e2e_now)" -lt "$deadline" ] || e2e_fail "the command did not end within ${secs} s"
        sleep 0.05
    done
}

e2e_expect_exit() {
    local status
    status=$(e2e_wait_exit "${2:-$E2E_TIMEOUT}") || exit 1
    e2e_expect_eq "exit status" "$1" "$status"
}
