#!/bin/bash
# The manual pages: each built page passes groff's checks without a warning,
# and the options each page describes are those the --help of its program or
# command lists. The commands of zpctl are taken from `zpctl help`, so that a
# command without a section in zpctl(1) fails here, with what to add.
set -u
bin=${ZP_BIN_DIR:?}
man=${ZP_MAN_DIR:?}
src=${ZP_SOURCE_DIR:?}/docs/man
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- groff
for page in zpctl.1 zp.7 zpweb.8; do
    [ -f "$man/$page" ] || { fail "$man/$page was not built"; continue; }
    warnings=$(groff -ww -z -man "$man/$page" 2>&1)
    [ -z "$warnings" ] || fail "groff -ww on $page: $warnings"
    # A source line that troff takes for a request would lose its text.
    if grep -n "^[.']" "$src/$page.scd" >/dev/null; then
        fail "$page.scd has a line starting with . or ': $(grep -n "^[.']" "$src/$page.scd" | head -1)"
    fi
done

# The options of a --help text: those of its usage lines (and the lines that
# continue them) and of its option list (lines that start with blanks and a
# dash); prose does not count. --help, -h and --version are every command's.
help_options() {
    awk '
        /^usage:/ { usage = 1; print; next }
        usage && /^[ \t]+[^ \t]/ { print; next }
        { usage = 0 }
        /^[ \t]+-/ { print }
    ' | grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]+//' |
        { if [ "${1:-}" = "own" ]; then cat; else grep -vxE -- '--help|-h|--version'; fi; } | sort -u
}

# The options a page's section defines: its lines that start with a bold
# option ("*--demo*", "*-C* _DIR_"). SECTION is "# NAME" or "## NAME"; the
# section ends at the next heading of its level or above.
page_options() {
    local file=$1 heading=$2
    awk -v heading="$heading" '
        BEGIN { level = index(heading, " ") - 1 }
        /^#+ / {
            n = index($0, " ") - 1
            if (inside && n <= level) inside = 0
            if ($0 == heading) { inside = 1; found = 1; next }
        }
        inside && /^\*-/ { print }
        END { if (!found) exit 3 }
    ' "$file" | grep -oE '^\*--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^\*//' | sort -u
    return "${PIPESTATUS[0]}"
}

compare() {
    local what=$1 from_help=$2 from_page=$3
    if [ "$from_help" != "$from_page" ]; then
        fail "$what: --help lists [$(echo $from_help)], the page describes [$(echo $from_page)]"
    else
        echo "ok: $what: $(echo $from_help)"
    fi
}

# ---- zpctl and its commands
listing=$("$bin/zpctl" help)
commands=$(printf '%s\n' "$listing" | grep -oE '^  [a-z][a-z0-9-]*' | sed 's/^  //' | grep -vx help | sort -u)
[ -n "$commands" ] || fail "zpctl help lists no command"
own=$(printf '%s\n' "$listing" | grep -E '^[ \t]+-' | help_options own | grep -vxE -- "--help|-h")
page=$(page_options "$src/zpctl.1.scd" "# OPTIONS")
compare "zpctl" "$own" "$page"
for command in $commands; do
    if ! page=$(page_options "$src/zpctl.1.scd" "## $command"); then
        fail "zpctl(1) has no section for \`zpctl $command\`: add \"## $command\" under \"# COMMANDS\" in docs/man/zpctl.1.scd"
        continue
    fi
    help=$("$bin/zpctl" "$command" --help | help_options)
    compare "zpctl $command" "$help" "$page"
done
# And no section for a command zpctl does not list.
for section in $(awk '/^# /{inside = ($0 == "# COMMANDS")} inside && /^## /{print $2}' "$src/zpctl.1.scd"); do
    printf '%s\n' "$commands" | grep -qx -- "$section" || fail "zpctl(1) describes \`zpctl $section\`, which zpctl help does not list"
done

# ---- the suite's programs, every one in zp(7)
page=$(page_options "$src/zp.7.scd" "# OPTIONS")
for program in zp0copyr zp0000 zp0005 zp0055 zp0050 zp0150 zp0ed zp0sfcn zp0pw; do
    [ -x "$bin/$program" ] || { fail "$program was not built"; continue; }
    compare "$program" "$("$bin/$program" --help | help_options own)" "$page"
    grep -q "\*$program\*" "$src/zp.7.scd" ||
        fail "zp(7) does not name $program under PROGRAMS"
done

# ---- the web gateway, once it is built
if [ -x "$bin/zpweb" ]; then
    compare "zpweb" "$("$bin/zpweb" --help | help_options own)" "$(page_options "$src/zpweb.8.scd" "# OPTIONS")"
else
    echo "skipped: zpweb is not built here, so its options are not compared with zpweb(8)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "manual pages agree with --help"
