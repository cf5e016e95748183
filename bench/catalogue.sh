#!/usr/bin/env bash
# Catalogue search on member-heavy catalogues of 1,000,000 and 10,000,000
# lines (a directory line per 20 entries; half the entries archive members, a
# third of those in nested archives; one entry in 25,000 is TARGET42.TXT):
#   scan:  zek /RN without an index, in pipe mode (| wc -l) and on the headless
#          console (its count of matches), against grep -ci on the same file;
#   index: zek /RN with the ZEK.IDX that /W keeps, against plocate -i on a
#          database of the same entries (the paths zek prints for them), both
#          printing the paths found into wc -l;
#   many:  zek /RN printing a tenth of the entries (F00*.*) with the index
#          beside the catalogue, against plocate -i printing the same paths;
#   W:     one /W run that appends one line to the indexed catalogue: its
#          RSS and the bytes it writes (strace; the index grows by what was
#          added);
#   RSS of the scan, of /R with the index and of /W making the index anew,
#   on the largest catalogue (aim: at most 8 MiB each);
#   R *.*: zek /RN '*.*' over the catalogue that /SW wrote for the disk-search
#          tree (300,000 files, every directory there), against zek /S '*.*'
#          walking the tree itself, and against grep printing the same lines.
# Whole processes in turn, counts compared (the script fails when they
# differ), medians of the pairwise ratios.
# Usage: bench/catalogue.sh [BUILD_DIR]   (CAT_SIZES="1000000 10000000" RUNS=N)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zek=$build/zek
headless=$build/bench/headless_search
data=$build/bench-data
sizes=${CAT_SIZES:-1000000 10000000}
runs=${RUNS:-9}

for tool in "$zek" "$headless"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
for tool in plocate plocate-build; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (Debian: apt-get install plocate)" >&2; exit 1; }
done
. "$(dirname "$0")/common.bash"

export ZEK_DRIVES="C=/"
export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD
dos() { printf 'C:%s' "$1" | tr / '\\'; }

