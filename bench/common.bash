# Pieces the benchmark scripts share; sourced by them, not run.

# Times two commands that do the same work, as whole processes, in turn
# (A B A B ...), after one warm-up run of each. Each command is run by sh -c and
# must print the same count (or text) as the other, every time: when they
# differ the function prints COUNTS DIFFER and returns 1. Prints the medians
# of each side and the median of the pairwise ratios A/B, and the line
# "RATIO BENCH LABEL VALUE AIM" that bench/run puts in its table.
compare() {   # BENCH LABEL AIM RUNS CMD_A CMD_B
    python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
bench, label, aim, runs, a, b = sys.argv[1:7]
runs = int(runs)

def once(cmd):
    t0 = time.perf_counter()
    p = subprocess.run(["sh", "-c", cmd], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t0, p.stdout.decode(errors="replace").strip()

once(a)
once(b)
ta, tb, ratios, outs = [], [], [], []
for _ in range(runs):
    x, oa = once(a)
    y, ob = once(b)
    ta.append(x)
    tb.append(y)
    ratios.append(x / y)
    outs += [oa, ob]
print("%s, %d pairs:" % (label, runs))
print("  A: %s" % a)
print("     median %.4f s   (runs: %s)" % (statistics.median(ta), " ".join("%.4f" % t for t in ta)))
print("  B: %s" % b)
print("     median %.4f s   (runs: %s)" % (statistics.median(tb), " ".join("%.4f" % t for t in tb)))
print("  output: %s" % ("; ".join(sorted(set(o.splitlines()[-1] if o else "(none)" for o in outs)))))
r = statistics.median(ratios)
print("  median of the pairwise ratios A/B: %.3f" % r)
if len(set(outs)) != 1:
    print("COUNTS DIFFER in %s: %s" % (label, sorted(set(outs))[:4]), file=sys.stderr)
    print("RATIO %s %s %.2f(COUNTS-DIFFER) %s" % (bench, label, r, aim))
    sys.exit(1)
print("RATIO %s %s %.2f %s" % (bench, label, r, aim))
PY
}

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$2"; }

# The tree of the disk-search and pipe-mode benchmarks (303,331 entries, 3,000
# of them READ*.TXT in either case), generated once.
make_search_tree() {   # DIR
    local dir=$1
    [ -f "$dir/.complete" ] && return
    echo "generating $dir ..."
    rm -rf "$dir"
    python3 - "$dir" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for a in range(30):
    for b in range(10):
        for c in range(10):
            d = os.path.join(root, "d%02d" % a, "s%d" % b, "t%d" % c)
            os.makedirs(d)
            names = ["READ%04d.TXT" % n if n % 2 else "read%04d.txt" % n,
                     "readme.doc", "thread%d.txt" % n, "README"]
            names += ["f%05d.dat" % (n * 100 + i) for i in range(48)]
            names += ["doc%d.c" % i for i in range(48)]
            for name in names:
                open(os.path.join(d, name), "w").close()
            n += 1
open(os.path.join(root, ".complete"), "w").close()
PY
}

# The environment of a search of that tree: D: is the tree, C: the host root,
# so the work area $work is named by its host path.
use_search_tree() {
    mkdir -p "$work"
    export ZEK_DRIVES="C=/;D=$tree"
    export TMP="C:$(printf '%s' "$work" | tr / '\\')"
    export LC_ALL=C.UTF-8
    unset ZEKS ZEKP ZEKD
}

# zek in a real terminal: an 80x25 tmux pane; Enter at the start prompt, the
# time taken until the selection screen replaces the running list; then Esc,
# Enter, Esc leave it.
tmux_run() {   # ARG...; prints the seconds (needs $build, ZEK_DRIVES, TMP)
    session=zekbench$$
    cmd="ZEK_DRIVES='$ZEK_DRIVES' TMP='$TMP' ZEK_LHA='${ZEK_LHA:-}' LC_ALL=C.UTF-8 TERM=xterm-256color '$build/zek'"
    for a in "$@"; do cmd="$cmd '$a'"; done
    tmux new-session -d -s "$session" -x 80 -y 25 "$cmd"
    n=0
    until tmux capture-pane -p -t "$session" | grep -q '開始しますか'; do
        sleep 0.02; n=$((n + 1))
        [ "$n" -lt 500 ] || { echo "zek did not show the start prompt" >&2; tmux kill-session -t "$session"; exit 1; }
    done
    t0=$(now)
    tmux send-keys -t "$session" Enter
    # The selection screen's path line (an ASCII colon, unlike the status
    # screen's) shows that the search has ended; a search cannot end earlier.
    until tmux capture-pane -p -t "$session" | grep -q '^ PATH:'; do
        tmux has-session -t "$session" 2>/dev/null || { echo "zek ended before its selection screen" >&2; exit 1; }
        sleep 0.005
    done
    t1=$(now)
    for k in Escape Enter Escape; do tmux send-keys -t "$session" "$k" 2>/dev/null || true; sleep 0.2; done
    tmux kill-session -t "$session" 2>/dev/null || true
    elapsed "$t0" "$t1"
}

