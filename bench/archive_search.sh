#!/bin/sh
# Archive search: zek /SL over a tree of 1,000 small LZH archives against a
# shell loop that runs `lhasa l` on each of them, in one run, zek both on the
# headless console and in a real terminal (tmux). Prints the times, the match
# counts and the ratios zek / loop (aim: at most 1.0).
# Usage: bench/archive_search.sh [BUILD_DIR]   (default: build)
# The tree is generated once and kept under BUILD_DIR/bench-data/archives.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
headless=$build/bench/headless_search
data=$build/bench-data
tree=$data/archives
work=$data/archive-work
runs=${RUNS:-3}

[ -x "$build/zek" ] || { echo "missing $build/zek: build first" >&2; exit 1; }
[ -x "$build/zek-lha" ] || { echo "missing $build/zek-lha: build first" >&2; exit 1; }
[ -x "$headless" ] || { echo "missing $headless: build first (cmake --build $build)" >&2; exit 1; }
command -v lhasa >/dev/null || { echo "lhasa is needed" >&2; exit 1; }

if [ ! -f "$tree/.complete" ]; then
    echo "generating $tree ..."
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
# 1,000 archives in 20 directories, each holding 8 stored (-lh0-) members with
# level-0 headers; one member in four archives is named READ*.TXT.
import os, struct, sys

def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc

def member(name, data):
    name = name.encode()
    body = b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 0x5A210000, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack("<H", crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data

root = sys.argv[1]
for i in range(1000):
    d = os.path.join(root, "dir%02d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    names = ["FILE%d.DAT" % k for k in range(6)] + ["DOC%04d.DOC" % i]
    names.append("READ%04d.TXT" % i if i % 4 == 0 else "NOTE%04d.TXT" % i)
    with open(os.path.join(d, "ARC%04d.LZH" % i), "wb") as f:
        for n in names:
            f.write(member(n, ("%s of archive %d\n" % (n, i)).encode() * 4))
        f.write(b"\0")
open(os.path.join(root, ".complete"), "w").close()
PY
fi

mkdir -p "$work"
rm -rf "$work/\$ZEK"
export ZEK_DRIVES="C=/;D=$tree"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD
export ZEK_LHA=$build/zek-lha   # the bench driver does not lie beside it
result=$work/ZEK.DAT

. "$(dirname "$0")/common.bash"
best() { tr ' ' '\n' | grep . | sort -n | head -1; }

find "$tree" -type f >/dev/null   # warm the cache

loop_times=""
for i in $(seq "$runs"); do
    t0=$(now)
    loop_count=$(find "$tree" -name '*.LZH' | sort | while read -r f; do lhasa l "$f"; done | grep -ci 'read[0-9]*\.txt')
    t1=$(now)
    loop_times="$loop_times $(elapsed "$t0" "$t1")"
done
loop_time=$(echo "$loop_times" | best)

# The same loop with zek's own archiver: the archiver's share of zek's time.
own_times=""
for i in $(seq "$runs"); do
    t0=$(now)
    find "$tree" -name '*.LZH' | sort | while read -r f; do "$ZEK_LHA" l "$f"; done >/dev/null
    t1=$(now)
    own_times="$own_times $(elapsed "$t0" "$t1")"
done
own_time=$(echo "$own_times" | best)

# zek writes its matches with W so that they can be counted; the keys answer
# the start prompt and leave the selection screen (Esc, Enter, Esc).
zek_times=""
for i in $(seq "$runs"); do
    rm -f "$result"
    t0=$(now)
    "$headless" '\r\e\r\e' /SLW 'D:\' 'READ*.TXT' >/dev/null
    t1=$(now)
    zek_count=$(grep -c '>READ' "$result" || true)
    zek_times="$zek_times $(elapsed "$t0" "$t1")"
done
zek_time=$(echo "$zek_times" | best)

tmux_times=""
if command -v tmux >/dev/null; then
    for i in $(seq "$runs"); do tmux_times="$tmux_times $(tmux_run /SL 'D:\' 'READ*.TXT')"; done
    tmux_time=$(echo "$tmux_times" | best)
fi
left=$(find "$work" -mindepth 1 ! -name ZEK.DAT ! -name ZEK.IDX | wc -l)

echo "1000 archives; best of $runs runs"
echo "sh loop of lhasa l:   ${loop_time}s  $loop_count matches   (runs:$loop_times)"
echo "sh loop of zek-lha l: ${own_time}s   (runs:$own_times)"
echo "zek /SL (headless):   ${zek_time}s  $zek_count matches   (runs:$zek_times)"
[ -z "$tmux_times" ] || echo "zek /SL (tmux):       ${tmux_time}s   (runs:$tmux_times)"
[ "$left" -eq 0 ] || echo "WORK AREA NOT EMPTY: $left entries" >&2
status=0
[ "$loop_count" = "$zek_count" ] || { echo "MATCH COUNTS DIFFER" >&2; status=1; }
python3 - "$zek_time" "$loop_time" "$own_time" "${tmux_time:-0}" <<'PY'
import sys
z, l, o, t = map(float, sys.argv[1:])
print("ratio zek(headless)/loop: %.2f" % (z / l))
if t:
    print("ratio zek(tmux)/loop:     %.2f" % (t / l))
print("ratio zek-lha/lhasa:      %.2f   (the archiver alone)" % (o / l))
# For bench/run: RATIO benchmark compared value aim
print("RATIO archive_search zek(headless)/lhasa_loop %.2f <=1.0" % (z / l))
if t:
    print("RATIO archive_search zek(tmux)/lhasa_loop %.2f <=1.0" % (t / l))
PY
exit $status
