#!/bin/sh
# Pipe mode: zek with its output to a pipe against find -iname and fd
# (fdfind) with the same pattern, on the disk-search tree (3,330 directories,
# 300,000 files, 3,000 of them named READ*.TXT in mixed case), in one run.
# Every tool's lines are counted; prints the times, the counts and the ratio
# of zek to the faster of the two.
# Usage: bench/pipe_mode.sh [BUILD_DIR]   (default: build)
# The tree is the one bench/disk_search.sh generates (the same generator, the
# same cache under BUILD_DIR/bench-data).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zek=$build/zek
data=$build/bench-data
tree=$data/tree
work=$data/work
runs=${RUNS:-7}

[ -x "$zek" ] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
fd=$(command -v fdfind || command -v fd || true)
[ -n "$fd" ] || { echo "fd is needed (Debian: apt-get install fd-find)" >&2; exit 1; }

. "$(dirname "$0")/common.bash"
make_search_tree "$tree"

use_search_tree

median() {
    tr ' ' '\n' | grep . | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Every tool reads the same cached tree.
find "$tree" >/dev/null

# Each run is timed as a whole pipeline up to the last line counted.
run() {   # name, command...
    name=$1
    shift
    t0=$(now)
    count=$("$@" | wc -l)
    t1=$(now)
    eval "${name}_times=\"\$${name}_times $(elapsed "$t0" "$t1")\""
    eval "${name}_count=$count"
}

find_times="" fd_times="" zek_times=""
for i in $(seq "$runs"); do
    run find find "$tree" -iname 'read*.txt'
    run fd "$fd" --hidden --no-ignore --ignore-case --glob 'read*.txt' "$tree"
    run zek "$zek" /S 'D:\' 'READ*.TXT'
done
find_time=$(echo "$find_times" | median)
fd_time=$(echo "$fd_times" | median)
zek_time=$(echo "$zek_times" | median)

echo "tree: $(find "$tree" -mindepth 1 | wc -l) entries; median of $runs runs"
echo "find -iname 'read*.txt':          ${find_time}s  $find_count lines   (runs:$find_times)"
echo "fd -HI -i -g 'read*.txt':         ${fd_time}s  $fd_count lines   (runs:$fd_times)"
echo "zek /S 'D:\\' READ*.TXT | wc -l:   ${zek_time}s  $zek_count lines   (runs:$zek_times)"
status=0
if [ "$find_count" != "$zek_count" ] || [ "$fd_count" != "$zek_count" ]; then
    echo "LINE COUNTS DIFFER" >&2
    status=1
fi
python3 - "$find_time" "$fd_time" "$zek_time" <<'PY'
import sys
f, d, z = map(float, sys.argv[1:])
faster, name = (f, "find") if f <= d else (d, "fd")
print("ratio zek/find:            %.2f" % (z / f))
print("ratio zek/fd:              %.2f" % (z / d))
print("ratio zek/faster (%s):   %.2f" % (name, z / faster))
PY
exit $status
