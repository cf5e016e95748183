#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) needs,
# quietly when nothing is missing, then configures and builds in build/:
#   prepare.sh         zek and its archiver zek-lha only (what ./run runs)
#   prepare.sh bench   everything the benchmarks need
#   prepare.sh test    everything, the tests included
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
packages=(cmake g++ make pkg-config liblhasa-dev libncurses-dev libarchive-dev)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev tmux zsh fish dosfstools mtools xorriso zip)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi
build="$top/build"
# Configured again for the tests when an earlier configure found no GoogleTest.
if [ ! -f "$build/CMakeCache.txt" ] || { [ "$mode" = test ] && [ ! -d "$build/tests" ]; }; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=()
[ "$mode" = run ] && targets=(--target zek zek-lha)
log="$build/build.log"
if ! cmake --build "$build" -j"$(nproc)" "${targets[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
