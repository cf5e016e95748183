#!/usr/bin/env bash
# Lists 1,000 small archives with zek-lha and with lhasa in the same run and
# prints the time ratio (zek-lha / lhasa; below 1.0 means zek-lha is faster).
# The archives are copies of the committed test archives under new names,
# made once and kept in build/bench-data/lha.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zeklha=${ZEK_LHA:-$top/build/zek-lha}
count=${COUNT:-1000}
rounds=${ROUNDS:-5}
data="$top/build/bench-data/lha"

if [ ! -x "$zeklha" ]; then
  "$top/scripts/prepare.sh" >/dev/null || true
fi
[ -x "$zeklha" ] || { echo "zek-lha not built: $zeklha" >&2; exit 1; }
if ! command -v lhasa >/dev/null; then
  echo "installing lhasa" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y -qq lhasa >&2
fi

if [ ! -f "$data/.done-$count" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  samples=(TOOLS OUTER JAPAN SUBDIR LONGNAME LOWER)
  for ((i = 0; i < count; i++)); do
    s=${samples[i % ${#samples[@]}]}
    cp "$top/tests/fixtures/$s.LZH" "$(printf '%s/A%04d.LZH' "$data" "$i")"
  done
  touch "$data/.done-$count"
fi

# Seconds (with fractions) one listing pass over every archive takes.
pass() {
  local start end f
  start=$(date +%s.%N)
  for f in "$data"/*.LZH; do
    "$@" "$f" >/dev/null 2>&1 || true
  done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# The two tools take turns, so a load that comes and goes hits both alike;
# the best pass of each counts.
pass "$zeklha" l >/dev/null   # warm the cache
z="" l=""
for ((r = 0; r < rounds; r++)); do
  t=$(pass "$zeklha" l)
  if [ -z "$z" ] || awk -v t="$t" -v b="$z" 'BEGIN { exit !(t < b) }'; then z=$t; fi
  t=$(pass lhasa l)
  if [ -z "$l" ] || awk -v t="$t" -v b="$l" 'BEGIN { exit !(t < b) }'; then l=$t; fi
done
printf 'archives: %d (best of %d passes)\n' "$count" "$rounds"
printf 'zek-lha l: %.3f s\n' "$z"
printf 'lhasa l:   %.3f s\n' "$l"
ratio=$(awk -v z="$z" -v l="$l" 'BEGIN { printf "%.2f", z / l }')
printf 'ratio zek-lha/lhasa: %s\n' "$ratio"
# For bench/run: RATIO benchmark compared value aim
echo "RATIO lha_list zek-lha_l/lhasa_l $ratio <=1.0"
