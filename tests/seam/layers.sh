#!/bin/sh
# Each folder of src includes only the folders below it, so no two folders
# include each other. The program's entry (main.cpp, beside the folders) stands
# above them all; the platform takes only the text helpers and sizes of the core.
# A folder's subfolders (the platform's subsystems) count as the folder.
#   layers.sh SRC
src=$1
order="core platform console search command select driver"
rank() { i=0; for f in $order; do [ "$f" = "$1" ] && { echo $i; return; }; i=$((i + 1)); done; echo 99; }
status=0
for file in $(find "$src" -mindepth 2 -name '*.cpp' -o -mindepth 2 -name '*.h' | sort); do
    from=${file#"$src"/}
    from=${from%%/*}
    for target in $(sed -n 's/^#include "\([a-z_]*\)\/\([a-z_0-9/]*\.h\)".*/\1\/\2/p' "$file"); do
        to=${target%%/*}
        [ "$to" = "$from" ] && continue
        if [ "$(rank "$to")" -ge "$(rank "$from")" ]; then
            echo "$file includes $target, a folder at or above its own"; status=1
        fi
        case "$from:$target" in
        platform:core/records.h|platform:core/run_state.h|platform:core/search_options.h|\
        platform:core/search_argument.h|platform:core/result_store.h|platform:core/directories.h|\
        platform:core/selection.h|platform:core/walk_position.h)
            echo "$file includes $target: the platform takes no shared record"; status=1 ;;
        esac
    done
done
exit $status
