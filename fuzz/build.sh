#!/usr/bin/env bash
# Builds the container fuzzer (fuzz/container_fuzz.cpp) with clang's
# libFuzzer under AddressSanitizer and UBSan, on zek-lha's own sources and a
# copy of liblhasa compiled from Debian's source package with the same
# instrumentation (scripts/prepare.sh test fetches it into build/).
# Needs clang and libclang-rt-14-dev. Output: build-fuzz/container_fuzz.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-fuzz"
lhasa="$top/build/lhasa-source/lib"
[ -f "$lhasa/lha_reader.c" ] || { echo "no liblhasa sources in $lhasa: run scripts/prepare.sh test" >&2; exit 1; }
mkdir -p "$out/generated" "$out/obj"
printf '#pragma once\n#define ZEK_LHA_LISTING_ID "fuzz"\n' >"$out/generated/zek_lha_listing_id.h"
libarchive=$(pkg-config --variable=includedir libarchive)
instrument=(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
objects=()
commands=()
# liblhasa: someone else's code, its own warnings are not ours to fail on; its
# bit reader shifts zero bytes by out-of-range counts on every archive.
for c in crc16 ext_header lha_arch_unix lha_decoder lha_endian lha_file_header lha_input_stream \
  lha_basic_reader lha_reader macbinary null_decoder lh1_decoder lh5_decoder lh6_decoder lh7_decoder \
  lhx_decoder lz5_decoder lzs_decoder pm1_decoder pm2_decoder; do
  commands+=("clang ${instrument[*]} -fno-sanitize=shift -w -I'$lhasa' -I'$lhasa/public' -c '$lhasa/$c.c' -o '$out/obj/$c.o'")
  objects+=("$out/obj/$c.o")
done
sources=("$top"/tools/zek-lha/*.cpp "$top"/tools/zek-lha/readers/*.cpp "$top/fuzz/container_fuzz.cpp")
for s in "${sources[@]}"; do
  [ "$(basename "$s")" = main.cpp ] && continue
  o="$out/obj/$(basename "$s" .cpp).o"
  commands+=("clang++ -std=c++20 -Wall -Wextra -Werror ${instrument[*]} -DZEK_LHA_UNMARKED \
    -DZEK_LIBARCHIVE_HEADER='\"$libarchive/archive.h\"' -DZEK_LIBARCHIVE_ENTRY_HEADER='\"$libarchive/archive_entry.h\"' \
    -I'$top/tools/zek-lha' -I'$top/tools/zek-lha/readers' -I'$top/src' -I'$out/generated' -I'$lhasa/public' \
    -c '$s' -o '$o'")
  objects+=("$o")
done
# Four at a time: the machine is shared.
printf '%s\0' "${commands[@]}" | xargs -0 -P4 -n1 bash -c
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -ldl -o "$out/container_fuzz"
echo "$out/container_fuzz"
