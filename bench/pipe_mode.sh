#!/usr/bin/env bash
# Pipe mode on the disk-search tree (3,330 directories, 300,000 files, 3,000
# of them named READ*.TXT in mixed case): zek with its output into wc -l
# against find (and fd, fdfind, when installed) printing the same files:
#   READ*.TXT   against find -iname 'read*.txt' (and fd -i -g);
#   *.*         every file printed, against find -type f (the same lines as
#               find TREE | wc -l less the directories).
# Whole processes in turn, line counts compared (the script fails when they
# differ), medians of the pairwise ratios.
# Usage: bench/pipe_mode.sh [BUILD_DIR]   (RUNS=N)
# The tree is the one bench/disk_search.sh uses (BUILD_DIR/bench-data/tree).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zek=$build/zek
data=$build/bench-data
tree=$data/tree
work=$data/work
runs=${RUNS:-9}

[ -x "$zek" ] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
fd=$(command -v fdfind || command -v fd || true)

. "$(dirname "$0")/common.bash"
make_search_tree "$tree"
use_search_tree
find "$tree" >/dev/null   # every tool reads the same cached tree

status=0
compare pipe_mode "READ*.TXT-zek/find" "<=0.65" "$runs" \
    "'$zek' /S 'D:\\' 'READ*.TXT' | wc -l" \
    "find '$tree' -iname 'read*.txt' | wc -l" || status=1
if [ -n "$fd" ]; then
    compare pipe_mode "READ*.TXT-zek/fd" "-" "$runs" \
        "'$zek' /S 'D:\\' 'READ*.TXT' | wc -l" \
        "'$fd' --hidden --no-ignore --ignore-case --glob 'read*.txt' '$tree' | wc -l" || status=1
fi
compare pipe_mode "*.*-zek/find" "<=0.8" "$runs" \
    "'$zek' /S 'D:\\' '*.*' | wc -l" \
    "find '$tree' -type f | wc -l" || status=1
exit $status
