#!/usr/bin/env bash
# Disk search on a generated tree of about 303,000 entries (3,330 directories,
# 300,000 files, 3,000 of them named READ*.TXT in mixed case): zek /SW on the
# headless console (the interactive program: status screen, running list,
# catalogue written, selection screen left with Esc, Enter, Esc), the entry
# lines of the catalogue it wrote counted, against find -iname 'read*.txt' |
# wc -l.
# Whole processes in turn (each zek run starts from an empty catalogue),
# counts compared (the script fails when they differ), medians of the
# pairwise ratios.
# Usage: bench/disk_search.sh [BUILD_DIR]   (RUNS=N)
# The tree is generated once and kept under BUILD_DIR/bench-data.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
headless=$build/bench/headless_search
data=$build/bench-data
tree=$data/tree
work=$data/work
runs=${RUNS:-7}

[ -x "$headless" ] || { echo "missing $headless: build first (cmake --build $build)" >&2; exit 1; }

. "$(dirname "$0")/common.bash"
make_search_tree "$tree"
use_search_tree
find "$tree" >/dev/null   # every tool reads the same cached tree

compare disk_search "READ*.TXT-zek(headless,/SW)/find" "<=1.0" "$runs" \
    "rm -f '$work/ZEK.DAT' '$work/ZEK.IDX'; '$headless' '\\r\\e\\r\\e' /SW 'D:\\' 'READ*.TXT' >/dev/null; grep -cv '^[A-Z]:' '$work/ZEK.DAT'" \
    "find '$tree' -iname 'read*.txt' | wc -l"
