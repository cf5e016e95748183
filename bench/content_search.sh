#!/usr/bin/env bash
# Content search (--contains), zek in pipe mode against the tools a user would
# pick instead, on the same generated data, whole processes in turn, the
# counts compared (the script fails when they differ), medians of the
# pairwise ratios:
#   text  a tree of 20,000 plain text files (80 MB), one in 50 holding the
#         text in some case, against rg -l -i -F (its default threads, and
#         one thread) and grep -rli -F (aim: at most 1.0);
#   gzip  1,000 gzip files against rg -z -l -i -F;
#   zip   1,000 ZIP archives of 8 deflated members against a loop of
#         unzip -p ARCHIVE | grep -qiF (archives with a member holding it;
#         rg -z does not read ZIP members, so its count is only printed);
#   lzh   1,000 LZH archives of 8 members against a loop of
#         lhasa p ARCHIVE | grep -qiF.
# Usage: bench/content_search.sh [BUILD_DIR]   (RUNS=N, PARTS="text gzip zip lzh")
# The data is generated once, under BUILD_DIR/bench-data/content.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
zek=$build/zek
data=$build/bench-data/content
work=$build/bench-data/content-work
runs=${RUNS:-7}
parts=" ${PARTS:-text gzip zip lzh} "
needle=zekneedle

[ -x "$zek" ] || { echo "missing $zek: build first (cmake --build $build)" >&2; exit 1; }
[ -x "$build/zek-lha" ] || { echo "missing $build/zek-lha: build first" >&2; exit 1; }
rg=$(command -v rg || true)

. "$(dirname "$0")/common.bash"

# Words of pseudo-random text; the needle goes into some files in mixed case.
generate() {
    [ -f "$data/.complete" ] && return
    echo "generating $data ..."
    rm -rf "$data"
    PYTHONPATH="$here/bench" python3 - "$data" <<'PY'
import gzip, io, os, random, sys, zipfile
from lzh_stored import archive

root = sys.argv[1]
rnd = random.Random(42)
words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
         "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango",
         "uniform", "victor", "whiskey", "xray", "yankee", "zulu", "zek", "needles", "Needle", "zekneedly"]
spellings = ["zekneedle", "ZekNeedle", "ZEKNEEDLE", "zekNEEDLE"]

def text(size, hit):
    out = []
    n = 0
    while n < size:
        w = rnd.choice(words)
        out.append(w)
        n += len(w) + 1
        if n % 70 < 8:
            out.append("\n")
    if hit:
        out.insert(rnd.randrange(len(out)), rnd.choice(spellings))
    return (" ".join(out) + "\n").encode()

for i in range(20000):
    d = os.path.join(root, "text", "d%03d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.txt" % i), "wb") as f:
        f.write(text(4000, i % 50 == 7))
for i in range(1000):
    d = os.path.join(root, "gzip", "d%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "g%04d.txt.gz" % i), "wb") as f:
        f.write(gzip.compress(text(16000, i % 10 == 3), mtime=0))
for i in range(1000):
    d = os.path.join(root, "zip", "d%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with zipfile.ZipFile(os.path.join(d, "z%04d.zip" % i), "w", zipfile.ZIP_DEFLATED) as z:
        for k in range(8):
            z.writestr("M%d.TXT" % k, text(4000, i % 10 == 3 and k == 5))
for i in range(1000):
    d = os.path.join(root, "lzh", "d%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    members = [("M%d.TXT" % k, text(4000, i % 10 == 3 and k == 5)) for k in range(8)]
    with open(os.path.join(d, "A%04d.LZH" % i), "wb") as f:
        f.write(archive(members))
open(os.path.join(root, ".complete"), "w").close()
PY
}

generate
mkdir -p "$work"
export ZEK_DRIVES="C=/;D=$data"
export TMP="C:$(printf '%s' "$work" | tr / '\\')"
export LC_ALL=C.UTF-8
unset ZEKS ZEKP ZEKD ZEK_ARCHIVES
find "$data" -type f -exec cat {} + >/dev/null   # every tool reads the same cached files

# The archives (zek prints members) that hold the text, counted.
archives='sed "s/>[^>]*\$//" | sort -u | wc -l'

status=0
if [ -n "$rg" ] && [[ $parts == *" text "* ]]; then
    compare content_search "text-zek/rg" "<=1.0" "$runs" \
        "'$zek' /S 'D:\\text' '*.*' --contains $needle | wc -l" \
        "'$rg' --no-ignore -l -i -F $needle '$data/text' | wc -l" || status=1
    compare content_search "text-zek/rg-j1" "-" "$runs" \
        "'$zek' /S 'D:\\text' '*.*' --contains $needle | wc -l" \
        "'$rg' --no-ignore -j1 -l -i -F $needle '$data/text' | wc -l" || status=1
fi
[[ $parts != *" text "* ]] || compare content_search "text-zek/grep" "<=1.0" "$runs" \
    "'$zek' /S 'D:\\text' '*.*' --contains $needle | wc -l" \
    "grep -rli -F $needle '$data/text' | wc -l" || status=1
if [ -n "$rg" ] && [[ $parts == *" gzip "* ]]; then
    compare content_search "gzip-zek/rg-z" "<=1.0" "$runs" \
        "'$zek' /SL 'D:\\gzip' '*.*' --contains $needle | $archives" \
        "'$rg' --no-ignore -z -l -i -F $needle '$data/gzip' | wc -l" || status=1
fi
# rg -z reads gzip, not ZIP members: its count over the ZIPs, for the record.
if [ -n "$rg" ] && [[ $parts == *" zip "* ]]; then
    echo "rg -z over the ZIPs finds $("$rg" --no-ignore -z -l -i -F $needle "$data/zip" | wc -l) of them" \
        "(it does not read ZIP members); compared with an unzip loop instead"
fi
[[ $parts != *" zip "* ]] || compare content_search "zip-zek/unzip-loop" "<=1.0" "$runs" \
    "'$zek' /SL 'D:\\zip' '*.*' --contains $needle | $archives" \
    "for f in \$(find '$data/zip' -name '*.zip' | sort); do unzip -p \"\$f\" | grep -qiF $needle && echo \"\$f\"; done | wc -l" || status=1
[[ $parts != *" lzh "* ]] || compare content_search "lzh-zek/lhasa-loop" "<=1.0" "$runs" \
    "'$zek' /SL 'D:\\lzh' '*.*' --contains $needle | $archives" \
    "for f in \$(find '$data/lzh' -name '*.LZH' | sort); do lhasa p \"\$f\" | grep -qiF $needle && echo \"\$f\"; done | wc -l" || status=1
exit $status