generate() {   # FILE LINES
    python3 - "$1" "$2" <<'PY'
import os, sys
path, total = sys.argv[1], int(sys.argv[2])
out = open(path + ".tmp", "wb", buffering=1 << 20)
lines = n = d = 0
buf = []
while lines < total:
    if lines % 21 == 0:
        buf.append(b"C:\\ZEKBENCH\\VOL%03d\\D%06d\r\n" % (d % 1000, d))
        d += 1
    else:
        n += 1
        name = b"TARGET42.TXT" if n % 25000 == 12345 else b"F%07d.%s" % (n, (b"TXT", b"DOC", b"EXE", b"C")[n % 4])
        kind = n % 6
        arc = (b"A%07d.LZH" % (n // 7)).ljust(13)
        if kind < 3:
            buf.append(name.ljust(13) + b"\r\n")
        elif kind < 5:
            buf.append(arc + b">" + name + b"\r\n")
        else:
            buf.append(arc + b">" + (b"IN%05d.LZH" % (n % 99999)).ljust(13) + b">" + name + b"\r\n")
    lines += 1
    if len(buf) >= 100000:
        out.write(b"".join(buf))
        buf = []
out.write(b"".join(buf))
out.close()
os.rename(path + ".tmp", path)
PY
}

status=0
largest=""
for lines in $sizes; do
    label=$((lines / 1000000))M
    [ "$lines" -ge 1000000 ] || label=$((lines / 1000))k
    scan_dir=$data/catalogue-$label
    index_dir=$data/catalogue-$label-indexed
    db=$data/catalogue-$label.plocate
    mkdir -p "$scan_dir" "$index_dir" "$data/catalogue-empty"
    if [ ! -f "$scan_dir/ZEK.DAT" ]; then
        echo "generating $scan_dir/ZEK.DAT ($lines lines) ..."
        generate "$scan_dir/ZEK.DAT" "$lines"
        rm -f "$index_dir/ZEK.DAT" "$index_dir/ZEK.IDX" "$db"
    fi
    # The same file (a second link) with an index beside it, made as /W
    # makes it: a run that finds nothing and appends nothing.
    if [ ! -f "$index_dir/ZEK.IDX" ]; then
        ln -f "$scan_dir/ZEK.DAT" "$index_dir/ZEK.DAT"
        echo "indexing $index_dir/ZEK.DAT ..."
        kib=$( { TMP=$(dos "$index_dir") /usr/bin/time -f '%M' "$zek" /W "$(dos "$data/catalogue-empty")" NOTHING.XYZ </dev/null | cat; } 2>&1 | tail -1)
        echo "$kib" >"$index_dir/index-rss-kib"
    fi
    cmp -s "$scan_dir/ZEK.DAT" "$index_dir/ZEK.DAT" || { echo "the indexed catalogue differs" >&2; exit 1; }
    if [ ! -f "$db" ]; then
        echo "building $db from the paths zek prints for every entry ..."
        "$zek" /RN "$(dos "$scan_dir/ZEK.DAT")" '*.*' >"$db.txt"
        plocate-build -l no -p "$db.txt" "$db"
        rm -f "$db.txt"
    fi
    export TMP
    TMP=$(dos "$data/catalogue-empty")
    cat "$scan_dir/ZEK.DAT" "$index_dir/ZEK.IDX" "$db" >/dev/null   # every tool reads from the cache
    scan=$(dos "$scan_dir/ZEK.DAT")
    indexed=$(dos "$index_dir/ZEK.DAT")
    echo "catalogue: $lines lines, $(stat -c %s "$scan_dir/ZEK.DAT") bytes; index $(stat -c %s "$index_dir/ZEK.IDX") bytes"
    n=$runs
    [ "$lines" -lt 5000000 ] || n=$(( (runs + 1) / 2 ))
    compare catalogue "scan-$label-pipe/grep-ci" "<=1.0" "$n" \
        "'$zek' /RN '$scan' target42.txt | wc -l" \
        "grep -ci target42.txt '$scan_dir/ZEK.DAT'" || status=1
    compare catalogue "scan-$label-headless/grep-ci" "<=1.0" "$n" \
        "'$headless' '\\r\\e\\r\\e' /RN '$scan' target42.txt | sed -n 's/^matches //p'" \
        "grep -ci target42.txt '$scan_dir/ZEK.DAT'" || status=1
    compare catalogue "index-$label-pipe/plocate" "<=1.0" "$runs" \
        "'$zek' /RN '$indexed' target42.txt | wc -l" \
        "plocate -d '$db' -i target42.txt | wc -l" || status=1
    # Many matches: the names that start F00 (a tenth of the entries); the
    # paths plocate finds with "f00" are those (F stands only at a name's start).
    compare catalogue "many-$label-pipe/plocate" "<=1.0" "$n" \
        "'$zek' /RN '$indexed' 'F00*.*' | wc -l" \
        "plocate -d '$db' -i 'f00' | wc -l" || status=1
    # /W appending one line: a copy of the indexed catalogue (its time kept, so
    # that the index is still the one made for it), so the others stay.
    append_dir=$data/catalogue-$label-append
    mkdir -p "$append_dir" "$data/catalogue-one"
    : >"$data/catalogue-one/ONE.TXT"
    cp -p "$index_dir/ZEK.DAT" "$index_dir/ZEK.IDX" "$append_dir/"
    idx_before=$(stat -c %s "$append_dir/ZEK.IDX")
    kib=$( { TMP=$(dos "$append_dir") /usr/bin/time -f '%M' "$zek" /SW "$(dos "$data/catalogue-one")" '*.*' </dev/null | cat; } 2>&1 | tail -1)
    idx_after=$(stat -c %s "$append_dir/ZEK.IDX")
    echo "/W appending one line to $lines lines: ZEK.IDX $idx_before -> $idx_after bytes, RSS $kib KiB"
    awk -v l="$label" -v k="$kib" 'BEGIN { printf "RATIO catalogue W-append-%s-rss-MiB %.1f <=8\n", l, k / 1024 }'
    # What that run writes (the catalogue's line, the index, its output), counted by strace.
    if command -v strace >/dev/null; then
        cp -p "$index_dir/ZEK.DAT" "$index_dir/ZEK.IDX" "$append_dir/"
        TMP=$(dos "$append_dir") strace -f -qq -e trace=write,pwrite64,writev,pwritev -o "$append_dir/writes.txt" \
            "$zek" /SW "$(dos "$data/catalogue-one")" '*.*' </dev/null >/dev/null
        written=$(awk -F'= ' '$NF ~ /^[0-9]+$/ { n += $NF } END { print n + 0 }' "$append_dir/writes.txt")
        echo "/W appending one line to $lines lines writes $written bytes"
        awk -v w="$written" -v l="$label" 'BEGIN { printf "RATIO catalogue W-append-%s-written-KiB %.1f -\n", l, w / 1024 }'
    fi
    largest=$scan
    largest_indexed=$indexed
    largest_index_dir=$index_dir
done

if [ -n "$largest" ]; then
    kib=$( { /usr/bin/time -f '%M' "$zek" /RN "$largest" target42.txt >/dev/null; } 2>&1 | tail -1)
    echo "RSS of zek /RN on the largest catalogue, no index: $kib KiB"
    awk -v k="$kib" 'BEGIN { printf "RATIO catalogue scan-rss-MiB %.1f <=8\n", k / 1024 }'
    kib=$( { /usr/bin/time -f '%M' "$zek" /RN "$largest_indexed" 'F00*.*' >/dev/null; } 2>&1 | tail -1)
    echo "RSS of zek /RN F00*.* on the largest catalogue, with the index: $kib KiB"
    awk -v k="$kib" 'BEGIN { printf "RATIO catalogue index-rss-MiB %.1f <=8\n", k / 1024 }'
    if [ -f "$largest_index_dir/index-rss-kib" ]; then
        echo "RSS of zek /W making the index of the largest catalogue anew: $(cat "$largest_index_dir/index-rss-kib") KiB"
        awk -v k="$(cat "$largest_index_dir/index-rss-kib")" 'BEGIN { printf "RATIO catalogue W-new-index-rss-MiB %.1f <=8\n", k / 1024 }'
    fi
fi

# /R '*.*' over the catalogue of a whole disk, against walking the disk.
make_search_tree "$data/tree"
tree_cat=$data/tree-catalogue
mkdir -p "$tree_cat"
export ZEK_DRIVES="C=/;D=$data/tree"
if [ ! -f "$tree_cat/.complete" ]; then
    rm -f "$tree_cat/ZEK.DAT" "$tree_cat/ZEK.IDX"
    # A catalogue is made of a tree that was there before: directories made
    # in the second before the walk are read again by every /R (their times
    # of change follow a coarse clock), which a freshly made tree would show.
    sleep 1.2
    TMP=$(dos "$tree_cat") "$zek" /SW 'D:\' '*.*' >/dev/null
    touch "$tree_cat/.complete"
fi
find "$data/tree" >/dev/null
cat "$tree_cat/ZEK.DAT" >/dev/null
compare catalogue "R-*.*-tree/zek-S-*.*" "<=0.3" "$runs" \
    "'$zek' /RN '$(dos "$tree_cat/ZEK.DAT")' '*.*' | wc -l" \
    "'$zek' /S 'D:\\' '*.*' | wc -l" || status=1
compare catalogue "R-*.*-tree/grep" "-" "$runs" \
    "'$zek' /RN '$(dos "$tree_cat/ZEK.DAT")' '*.*' | wc -l" \
    "grep -v '^[A-Z]:' '$tree_cat/ZEK.DAT' | wc -l" || status=1
exit $status
