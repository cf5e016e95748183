#!/bin/sh
# Disk-image search: zek /SL over a tree of 1,000 PC-98 2HD floppy images
# (raw FAT12, 1024-byte sectors) against a shell loop that runs
# `mdir -/ -i IMAGE` (mtools) on each of them, the same number of names found
# by both. Whole processes through compare (common.bash): in turn, match
# counts compared (the script fails when they differ), medians of the
# pairwise ratios zek / loop (aim: at most 0.05).
# Usage: bench/image_search.sh [BUILD_DIR]   (default: build)
# The images are generated once (sparse files) under BUILD_DIR/bench-data/images.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
headless=$build/bench/headless_search
data=$build/bench-data
tree=$data/images
work=$data/image-work
runs=${RUNS:-5}

[ -x "$build/zek" ] || { echo "missing $build/zek: build first" >&2; exit 1; }
[ -x "$build/zek-lha" ] || { echo "missing $build/zek-lha: build first" >&2; exit 1; }
[ -x "$headless" ] || { echo "missing $headless: build first (cmake --build $build)" >&2; exit 1; }
for t in mkfs.fat mcopy mmd mdir python3; do
    command -v "$t" >/dev/null || { echo "$t is needed (dosfstools, mtools, python3)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

if [ ! -f "$tree/.complete" ]; then
    echo "generating $tree ..."
    rm -rf "$tree"
    mkdir -p "$tree"
    # One template floppy: 9 files in the root, 3 in a subdirectory; each
    # image is a copy with its own numbers in the names, and one in four
    # holds a READnnnn.TXT.
    tmpl=$data/image-template
    rm -rf "$tmpl" && mkdir -p "$tmpl/files"
    for k in 0 1 2 3 4 5; do printf 'data %s\r\n' "$k" > "$tmpl/files/FILE$k.DAT"; done
    printf 'doc\r\n' > "$tmpl/files/DOCXXXX.DOC"
    printf 'note\r\n' > "$tmpl/files/NOTEXXXX.TXT"
    printf 'install\r\n' > "$tmpl/files/INSTALL.BAT"
    mkfs.fat -C -S 1024 -s 1 -f 2 -r 192 -M 0xFE -g 2/8 -F 12 "$tmpl/t.img" 1232 >/dev/null
    mcopy -i "$tmpl/t.img" "$tmpl/files"/* ::/
    mmd -i "$tmpl/t.img" ::/SUB
    for k in 1 2 3; do printf 'sub %s\r\n' "$k" > "$tmpl/files/SUB$k.TXT"; mcopy -i "$tmpl/t.img" "$tmpl/files/SUB$k.TXT" ::/SUB/; done
    python3 - "$tmpl/t.img" "$tree" <<'PY'
import os, sys
image = open(sys.argv[1], "rb").read()
root = sys.argv[2]
for i in range(1000):
    d = os.path.join(root, "dir%02d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    data = image.replace(b"DOCXXXX DOC", b"DOC%04d DOC" % i)
    note = (b"READ%04dTXT" if i % 4 == 0 else b"NOTE%04dTXT") % i
    data = data.replace(b"NOTEXXXXTXT", note)
    # Sparse: only the blocks that hold something are written.
    with open(os.path.join(d, "GAME%04d.HDM" % i), "wb") as f:
        f.truncate(len(data))
        for at in range(0, len(data), 4096):
            block = data[at:at + 4096]
            if block.strip(b"\0"):
                f.seek(at)
                f.write(block)
open(os.path.join(root, ".complete"), "w").close()
PY
    rm -rf "$tmpl"
fi

mkdir -p "$work"
rm -rf "$work/\$ZEK"
export ZEK_DRIVES="C=/;D=$tree"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD ZEK_ARCHIVES
export ZEK_LHA=$build/zek-lha   # the bench driver does not lie beside it
result=$work/ZEK.DAT

. "$(dirname "$0")/common.bash"

find "$tree" -type f -exec cat {} + >/dev/null   # warm the cache

status=0
# zek writes its matches with W so that they can be counted; the keys answer
# the start prompt and leave the selection screen.
compare image_search "SL-images/mdir_loop" "<=0.05" "$runs" \
    "rm -f '$result'; '$headless' '\\r\\e\\r\\e' /SLW 'D:\\' 'READ*.TXT' >/dev/null; grep -c '>READ' '$result'" \
    "find '$tree' -name '*.HDM' | sort | while read -r f; do mdir -/ -i \"\$f\"; done | grep -c '^READ[0-9]* *TXT'" ||
    status=1
left=$(find "$work" -mindepth 1 ! -name ZEK.DAT ! -name ZEK.IDX | wc -l)
[ "$left" -eq 0 ] || { echo "WORK AREA NOT EMPTY: $left entries" >&2; status=1; }
exit $status
