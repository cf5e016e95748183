#!/usr/bin/env bash
# Archive search, against shell loops of lhasa over the same archives:
#   /SL  over trees of 1,000 and 10,000 small LZH archives, against a loop of
#        `lhasa l` on each (aim: at most 0.05 times the loop);
#   /SN  over 1,000 archives that each hold one stored inner archive, and
#        over 1,000 that each hold one compressed (-lh5-) inner archive,
#        against a loop that extracts the inner archive and lists it with
#        lhasa (aim: at most 0.2 times the loop).
# zek runs on the headless console (bench/headless_search), its matches
# counted in the catalogue it writes. Whole processes through compare
# (common.bash): in turn, match counts compared (the script fails when they
# differ), medians of the pairwise ratios.
# Then the cost per archive, and where it goes: system calls per archive
# (strace -c), with and without the in-process listing.
# Usage: bench/archive_search.sh [BUILD_DIR]   (default: build)
#   RUNS=5 COUNTS="1000 10000" NESTED=1000 TMUX=1 (also time /SL in tmux)
# The trees are generated once and kept under BUILD_DIR/bench-data.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
headless=$build/bench/headless_search
data=$build/bench-data
work=$data/archive-work
runs=${RUNS:-5}
counts=${COUNTS-1000 10000}
nested=${NESTED:-1000}

[ -x "$build/zek" ] || { echo "missing $build/zek: build first" >&2; exit 1; }
[ -x "$build/zek-lha" ] || { echo "missing $build/zek-lha: build first" >&2; exit 1; }
[ -x "$headless" ] || { echo "missing $headless: build first (cmake --build $build)" >&2; exit 1; }
if ! command -v lhasa >/dev/null; then
    echo "installing lhasa" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -qq lhasa >&2
fi

. "$(dirname "$0")/common.bash"

