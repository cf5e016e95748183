#!/bin/sh
# Disk search: zek against find on a generated tree of about 303,000 entries
# (3,330 directories, 300,000 files, 3,000 of them named READ*.TXT in mixed
# case), in one run. Prints the times, the match counts and the ratios:
#   zek (real terminal, tmux) / find -iname
#   zek (headless console)    / zek (real terminal)
# Usage: bench/disk_search.sh [BUILD_DIR]   (default: build)
# The tree is generated once and kept under BUILD_DIR/bench-data.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zek=$build/zek
headless=$build/bench/headless_search
data=$build/bench-data
tree=$data/tree
work=$data/work
runs=${RUNS:-5}

for tool in "$zek" "$headless"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

. "$(dirname "$0")/common.bash"
make_search_tree "$tree"

use_search_tree
result=$work/ZEK.DAT

mtime() { stat -c %.9Y "$1"; }
# Entry lines of the result file: every line that is not a directory line.
entries() { grep -cv '^[A-Z]:\\' "$1" | tr -d '\n'; }

# Warm the cache so that every tool reads the same cached tree.
find "$tree" >/dev/null

best() {   # the median of the numbers on standard input
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_find() {
    t0=$(now)
    find_count=$(find "$tree" -iname 'read*.txt' | wc -l)
    t1=$(now)
    find_times="$find_times $(elapsed "$t0" "$t1")"
}

# Headless: the search ends when the result file is written and closed.
run_headless() {
    rm -f "$result"
    out=$("$headless" '\r\e\r\e' /SW 'D:\' 'READ*.TXT')
    start=$(echo "$out" | sed -n 's/^start //p')
    headless_count=$(entries "$result")
    headless_times="$headless_times $(elapsed "$(python3 -c "print($start/1e9)")" "$(mtime "$result")")"
}

# Real terminal: zek in an 80x25 tmux pane; Enter at the start prompt, then the
# selection screen is left with Esc, Enter, Esc.
session=zekbench$$
pane_has() { tmux capture-pane -p -t "$session" | grep -q "$1"; }
run_tmux() {
    rm -f "$result"
    tmux new-session -d -s "$session" -x 80 -y 25 \
        "ZEK_DRIVES='$ZEK_DRIVES' TMP='$TMP' LC_ALL=C.UTF-8 TERM=xterm-256color '$zek' /SW 'D:\\' 'READ*.TXT'; tmux wait-for -S $session"
    n=0
    until pane_has '開始しますか'; do
        sleep 0.02; n=$((n + 1))
        [ "$n" -lt 500 ] || { echo "zek did not show the start prompt" >&2; tmux kill-session -t "$session"; exit 1; }
    done
    t0=$(now)
    tmux send-keys -t "$session" Enter
    # Wait until the result file has stopped changing and the search indicator is gone.
    last=""
    while :; do
        sleep 0.2
        [ -f "$result" ] || continue
        m=$(mtime "$result")
        if [ "$m" = "$last" ] && ! pane_has '検索中'; then break; fi
        if ! tmux has-session -t "$session" 2>/dev/null; then break; fi
        last=$m
    done
    tmux_count=$(entries "$result")
    tmux_times="$tmux_times $(elapsed "$t0" "$(mtime "$result")")"
    tmux send-keys -t "$session" Escape 2>/dev/null || true
    sleep 0.1
    tmux send-keys -t "$session" Enter 2>/dev/null || true
    sleep 0.1
    tmux send-keys -t "$session" Escape 2>/dev/null || true
    tmux wait-for "$session" &
    waiter=$!
    sleep 1
    kill "$waiter" 2>/dev/null || true
    tmux kill-session -t "$session" 2>/dev/null || true
}

# The tools take turns, so that a change in the machine's load hits all of them.
find_times="" headless_times="" tmux_times=""
for i in $(seq "$runs"); do
    run_find
    run_headless
    run_tmux
done
find_time=$(echo "$find_times" | tr ' ' '\n' | grep . | best)
headless_time=$(echo "$headless_times" | tr ' ' '\n' | grep . | best)
tmux_time=$(echo "$tmux_times" | tr ' ' '\n' | grep . | best)

entries_total=$(find "$tree" -mindepth 1 | wc -l)
echo "tree: $entries_total entries; median of $runs runs"
echo "find -iname 'read*.txt':     ${find_time}s  $find_count matches   (runs:$find_times)"
echo "zek /SW READ*.TXT, tmux:     ${tmux_time}s  $tmux_count matches   (runs:$tmux_times)"
echo "zek /SW READ*.TXT, headless: ${headless_time}s  $headless_count matches   (runs:$headless_times)"
if [ "$find_count" != "$tmux_count" ] || [ "$find_count" != "$headless_count" ]; then
    echo "MATCH COUNTS DIFFER" >&2
    status=1
else
    status=0
fi
python3 - "$find_time" "$tmux_time" "$headless_time" <<'PY'
import sys
f, t, h = map(float, sys.argv[1:])
print("ratio zek(tmux)/find:      %.2f" % (t / f))
print("ratio zek(headless)/find:  %.2f" % (h / f))
print("headless vs tmux:          %+.1f%%" % ((h - t) / t * 100))
# For bench/run: RATIO benchmark compared value aim
print("RATIO disk_search zek(tmux)/find %.2f <=1.0" % (t / f))
print("RATIO disk_search zek(headless)/zek(tmux) %.2f 0.95-1.05" % (h / t))
PY
exit $status
