#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) needs,
# quietly when nothing is missing, then configures and builds in build/:
#   prepare.sh                 zek and its archiver zek-lha only (what ./run runs)
#   prepare.sh bench           everything the benchmarks need
#   prepare.sh test            everything, the tests included
#   prepare.sh test sanitize   the same under AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
packages=(cmake g++ make pkg-config liblhasa-dev libncurses-dev libarchive-dev)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev tmux zsh fish dosfstools mtools xorriso zip unzip lhasa libarchive-tools genisoimage
    p7zip-full cpio gcab ncompress zstd xz-utils bzip2 bchunk ccd2iso iat nrg2iso arj fdisk)
fi
# The tools the benchmarks compare with.
if [ "$mode" = bench ]; then
  packages+=(lhasa plocate mtools dosfstools tmux time fd-find unzip arj)
  # ripgrep where Debian has it (the content search benchmark).
  if apt-cache show ripgrep >/dev/null 2>&1; then packages+=(ripgrep); fi
fi
build="$top/build"
sanitize=OFF
if [ "${2:-}" = sanitize ]; then
  build="$top/build-asan"
  sanitize=ON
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
# The tests run an archiver built on an instrumented copy of liblhasa, made
# from Debian's source package of the installed version, and compare zek-lha
# with the test corpora of liblhasa's and libarchive's source packages. apt
# fetches them with a private source list and state under build/, so the
# system's apt configuration stays as it is.
# fetch_source SOURCE BINARY: SOURCE's package (the version BINARY was built
# from, else the newest) unpacked into build/SOURCE-source.
fetch_source() {
  local source=$1 binary=$2
  local dest="$build/$source-source" apt_dir="$build/$source-apt"
  [ ! -f "$dest/.complete" ] || return 0
  local version codename mirror
  version=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/get"
  # The mirror the machine's own apt sources use for the main archive.
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' || true)
  [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list 2>/dev/null |
    awk '$1 == "deb" && $2 !~ /security/ { print ($2 ~ /^\[/ ? $3 : $2); exit }' || true)
  echo "deb-src $mirror $codename main" >"$apt_dir/sources.list"
  local apt_opts=(-q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1)
  if [ -n "$mirror" ] && apt-get "${apt_opts[@]}" update >"$apt_dir/log" 2>&1 &&
    (cd "$apt_dir/get" && apt-get "${apt_opts[@]}" --download-only source "$source${version:+=$version}" ||
      apt-get "${apt_opts[@]}" --download-only source "$source") >>"$apt_dir/log" 2>&1; then
    rm -rf "$dest"
    mkdir -p "$dest"
    tar -xf "$(ls "$apt_dir"/get/"$source"_*.orig.tar.* | head -1)" -C "$dest" --strip-components=1
    touch "$dest/.complete"
    [ ! -f "$build/CMakeCache.txt" ] || cmake "$build" >/dev/null
  else
    echo "could not fetch $source's source package (see $apt_dir/log)" >&2
    return 1
  fi
}
if [ "$mode" = test ]; then
  fetch_source lhasa liblhasa-dev ||
    echo "zek-lha-asan links the uninstrumented library; the lhasa corpus tests skip" >&2
  fetch_source libarchive libarchive-dev || echo "the libarchive corpus tests skip" >&2
fi
# Configured again for the tests when an earlier configure found no GoogleTest.
if [ ! -f "$build/CMakeCache.txt" ] || { [ "$mode" = test ] && [ ! -d "$build/tests" ]; }; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_SANITIZE=$sanitize >/dev/null
fi
targets=()
[ "$mode" = run ] && targets=(--target zek zek-lha)
log="$build/build.log"
if ! cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
