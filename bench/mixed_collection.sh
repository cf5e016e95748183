#!/usr/bin/env bash
# A mixed collection: 3,600 containers of twelve kinds (LZH, PMarc-style
# .PMA, ZIP, 7-Zip, tar.gz, cpio, CAB, ARJ, FAT floppy image raw and in the
# FDI form, ISO 9660, a CD image as cue sheet and track), five files in each
# and a READnnnn.TXT in one of four, searched with zek /SL against the loop of
# the tools a user would call on each one (lhasa l, unzip -l, 7z l, bsdtar -tf,
# arj l, mdir -/ -i, isoinfo -l), the same READ names counted by both (lhasa shows DOS names in
# lower case: counted in any case). Medians of the pairwise
# ratios zek/loop.
#
#   bench/mixed_collection.sh [BUILD_DIR]    (BENCH_RUNS=N)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BUILD_DIR:-$here/build}}" && pwd)
runs=${BENCH_RUNS:-5}
data=$build/bench-data
tree=$data/mixed-collection
zek=$build/zek
[[ -x $zek ]] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
for t in lhasa unzip 7z bsdtar arj mdir mcopy mkfs.fat zip tar cpio gcab python3 xorriso isoinfo; do
    command -v "$t" >/dev/null || { echo "$t is needed" >&2; exit 1; }
done
. "$(dirname "$0")/common.bash"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null BENCH_DIR=$here/bench

# (.complete-cd: a tree made before the FDI, ISO and cue kinds were among them
# is made again.)
if [[ ! -f $tree/.complete-cd ]]; then
    echo "generating $tree ..."
    rm -rf "$tree"
    mkdir -p "$tree"
    work=$data/mixed-work
    rm -rf "$work" && mkdir -p "$work"
    mkfs.fat -C -S 1024 -s 1 -f 2 -r 192 -M 0xFE -g 2/8 -F 12 "$work/floppy.img" 1232 >/dev/null
    for i in $(seq 0 299); do
        d=$tree/D$(printf %02d $((i / 30)))
        mkdir -p "$d"
        f=$work/f$i
        rm -rf "$f" && mkdir -p "$f"
        for k in 1 2 3 4; do printf 'data %s %s\r\n' "$i" "$k" > "$f/FILE$k.DAT"; done
        if (( i % 4 == 0 )); then printf 'read\r\n' > "$f/READ$(printf %04d "$i").TXT"; else printf 'note\r\n' > "$f/NOTE$(printf %04d "$i").TXT"; fi
        n=$(printf %04d "$i")
        (cd "$f" && zip -q "$d/Z$n.ZIP" ./* && 7z a -bd -bso0 "$d/S$n.7Z" ./* && tar czf "$d/T$n.TGZ" ./* &&
            ls | cpio -o -H newc --quiet > "$d/C$n.CPIO" && gcab -c "$d/B$n.CAB" ./* &&
            arj a -y "$d/A$n.ARJ" * </dev/null >/dev/null)
        cp "$work/floppy.img" "$d/F$n.HDM" && mcopy -i "$d/F$n.HDM" "$f"/* ::/
        # The same floppy behind an FDI header (0x90: 2HD, 4,096-byte header).
        python3 -c 'import struct, sys
raw = open(sys.argv[1], "rb").read()
head = struct.pack("<8I", 0, 0x90, 4096, len(raw), 1024, 8, 2, 77).ljust(4096, b"\0")
open(sys.argv[2], "wb").write(head + raw)' "$d/F$n.HDM" "$d/G$n.FDI"
        xorriso -as mkisofs -quiet -o "$d/I$n.ISO" "$f" 2>/dev/null
        # A one-track CD image: the cue sheet and its MODE1/2048 track.
        cp "$d/I$n.ISO" "$d/K$n.BIN"
        printf 'FILE "K%s.BIN" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n' "$n" > "$d/K$n.CUE"
        python3 - "$f" "$d/L$n.LZH" "$d/P$n.PMA" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["BENCH_DIR"]))
from lzh_stored import archive, crc16, packed_member
src, lzh, pma = sys.argv[1:4]
members = [(n, open(os.path.join(src, n), "rb").read()) for n in sorted(os.listdir(src))]
open(lzh, "wb").write(archive(members))
# The same members stored with PMarc's method.
open(pma, "wb").write(b"".join(packed_member(n, b"-pm0-", d, len(d), crc16(d)) for n, d in members) + b"\0")
PY
    done
    rm -rf "$work"
    touch "$tree/.complete" "$tree/.complete-cd"
fi

loop='for f in $(find '"$tree"' -type f ! -name ".complete*" | sort); do case $f in
  *.LZH|*.PMA) lhasa l "$f" ;; *.ZIP) unzip -l "$f" ;; *.7Z) 7z l "$f" ;;
  *.TGZ|*.CPIO|*.CAB) bsdtar -tf "$f" ;; *.ARJ) arj l "$f" </dev/null ;; *.HDM) mdir -/ -b -i "$f" ;;
  *.FDI) mdir -/ -b -i "$f@@4096" ;; *.ISO) isoinfo -l -i "$f" ;; *.CUE) bsdtar -tf "${f%.CUE}.BIN" ;;
  esac; done 2>/dev/null | grep -ci "READ[0-9]*\.TXT"'
export ZEK_DRIVES="C=/;D=$tree" LC_ALL=C.UTF-8
unset ZEK_ARCHIVES
compare mixed_collection "zek/tool-loop" "<=1.0" "$runs" \
    "$zek /SL 'D:\\' 'READ*.TXT' </dev/null | grep -c '>'" "$loop"