# make_tree DIR COUNT NESTED: COUNT archives in directories of 50, each with
# 8 stored (-lh0-) members under level-0 headers; one archive in four has a
# member READ*.TXT. NESTED=1: each archive holds 3 members and one inner
# archive IN*.LZH (stored, as LHA stores an archive it cannot shrink) that
# holds those 8 members instead. NESTED=2: each archive holds 3 members and
# the compressed INNER.LZH of the test fixture OUTER.LZH (made by jlha; it
# holds FILE.DOC and the stored DEEP.LZH, which holds README.TXT).
make_tree() {
    local dir=$1 count=$2 nest=$3
    [ -f "$dir/.complete" ] && return
    echo "generating $dir ..."
    rm -rf "$dir"
    PYTHONPATH="$here/bench" python3 - "$dir" "$count" "$nest" "$here/tests/fixtures/OUTER.LZH" <<'PY'
import os, sys
from lzh_stored import archive, first_member, packed_member

root, count, nest = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
compressed = sys.argv[3] == "2" and first_member(sys.argv[4])
for i in range(count):
    d = os.path.join(root, "dir%03d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    names = ["FILE%d.DAT" % k for k in range(6)] + ["DOC%05d.DOC" % i]
    names.append("READ%05d.TXT" % i if i % 4 == 0 else "NOTE%05d.TXT" % i)
    members = [(n, ("%s of archive %d\n" % (n, i)).encode() * 4) for n in names]
    outer = [("OUT%d.TXT" % k, b"outer member\n" * 4) for k in range(3)]
    if nest:
        members = outer + [("IN%05d.LZH" % i, archive(members))]
    with open(os.path.join(d, "ARC%05d.LZH" % i), "wb") as f:
        if compressed:
            method, packed, size, crc = compressed
            f.write(archive(outer)[:-1] + packed_member("INNER.LZH", method, packed, size, crc) + b"\0")
        else:
            f.write(archive(members))
open(os.path.join(root, ".complete"), "w").close()
PY
}


export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD
export ZEK_LHA=$build/zek-lha   # the bench driver does not lie beside it
mkdir -p "$work"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
result=$work/ZEK.DAT

# zek_run OPTIONS: one headless search of D:\ for READ*.TXT, W on so that the
# matches can be counted; sets zek_count. The keys answer the start prompt and
# leave the selection screen.
zek_run() {
    rm -f "$result"
    "$headless" '\r\e\r\e' "$1" 'D:\' 'READ*.TXT' >/dev/null || true
    zek_count=$(grep -c '>READ' "$result" || true)
}

# syscalls_per_archive COUNT OPTIONS: strace's counts of one run, per archive.
syscalls_per_archive() {
    command -v strace >/dev/null || return 0
    local n=$1 options=$2 log=$work/strace.txt
    rm -f "$result"
    strace -f -c -o "$log" "$headless" '\r\e\r\e' "$options" 'D:\' 'READ*.TXT' >/dev/null 2>&1 || true
    awk -v n="$n" '$1 ~ /^[0-9.]+$/ && $NF ~ /^[a-z_0-9]+$/ && $NF != "total" { c[$NF] = $4 }
        END { for (k in c) if (c[k] / n >= 0.5) printf "    %-16s %6.2f per archive\n", k, c[k] / n }' "$log" |
        sort -k2 -g -r | head -14
}

status=0

for count in $counts; do
    tree=$data/archives-$count
    make_tree "$tree" "$count" 0
    export ZEK_DRIVES="C=/;D=$tree"
    find "$tree" -type f >/dev/null   # warm the cache
    compare archive_search "SL-$count/lhasa_l_loop" "<=0.05" "$runs" \
        "rm -f '$result'; '$headless' '\\r\\e\\r\\e' /SLW 'D:\\' 'READ*.TXT' >/dev/null; grep -c '>READ' '$result'" \
        "find '$tree' -name '*.LZH' | sort | while read -r f; do lhasa l \"\$f\"; done | grep -ci 'read[0-9]*\\.txt'" ||
        status=1
    if [ "$count" = "$(echo $counts | cut -d' ' -f1)" ]; then
        echo "  system calls of zek /SL per archive (in-process listing):"
        syscalls_per_archive "$count" /SL
        # The same search with zek-lha run as a process per archive, as it
        # was before: a copy whose mark is spoilt is not taken for our own.
        unmarked=$work/zek-lha-unmarked
        LC_ALL=C sed 's/zek-lha listing /zek-lha listinG /' "$build/zek-lha" >"$unmarked"
        chmod +x "$unmarked"
        t0=$(now)
        ZEK_LHA=$unmarked zek_run /SLW
        t1=$(now)
        echo "  zek /SL with zek-lha run as a process per archive: $(elapsed "$t0" "$t1")s, $zek_count matches"
        # The same search with the work area on tmpfs: what is left of the
        # per-archive cost is mostly the work directory on this file system.
        if [ -d /dev/shm ] && [ -w /dev/shm ]; then
            shm=$(mktemp -d /dev/shm/zek-bench.XXXXXX)
            t0=$(now)
            TMP="C:$(printf '%s' "$shm" | tr / '\\')" "$headless" '\r\e\r\e' /SL 'D:\' 'READ*.TXT' >/dev/null || true
            t1=$(now)
            rm -rf "$shm"
            echo "  zek /SL with the work area on tmpfs: $(elapsed "$t0" "$t1")s"
            # As on a desktop session, whose $XDG_RUNTIME_DIR is on tmpfs: the
            # run's work directories go there.
            shm=$(mktemp -d /dev/shm/zek-bench.XXXXXX)
            chmod 700 "$shm"
            t0=$(now)
            XDG_RUNTIME_DIR=$shm zek_run /SLW
            t1=$(now)
            rm -rf "$shm"
            echo "  zek /SL with XDG_RUNTIME_DIR on tmpfs: $(elapsed "$t0" "$t1")s, $zek_count matches"
        fi
        if [ "${TMUX:-0}" = 1 ] && command -v tmux >/dev/null; then
            echo "  zek /SL in tmux: $(tmux_run /SL 'D:\' 'READ*.TXT')s"
        fi
    fi
done

tree=$data/nested-$nested
make_tree "$tree" "$nested" 1
export ZEK_DRIVES="C=/;D=$tree"
find "$tree" -type f >/dev/null
unpack=$data/unpack
compare archive_search "SN-stored-$nested/lhasa_e+l_loop" "<=0.2" "$runs" \
    "rm -f '$result'; '$headless' '\\r\\e\\r\\e' /SNW 'D:\\' 'READ*.TXT' >/dev/null; grep -c '>READ' '$result'" \
    "rm -rf '$unpack'; mkdir -p '$unpack'; find '$tree' -name '*.LZH' | sort | while read -r f; do
        inner=\$(basename \"\$f\" | sed 's/^ARC/in/; s/LZH\$/lzh/'); lhasa eq2fw='$unpack' \"\$f\" \"\$inner\" && lhasa l '$unpack'/\"\$inner\"
     done | grep -ci 'read[0-9]*\\.txt'" || status=1
rm -rf "$unpack"
echo "  system calls of zek /SN per archive (stored inner archives: extracted in-process):"
syscalls_per_archive "$nested" /SN

# Compressed inner archives: each must be decoded before it can be listed.
tree=$data/nested-lh5-$nested
make_tree "$tree" "$nested" 2
export ZEK_DRIVES="C=/;D=$tree"
find "$tree" -type f >/dev/null
compare archive_search "SN-lh5-$nested/lhasa_e+l_loop" "<=0.2" "$runs" \
    "rm -f '$result'; '$headless' '\\r\\e\\r\\e' /SNW 'D:\\' '*.DOC' >/dev/null; grep -c '>FILE.DOC' '$result'" \
    "rm -rf '$unpack'; mkdir -p '$unpack'; find '$tree' -name '*.LZH' | sort | while read -r f; do
        lhasa eq2fw='$unpack' \"\$f\" inner.lzh && lhasa l '$unpack'/inner.lzh
     done | grep -ci 'file\\.doc'" || status=1
rm -rf "$unpack"
echo "  system calls of zek /SN per archive (compressed inner archives):"
syscalls_per_archive "$nested" /SN

left=$(find "$work" -mindepth 1 ! -name ZEK.DAT ! -name ZEK.IDX ! -name strace.txt ! -name zek-lha-unmarked | wc -l)
[ "$left" -eq 0 ] || { echo "WORK AREA NOT EMPTY: $left entries" >&2; status=1; }
exit $status
