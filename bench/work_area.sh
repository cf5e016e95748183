#!/bin/sh
# The run's private work directories and the catalogue's whole lines.
#  1. zek /SL in pipe mode over 1,000 small archives with the work
#     directories on the disk (TMP) and on a memory-backed runtime directory
#     (XDG_RUNTIME_DIR on /dev/shm), through compare (common.bash).
#  2. The long kill loop: ROUNDS (default 200) /SLNW runs ended by SIGINT,
#     SIGTERM, SIGHUP or SIGKILL at random moments; afterwards every line of
#     ZEK.DAT must be a whole CR LF line, a directory line or an entry line,
#     and a last full run and a /R search must succeed.
# Usage: bench/work_area.sh [BUILD_DIR]   (default: build)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
data=$build/bench-data
tree=$data/work-area-archives
work=$data/work-area-tmp
runs=${RUNS:-3}
rounds=${ROUNDS:-200}

[ -x "$build/zek" ] || { echo "missing $build/zek: build first" >&2; exit 1; }

if [ ! -f "$tree/.complete" ]; then
    echo "generating $tree ..."
    rm -rf "$tree"
    PYTHONPATH="$here/bench" python3 - "$tree" <<'PY'
import os, sys
from lzh_stored import member

root = sys.argv[1]
for i in range(1000):
    d = os.path.join(root, "dir%02d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "ARC%04d.LZH" % i), "wb") as f:
        for n in ["FILE%d.DAT" % k for k in range(6)] + ["READ%04d.TXT" % i]:
            f.write(member(n, ("%s of archive %d\n" % (n, i)).encode() * 4))
        f.write(b"\0")
open(os.path.join(root, ".complete"), "w").close()
PY
fi

. "$(dirname "$0")/common.bash"

rm -rf "$work"
mkdir -p "$work"
export ZEK_DRIVES="C=/;D=$tree"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
export LC_ALL=C.UTF-8
export ZEK_LHA=$build/zek-lha
unset ZEKS ZEKP ZEKD

shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm=$(mktemp -d /dev/shm/zek-bench.XXXXXX)
    chmod 700 "$shm"
fi
trap 'rm -rf "$shm"' EXIT

if [ -n "$shm" ]; then
    # The same search with the work directories on tmpfs and on the disk:
    # the goal is the same speed on both (aim 1.0 either way).
    compare work_area "SL-runtime(tmpfs)/disk(TMP)" "~1.0" "$runs" \
        "XDG_RUNTIME_DIR='$shm' '$build/zek' /SL 'D:\\' 'READ*.TXT' </dev/null | wc -l" \
        "env -u XDG_RUNTIME_DIR '$build/zek' /SL 'D:\\' 'READ*.TXT' </dev/null | wc -l" || exit 1
else
    echo "no /dev/shm: the runtime directory case is skipped"
fi

# 2. The kill loop over a tree that takes a few tens of milliseconds.
ktree=$data/work-area-kill
if [ ! -f "$ktree/.complete" ]; then
    rm -rf "$ktree"
    for d in 1 2 3; do
        mkdir -p "$ktree/D$d"
        (cd "$ktree/D$d" && seq -f "D${d}_%04g.TXT" 0 1499 | xargs touch)
    done
    mkdir -p "$ktree/ARC"
    cp "$here/tests/fixtures/OUTER.LZH" "$here/tests/fixtures/TOOLS.LZH" "$ktree/ARC/"
    touch "$ktree/.complete"
fi
export ZEK_DRIVES="C=/;D=$ktree;E=$work"
export TMP='E:\'
rm -f "$work/ZEK.DAT"
signals="INT TERM HUP KILL"
i=0
while [ "$i" -lt "$rounds" ]; do
    sig=$(echo $signals | cut -d' ' -f$((i % 4 + 1)))
    "$build/zek" /SLNW 'D:\' '*.*' </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$(awk -v s="$i" 'BEGIN{srand(s); printf "%02d", int(rand()*40)}')"
    kill -s "$sig" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    i=$((i + 1))
done
python3 - "$work/ZEK.DAT" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data == b"" or data.endswith(b"\r\n"), "the file ends inside a line"
lines = data.split(b"\r\n")[:-1] if data else []
dirs = entries = 0
for n, line in enumerate(lines):
    assert line and b"\r" not in line and b"\n" not in line, "torn line %d" % n
    if len(line) > 1 and line[1:2] == b":":
        dirs += 1
    else:
        entries += 1
print("kill loop: %d directory lines, %d entry lines, every line whole" % (dirs, entries))
PY
"$build/zek" /SLNW 'D:\' '*.*' </dev/null >/dev/null
"$build/zek" /R 'E:\ZEK.DAT' 'D1_0000.TXT' </dev/null >/dev/null
echo "kill loop: $rounds rounds, the next run and /R work"
