#!/usr/bin/env bash
# The container fuzzing in one go: builds the libFuzzer target, makes the
# seeds, then for SECONDS runs the target on each corpus (lzh, disk, iso, cd,
# zip, archive) side by side and zek's pipe mode over damaged nested containers with
# two workers, all under the sanitizers. Crashes, timeouts and memory
# exhaustion are kept (in OUT/<kind>/) and the fuzzing goes on past them.
#   fuzz/run.sh SECONDS OUT
# Needs build-asan (./test --sanitize) and build/lhasa-source.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
"$top/fuzz/build.sh" >/dev/null
rm -rf "$out/seeds"
"$top/fuzz/seeds.py" "$out/seeds"
pids=()
for kind in lzh disk iso cd zip archive; do
  mkdir -p "$out/$kind/corpus"
  (cd "$out/$kind" && exec "$top/build-fuzz/container_fuzz" -fork=1 -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=2200000 \
    -artifact_prefix="$out/$kind/" corpus "$out/seeds/$kind" >"$out/$kind/log" 2>&1) &
  pids+=($!)
done
"$top/fuzz/pipe_mode.py" "$top/build-asan" "$out/seeds" "$out/pipe" "$seconds" 2 | tee "$out/pipe.log"
for p in "${pids[@]}"; do wait "$p" || true; done
for kind in lzh disk iso cd zip archive; do
  echo "$kind: $(grep -E '^#[0-9]+' "$out/$kind/log" | tail -1)"
  ls "$out/$kind" | grep -E '^(crash|oom|timeout|leak)-' | sed 's/^/  /' || true
done
