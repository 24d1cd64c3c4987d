#!/bin/bash
# The layers of the source point one way: a folder includes only its own
# headers and those of the layers below it, as its library links them.
set -u
source_dir=${ZP_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$source_dir" || exit 1

# folder: the folders below it that it may include
declare -A below=(
    [platform/core]=""
    [platform/files]="platform/core"
    [platform/terminal]="platform/core"
    [platform/printing]="platform/core platform/files platform/program_start"
    [platform/program_start]="platform/core platform/files"
    [library]="platform/core platform/files platform/terminal platform/printing platform/program_start"
    [store_files]="library platform/core platform/files"
)
platform_and_library="library platform/core platform/files platform/terminal platform/printing platform/program_start"
for program in system_options polling store_control file_reset; do
    below[$program]="store_files $platform_and_library"
done
programs="system_options polling store_control file_reset store_files"
below[outside]="$programs $platform_and_library"
# The gateway starts the suite as a terminal would; zpctl keeps its users.
below[web]="$platform_and_library"
below[tools]="web outside $programs $platform_and_library"

failures=0
for folder in "${!below[@]}"; do
    [ -d "$folder" ] || continue
    allowed=" $folder ${below[$folder]} "
    while IFS= read -r hit; do
        file=${hit%%:*}
        included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
        # The folder of the included header: two levels under platform/, one elsewhere.
        case $included in
            platform/*/*) room=$(cut -d/ -f1-2 <<<"$included") ;;
            */*) room=${included%%/*} ;;
            *) continue ;;
        esac
        [ -n "${below[$room]+set}" ] || continue   # not a layer of ours
        case $allowed in
            *" $room "*) ;;
            *) echo "FAIL: $file includes $included, from a layer above or beside $folder"; failures=$((failures + 1)) ;;
        esac
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "' --include='*.h' --include='*.cpp' "$folder")
done
# A platform folder's own files are under platform/NAME; platform/ itself holds no source.
for stray in platform/*.h platform/*.cpp; do
    [ -e "$stray" ] && { echo "FAIL: $stray lies in platform/ itself, not in one of its parts"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] && echo "every layer includes only itself and the layers below it"
exit $(( failures > 0 ))
