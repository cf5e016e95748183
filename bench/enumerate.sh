#!/usr/bin/env bash
# Walks a generated tree of at least 60,000 files through the DOS enumeration
# (build/bench/walk_bench, the search's own walk) and with find (and fd when
# installed), in one run, and prints the time ratios.
#
#   bench/enumerate.sh     (BENCH_FILES=N BENCH_RUNS=N BUILD_DIR=DIR BENCH_NO_HYPERFINE=1)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
files=${BENCH_FILES:-60000}
runs=${BENCH_RUNS:-10}
data=$build/bench-data
tree=$data/tree-$files

if (( files < 60000 )) && [[ -z ${BENCH_SMALL:-} ]]; then
    echo "BENCH_FILES must be at least 60000 (set BENCH_SMALL=1 to try a smaller tree)" >&2
    exit 2
fi

# Tools a user would reach for; Debian packages them.
if ! command -v hyperfine >/dev/null || ! command -v fdfind >/dev/null; then
    if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
        apt-get install -y -qq hyperfine fd-find >/dev/null 2>&1 || true
    fi
fi

cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target walk_bench -j"$(nproc)" >/dev/null
walk=$build/bench/walk_bench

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

walkCount=$("$walk" "$tree")
findCount=$(find "$tree" -type f | wc -l)
echo "files: walk $walkCount, find $findCount"
if [[ $walkCount != "$findCount" ]]; then
    echo "MISMATCH: the walk and find do not count the same files" >&2
    exit 1
fi

walkCmd="$walk '$tree'"
findCmd="find '$tree' -type f | wc -l"
fdCmd="fdfind -u -t f . '$tree' | wc -l"
commands=("$walkCmd" "$findCmd")
names=(walk find)
if command -v fdfind >/dev/null; then
    commands+=("$fdCmd")
    names+=(fd)
fi

declare -A seconds
if [[ -z ${BENCH_NO_HYPERFINE:-} ]] && command -v hyperfine >/dev/null; then
    csv=$(mktemp)
    hyperfine --warmup 3 --runs "$runs" --export-csv "$csv" "${commands[@]}" >/dev/null
    i=0
    while IFS=, read -r _ mean _; do
        seconds[${names[$i]}]=$mean
        i=$((i + 1))
    done < <(tail -n +2 "$csv")
    rm -f "$csv"
    how="hyperfine, mean of $runs runs"
else
    for i in "${!commands[@]}"; do
        times=()
        for ((r = 0; r < runs + 2; r++)); do
            t0=$(date +%s%N)
            sh -c "${commands[$i]}" >/dev/null
            t1=$(date +%s%N)
            ((r >= 2)) && times+=($((t1 - t0)))
        done
        median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] / 1e9 }')
        seconds[${names[$i]}]=$median
    done
    how="median of $runs runs"
fi

echo "walking $findCount files ($how):"
for n in "${names[@]}"; do
    awk -v n="$n" -v s="${seconds[$n]}" 'BEGIN { printf "  %-5s %8.1f ms\n", n, s * 1000 }'
done
awk -v w="${seconds[walk]}" -v f="${seconds[find]}" 'BEGIN { printf "ratio walk/find: %.2fx\n", w / f }'
if [[ -n ${seconds[fd]:-} ]]; then
    awk -v w="${seconds[walk]}" -v f="${seconds[fd]}" 'BEGIN { printf "ratio walk/fd:   %.2fx\n", w / f }'
fi
# For bench/run: RATIO benchmark compared value aim
awk -v w="${seconds[walk]}" -v f="${seconds[find]}" 'BEGIN { printf "RATIO enumerate walk/find %.2f <=1.0\n", w / f }'
if [[ -n ${seconds[fd]:-} ]]; then
    awk -v w="${seconds[walk]}" -v f="${seconds[fd]}" 'BEGIN { printf "RATIO enumerate walk/fd %.2f -\n", w / f }'
fi
