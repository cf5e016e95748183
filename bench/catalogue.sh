#!/bin/sh
# Catalogue search: zek /R over a generated catalogue of 1,000,000 lines with a
# few hundred matches against `grep -ci` for the same name on the same file, in
# one run, zek both on the headless console and in a real terminal (tmux).
# Prints the times, the match counts and the ratios zek / grep (aim: at most 2).
# Usage: bench/catalogue.sh [BUILD_DIR]   (default: build)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
headless=$build/bench/headless_search
data=$build/bench-data
cat_file=$data/catalogue/ZEK.DAT
work=$data/catalogue-work
runs=${RUNS:-5}

[ -x "$build/zek" ] || { echo "missing $build/zek: build first" >&2; exit 1; }
[ -x "$headless" ] || { echo "missing $headless: build first (cmake --build $build)" >&2; exit 1; }

if [ ! -f "$cat_file" ]; then
    echo "generating $cat_file ..."
    mkdir -p "$(dirname "$cat_file")"
    python3 - "$cat_file" <<'PY'
# Directory lines every 40 lines; plain files, archive members and members of
# nested archives; 400 lines hold the name searched for, TARGET42.TXT.
import sys
out = open(sys.argv[1] + ".tmp", "wb")
lines = 0
n = 0
while lines < 1000000:
    if lines % 40 == 0:
        out.write(b"C:\\DATA\\D%05d\\SUB\r\n" % (lines // 40))
    else:
        n += 1
        name = b"TARGET42.TXT" if n % 2500 == 0 else b"F%07d.TXT" % n
        kind = n % 5
        if kind < 3:
            out.write(name.ljust(13) + b"\r\n")
        elif kind == 3:
            out.write(b"ARC%05d.LZH".ljust(13) % (n % 99999) + b">" + name + b"\r\n")
        else:
            out.write(b"ARC%05d.LZH".ljust(13) % (n % 99999) + b">INNER.LZH    >" + name + b"\r\n")
    lines += 1
out.close()
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
PY
fi

mkdir -p "$work"
export ZEK_DRIVES="C=/"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD
cat_dos="C:$(printf '%s' "$cat_file" | tr / '\\')"

. "$(dirname "$0")/common.bash"
best() { tr ' ' '\n' | grep . | sort -n | head -1; }

cat "$cat_file" >/dev/null   # warm the cache

grep_times=""
for i in $(seq "$runs"); do
    t0=$(now)
    grep_count=$(grep -ci 'target42.txt' "$cat_file")
    t1=$(now)
    grep_times="$grep_times $(elapsed "$t0" "$t1")"
done
grep_time=$(echo "$grep_times" | best)

# /RN: every kind of line can match. The keys answer the start prompt and
# leave the selection screen (Esc, Enter, Esc).
zek_times=""
for i in $(seq "$runs"); do
    t0=$(now)
    out=$("$headless" '\r\e\r\e' /RN "$cat_dos" 'target42.txt')
    t1=$(now)
    zek_times="$zek_times $(elapsed "$t0" "$t1")"
done
zek_time=$(echo "$zek_times" | best)
zek_count=$(echo "$out" | sed -n 's/^matches //p')

tmux_times=""
if command -v tmux >/dev/null; then
    for i in $(seq "$runs"); do tmux_times="$tmux_times $(tmux_run /RN "$cat_dos" target42.txt)"; done
    tmux_time=$(echo "$tmux_times" | best)
fi

echo "catalogue: $(wc -l < "$cat_file") lines; best of $runs runs"
echo "grep -ci:         ${grep_time}s  $grep_count matches   (runs:$grep_times)"
echo "zek /RN headless: ${zek_time}s  ${zek_count:-?} matches   (runs:$zek_times)"
[ -z "$tmux_times" ] || echo "zek /RN tmux:     ${tmux_time}s   (runs:$tmux_times)"
python3 - "$grep_time" "$zek_time" "${tmux_time:-0}" <<'PY'
import sys
g, z, t = map(float, sys.argv[1:])
print("ratio zek(headless)/grep: %.2f" % (z / g))
if t:
    print("ratio zek(tmux)/grep:     %.2f" % (t / g))
# For bench/run: RATIO benchmark compared value aim
print("RATIO catalogue zek(headless)/grep %.2f <=2" % (z / g))
if t:
    print("RATIO catalogue zek(tmux)/grep %.2f <=2" % (t / g))
PY
