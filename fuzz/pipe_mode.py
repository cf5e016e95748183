#!/usr/bin/env python3
"""zek's pipe mode over mutated nested containers, under the sanitizer build.

  pipe_mode.py BUILD SEEDS OUT SECONDS [WORKERS]

BUILD is a build folder of zek and zek-lha made with the sanitizers
(build-asan), SEEDS what fuzz/seeds.py made. Each round builds a tree of
nested containers (LZH in LZH, an LZH and a disk image in a ZIP, an LZH, a
ZIP and a floppy in an ISO, an LZH and a ZIP on a floppy), damages one of
them (an outer container, or an inner one before it is packed), and runs
`zek /SN` over the tree (every other round with `--contains`). A round
fails when zek exits other than 0 or 2, runs past its time, a sanitizer
speaks, a line names something outside the tree, or the work area keeps
anything. Failing trees are kept in OUT; a
summary line per worker ends the run."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from multiprocessing import Pool

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "bench"))
import lzh_stored  # noqa: E402

build, seeds, out, seconds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), \
    os.path.abspath(sys.argv[3]), float(sys.argv[4])
workers = int(sys.argv[5]) if len(sys.argv) > 5 else 2
bin_dir = os.path.join(out, "bin")


def seed(kind, name):
    with open(os.path.join(seeds, kind, name), "rb") as f:
        return f.read()


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.randrange(3)
    if kind != 1 and data:
        for _ in range(1 + rng.randrange(8)):
            at = rng.randrange(len(data))
            data[at] ^= 1 + rng.randrange(255)
    if kind != 0 and data:
        del data[rng.randrange(len(data)):]
    return bytes(data)


def zip_of(members, rng):
    path = tempfile.mktemp(suffix=".zip")
    with zipfile.ZipFile(path, "w") as z:
        for name, data in members:
            z.writestr(name, data, compress_type=rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]))
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def iso_of(members, work):
    src = os.path.join(work, "isosrc")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(os.path.join(src, "SUB"))
    for name, data in members:
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    path = os.path.join(work, "t.iso")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", path, src], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path, "rb") as f:
        return f.read()


def floppy_of(members, work):
    path = os.path.join(work, "t.hdm")
    with open(path, "wb") as f:
        f.write(seed("disk", "RAW.HDM"))
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    for name, data in members:
        src = os.path.join(work, "member")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-o", "-i", path, src, "::/" + name], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path, "rb") as f:
        return f.read()


def tree(rng, work):
    """The files of one round: name -> bytes, one of them damaged."""
    inner = {"lzh": seed("lzh", "TOOLS.LZH"), "zip": seed("zip", "DEFLATE.ZIP"),
             "disk": seed("disk", rng.choice(["FLOPPY.D88", "FLOPPY.FDI", "FLOPPY.NFD", "RAW.HDM", "FLOPPY1.NFD",
                                              "FLOPPY.FDD", "FLOPPY.DIM", "FLOPPY.DCP", "SET.D88"]))}
    damaged_inner = rng.random() < 0.6
    if damaged_inner:
        k = rng.choice(list(inner))
        inner[k] = mutate(inner[k], rng)
    nested = lzh_stored.archive([("INNER.LZH", inner["lzh"]), ("READ.TXT", b"read me\r\n")])
    files = {
        "OUTER.LZH": lzh_stored.archive([("NEST.LZH", nested), ("DISK.D88", inner["disk"])]),
        "OUTER.ZIP": zip_of([("IN.LZH", inner["lzh"]), ("SUB/DISK.HDM", inner["disk"]),
                             ("IN.ZIP", inner["zip"])], rng),
        "OUTER.ISO": iso_of([("IN.LZH", inner["lzh"]), ("IN.ZIP", inner["zip"]),
                             ("SUB/DISK.FDI", inner["disk"])], work),
        "OUTER.HDM": floppy_of([("IN.LZH", inner["lzh"]), ("IN.ZIP", inner["zip"])], work),
    }
    if not damaged_inner:
        k = rng.choice(list(files))
        files[k] = mutate(files[k], rng)
    return files


def private_build():
    """zek and zek-lha copied out of BUILD into OUT/bin, so that a rebuild
    there while the rounds run changes nothing here."""
    os.makedirs(bin_dir, exist_ok=True)
    for name in ("zek", "zek-lha"):
        shutil.copy2(os.path.join(build, name), os.path.join(bin_dir, name))


def round_(worker, n, rng):
    work = tempfile.mkdtemp(prefix="zek-pipe-fuzz.")
    c = os.path.join(work, "C")
    os.makedirs(os.path.join(c, "TMP"))
    os.makedirs(os.path.join(c, "DATA"))
    files = tree(rng, work)
    for name, data in files.items():
        with open(os.path.join(c, "DATA", name), "wb") as f:
            f.write(data)
    env = dict(os.environ, ZEK_DRIVES="C=" + c, TMP="C:\\TMP", HOME=os.path.join(work, "home"),
               ZEK_LHA=os.path.join(bin_dir, "zek-lha"), LC_ALL="C.UTF-8", TZ="UTC",
               ASAN_OPTIONS="exitcode=99:detect_leaks=1", UBSAN_OPTIONS="halt_on_error=1:exitcode=98")
    os.makedirs(env["HOME"])
    start = time.time()
    try:
        # Every other round searches the members' contents too.
        contains = ["--contains", "read"] if n % 2 else []
        p = subprocess.run([os.path.join(bin_dir, "zek"), "/SN", "C:\\DATA", "*.*"] + contains, cwd=c,
                           env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        code, sout, serr = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        code, sout, serr = "timeout", e.stdout or b"", e.stderr or b""
    took = time.time() - start
    problems = []
    if code not in (0, 2):
        problems.append("exit %s" % code)
    if b"Sanitizer" in serr or b"runtime error" in serr:
        problems.append("sanitizer")
    for line in sout.splitlines():
        if not line.startswith((c + "/DATA/").encode()):
            problems.append("line outside the tree: %r" % line[:200])
            break
    left = [e for e in os.listdir(os.path.join(c, "TMP")) if e != "ZEK.DAT"]
    if left:
        problems.append("work area keeps %s" % left)
    if not set(os.listdir(work)) <= {"C", "home", "isosrc", "t.hdm", "member", "t.iso"}:
        problems.append("written beside the tree: %s" % os.listdir(work))
    if problems:
        keep = os.path.join(out, "pipe-w%d-r%d" % (worker, n))
        shutil.copytree(os.path.join(c, "DATA"), keep)
        with open(os.path.join(keep, "RESULT.txt"), "wb") as f:
            f.write(("; ".join(problems) + "\n").encode() + b"--- stderr\n" + serr[-20000:] +
                    b"\n--- stdout\n" + sout[-5000:])
    shutil.rmtree(work, ignore_errors=True)
    return problems, took, len(sout.splitlines()), code


def worker(index):
    rng = random.Random(20270101 + index)
    end = time.time() + seconds
    n = failed = 0
    codes = {}
    longest = 0.0
    while time.time() < end:
        try:
            problems, took, lines, code = round_(index, n, rng)
        except Exception as e:   # the round itself could not run: say so, go on
            problems, took, lines, code = ["round failed: %s" % e], 0.0, 0, "harness"
        n += 1
        failed += bool(problems)
        codes[code] = codes.get(code, 0) + 1
        longest = max(longest, took)
    return index, n, failed, codes, longest


if __name__ == "__main__":
    os.makedirs(out, exist_ok=True)
    private_build()
    began = time.time()
    with Pool(workers) as pool:
        for index, n, failed, codes, longest in pool.map(worker, range(workers)):
            print("worker %d: %d rounds, %d failed, exit codes %s, longest %.1f s" %
                  (index, n, failed, dict(sorted(codes.items(), key=str)), longest))
    print("pipe mode: %.0f s of wall time" % (time.time() - began))
