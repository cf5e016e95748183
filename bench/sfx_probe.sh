#!/usr/bin/env bash
# What telling a self-extracting archive from a plain program costs the walk:
# zek /SL 'D:\' 'READ*.TXT' over a tree of plain programs (.EXE and .COM, no
# archive in any), with the programs tried (ZEK_ARCHIVES=+EXE,COM: each one
# gets a short read of its two ends) against the default kinds (no program
# opened). Both find nothing; the ratio is the median of the pairwise
# ratios. Two trees: programs only, and a collection where one file in ten
# is a program.
#
#   bench/sfx_probe.sh [BUILD_DIR]    (BENCH_FILES=N BENCH_RUNS=N)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$here/build}}" && pwd)
files=${BENCH_FILES:-20000}
runs=${BENCH_RUNS:-10}
data=$build/bench-data
zek=$build/zek
[[ -x $zek ]] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
. "$(dirname "$0")/common.bash"

# 100 files a directory; a program is an MZ header and a few KiB to 60 KiB
# of code-like bytes; the other files of the mixed tree are text and data.
for tree in programs mixed; do
    dir=$data/sfx-$tree-$files
    [[ -f $dir/.complete ]] && continue
    rm -rf "$dir"
    python3 - "$dir" "$files" "$tree" <<'PY'
import os, random, sys
root, files, tree = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(30)
code = bytes(random.getrandbits(8) for _ in range(65536))
for i in range(files):
    d = os.path.join(root, "D%03d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    size = random.randint(2000, 60000)
    if tree == "programs" or i % 10 == 0:
        pages = (size + 511) // 512
        body = b"MZ" + (size % 512).to_bytes(2, "little") + pages.to_bytes(2, "little") + bytes(26) + code
        name = "PROG%05d.%s" % (i, "COM" if i % 3 == 0 else "EXE")
    else:
        body = code
        name = "FILE%05d.%s" % (i, ("TXT", "DAT", "DOC", "BMP")[i % 4])
    with open(os.path.join(d, name), "wb") as f:
        f.write(body[:size])
open(os.path.join(root, ".complete"), "w").close()
PY
done

status=0
for tree in programs mixed; do
    dir=$data/sfx-$tree-$files
    run="LC_ALL=C.UTF-8 ZEK_DRIVES='C=/;D=$dir' $zek /SL 'D:\\' 'READ*.TXT' </dev/null | wc -l"
    compare sfx_probe "$tree-probed/not-tried" "<=1.1" "$runs" \
        "ZEK_ARCHIVES=+EXE,COM $run" "env -u ZEK_ARCHIVES $run" || status=1
done
exit $status
