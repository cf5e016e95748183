#!/usr/bin/env bash
# Lists every file of a generated tree of at least 60,000 files (long names,
# names with blanks, Japanese names, dotfiles) with zek in pipe mode
# (/S 'D:\' '*.*' | wc -l: the walk, the name test and the output) against
# find -type f | wc -l and fd -u -t f | wc -l. Whole processes in turn, line
# counts compared (the script fails when they differ), medians of the
# pairwise ratios.
#
#   bench/enumerate.sh [BUILD_DIR]    (BENCH_FILES=N BENCH_RUNS=N)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$here/build}}" && pwd)
files=${BENCH_FILES:-60000}
runs=${BENCH_RUNS:-10}
data=$build/bench-data
tree=$data/tree-$files

if (( files < 60000 )) && [[ -z ${BENCH_SMALL:-} ]]; then
    echo "BENCH_FILES must be at least 60000 (set BENCH_SMALL=1 to try a smaller tree)" >&2
    exit 2
fi

zek=$build/zek
[[ -x $zek ]] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
. "$(dirname "$0")/common.bash"

# The tree: 20 top directories, 15 below each, 200 files in every leaf and a
# few beside the leaves; mostly 8.3 names, some long ones with blanks, some
# Japanese ones, a few archives and dotfiles.
if [[ ! -f $tree/.complete ]]; then
    echo "generating $files files under $tree ..."
    rm -rf "$tree" "$tree.tmp"
    mkdir -p "$tree.tmp"
    (
        cd "$tree.tmp"
        awk -v total="$files" 'BEGIN {
            n = 0
            for (t = 0; n < total; t++) {
                top = sprintf("DIR%02d", t)
                for (m = 0; m < 15 && n < total; m++) {
                    mid = sprintf("%s/sub %02d", top, m)
                    if (m % 3 == 0) mid = sprintf("%s/資料%02d", top, m)
                    print "D\t" mid
                    for (k = 0; k < 5 && n < total; k++) { printf "F\t%s/readme%d.txt\n", mid, k; n++ }
                    leaf = mid "/leaf"
                    print "D\t" leaf
                    for (f = 0; f < 200 && n < total; f++) {
                        if (f % 10 == 0)      name = sprintf("ARC%05d.LZH", n)
                        else if (f % 37 == 0) name = sprintf("a long document name %d.text", n)
                        else if (f % 53 == 0) name = sprintf("日本語の名前%d.txt", n)
                        else if (f % 97 == 0) name = sprintf(".hidden%d", n)
                        else                  name = sprintf("FILE%04d.DAT", f)
                        printf "F\t%s/%s\n", leaf, name
                        n++
                    }
                }
            }
        }' > ../list.tmp
        awk -F '\t' '$1 == "D" { print $2 }' ../list.tmp | tr '\n' '\0' | xargs -0 mkdir -p
        awk -F '\t' '$1 == "F" { print $2 }' ../list.tmp | tr '\n' '\0' | xargs -0 touch
        rm ../list.tmp
    )
    touch "$tree.tmp/.complete"
    mv "$tree.tmp" "$tree"
fi

# zek prints every file of the tree in pipe mode (its walk, the name test and
# the output), as find and fd print them.
export ZEK_DRIVES="C=/;D=$tree" LC_ALL=C.UTF-8
export TMP="C:$(printf '%s' "$data/work" | tr / '\\')"
mkdir -p "$data/work"
unset ZEKS ZEKP ZEKD
find "$tree" >/dev/null
status=0
compare enumerate "*.*-zek/find" "<=0.8" "$runs" \
    "'$zek' /S 'D:\\' '*.*' | wc -l" \
    "find '$tree' -type f | wc -l" || status=1
if command -v fdfind >/dev/null; then
    compare enumerate "*.*-zek/fd" "-" "$runs" \
        "'$zek' /S 'D:\\' '*.*' | wc -l" \
        "fdfind -u -t f . '$tree' | wc -l" || status=1
fi
exit $status
