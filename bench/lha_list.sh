#!/usr/bin/env bash
# Lists 1,000 small archives one by one with zek-lha and with lhasa: a shell
# loop of `zek-lha l` against a loop of `lhasa l`, each summing the member
# counts of the listings' total lines, so both must have listed every member
# of every archive. Whole processes in turn, counts compared (the script fails
# when they differ), medians of the pairwise ratios.
# The archives are copies of the committed test archives under new names,
# made once and kept in BUILD_DIR/bench-data/lha (an archive with a directory
# entry is left out: lhasa counts the directory as a member, zek-lha does not).
# Usage: bench/lha_list.sh [BUILD_DIR]   (COUNT=N RUNS=N)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zeklha=$build/zek-lha
count=${COUNT:-1000}
runs=${RUNS:-7}
data=$build/bench-data/lha

[ -x "$zeklha" ] || { echo "missing $zeklha: build first (cmake --build $build)" >&2; exit 1; }
command -v lhasa >/dev/null || { echo "lhasa is needed (Debian: apt-get install lhasa)" >&2; exit 1; }
. "$(dirname "$0")/common.bash"

if [ ! -f "$data/.done-$count-v2" ]; then
    rm -rf "$data"
    mkdir -p "$data"
    samples=(TOOLS OUTER JAPAN LONGNAME LOWER)
    for ((i = 0; i < count; i++)); do
        s=${samples[i % ${#samples[@]}]}
        cp "$here/tests/fixtures/$s.LZH" "$(printf '%s/A%04d.LZH' "$data" "$i")"
    done
    touch "$data/.done-$count-v2"
fi

# The members of every listing, from its total line ("5 files").
total='{ for (i = 1; i < NF; i++) if ($(i + 1) ~ /^files?$/) s += $i } END { print s + 0 }'
compare lha_list "zek-lha_l/lhasa_l" "<=1.0" "$runs" \
    "for f in '$data'/*.LZH; do '$zeklha' l \"\$f\"; done 2>/dev/null | awk '$total'" \
    "for f in '$data'/*.LZH; do lhasa l \"\$f\"; done 2>/dev/null | awk '$total'"
