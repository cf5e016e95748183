#!/usr/bin/env python3
"""Seed corpora for fuzz/container_fuzz, one folder per kind, under the
folder given: lzh (the test fixtures and liblhasa's test archives), disk (small FAT volumes made by
mkfs.fat and mtools, raw and in the PC-98 and other hard-disk forms, behind an extended partition), iso (xorriso: plain,
Joliet, Rock Ridge), cd (a Nero image of the Rock Ridge one, descriptors naming
the input itself), zip (zip) and archive (7z, tar, cpio, gcab, gzip, bzip2,
compress, zstd, arj; a ZIP behind a program). Small on purpose: every run writes the
input to a file and reads it whole."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="zek-seeds.")
env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1", LC_ALL="C")


def sh(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def le(v, n):
    return v.to_bytes(n, "little")


def put(buf, at, data):
    buf[at:at + len(data)] = data


def volume(kib, sector, fat, files, dirs=("SUB",)):
    """A FAT volume of `kib` KiB with the files (DOS path -> bytes)."""
    path = os.path.join(work, "vol.img")
    if os.path.exists(path):
        os.remove(path)
    sh("mkfs.fat", "-C", "-S", str(sector), "-s", "1", "-F", str(fat), "-n", "ZEKFUZZ", path, str(kib))
    for d in dirs:
        sh("mmd", "-i", path, "::/" + d)
    for name, data in files.items():
        src = os.path.join(work, "member")
        with open(src, "wb") as f:
            f.write(data)
        sh("mcopy", "-i", path, src, "::" + name)
    sh("mcopy", "-i", path, src, "::/GONE.TXT")
    sh("mdel", "-i", path, "::/GONE.TXT")   # a deleted entry too
    with open(path, "rb") as f:
        return bytearray(f.read())


FILES = {"/README.TXT": b"Read me first.\r\n", "/SUB/DEEP.TXT": b"in a subdirectory\r\n",
         "/BIG.BIN": bytes(random.Random(1).randrange(256) for _ in range(9000)), "/EMPTY.TXT": b""}


def fdi(raw, sector, sectors, heads):
    h = bytearray(le(0, 4) + le(0x90, 4) + le(4096, 4) + le(len(raw), 4) + le(sector, 4) + le(sectors, 4) +
                  le(heads, 4) + le(len(raw) // (sector * sectors * heads), 4))
    return bytes(h.ljust(4096, b"\0")) + bytes(raw)


def d88(raw, sector, per_track):
    outb = bytearray(0x2B0)
    put(outb, 0, b"ZEKFUZZ")
    outb[0x1B] = 0x20
    rng = random.Random(88)
    tracks = len(raw) // (sector * per_track)
    for t in range(min(tracks, 164)):
        put(outb, 0x20 + 4 * t, le(len(outb), 4))
        order = list(range(per_track))
        rng.shuffle(order)
        for r in order:
            sh16 = bytearray(16)
            sh16[0], sh16[1], sh16[2], sh16[3] = t // 2, t % 2, r + 1, {256: 1, 512: 2, 1024: 3}[sector]
            put(sh16, 4, le(per_track, 2))
            put(sh16, 14, le(sector, 2))
            at = (t * per_track + r) * sector
            outb += sh16 + raw[at:at + sector]
    put(outb, 0x1C, le(len(outb), 4))
    return bytes(outb)


def nfd(raw):
    table, head = 0x120, 0x120 + 163 * 26 * 16 + 16
    h = bytearray(head)
    put(h, 0, b"T98FDDIMAGE.R0\0")
    put(h, 0x110, le(head, 4))
    h[0x115] = 2
    for i in range(163 * 26):
        h[table + 16 * i] = 0xFF
    data = bytearray()
    rng = random.Random(98)
    for t in range(len(raw) // (8 * 1024)):
        order = list(range(8))
        rng.shuffle(order)
        for slot, r in enumerate(order):
            put(h, table + 16 * (t * 26 + slot), bytes([t // 2, t % 2, r + 1, 3, 1]))
            data += raw[(t * 8 + r) * 1024:(t * 8 + r + 1) * 1024]
    return bytes(h) + bytes(data)


def nfd_r1(raw):
    """NFD r1: the fixed part, each track's block (one sector with a retry
    copy, one special read on track 1), then the data."""
    fixed, blocks, data = bytearray(0x3C0), bytearray(), bytearray()
    put(fixed, 0, b"T98FDDIMAGE.R1\0")
    fixed[0x115] = 2
    for t in range(len(raw) // (8 * 1024)):
        put(fixed, 0x120 + 4 * t, le(0x3C0 + len(blocks), 4))
        blocks += le(8, 2) + le(1 if t == 1 else 0, 2) + bytes(12)
        for r in range(8):
            retry = 1 if (t, r) == (1, 3) else 0
            blocks += bytes([t // 2, t % 2, r + 1, 3, 1, 0, 0, 0, 0, 0, retry, 0x90]) + bytes(4)
            data += raw[(t * 8 + r) * 1024:(t * 8 + r + 1) * 1024] * (retry + 1)
        if t == 1:
            blocks += bytes([2, 0, 1, 1, 3, 0, 0, 0, 0, 0]) + le(100, 4) + bytes(2)
            data += b"D" * 100
    put(fixed, 0x110, le(len(fixed) + len(blocks), 4))
    return bytes(fixed) + bytes(blocks) + bytes(data)


def vfdd(raw):
    """Virtual98's FDD: sectors of one repeated byte are not stored."""
    head = 220 + 160 * 26 * 12 + 32
    h = bytearray(head)
    put(h, 0, b"VFD1.00\0")
    for i in range(160 * 26):
        h[220 + 12 * i] = 0xFF
    data = bytearray()
    for t in range(len(raw) // (8 * 1024)):
        for r in range(8):
            s = raw[(t * 8 + r) * 1024:(t * 8 + r + 1) * 1024]
            one = s == bytes([s[0]]) * len(s)
            at = 0xFFFFFFFF if one else head + len(data)
            put(h, 220 + 12 * (t * 26 + r), bytes([t // 2, t % 2, r + 1, 3, s[0] if one else 0xFF, 0, 1, 1]) + le(at, 4))
            if not one:
                data += s
    return bytes(h) + bytes(data)


def dim(raw):
    """DIM of type 0 (2HD): the tracks of the image present, the rest absent."""
    h = bytearray(256)
    put(h, 0xAB, b"DIFC HEADER  ")
    for t in range(len(raw) // (8 * 1024)):
        h[1 + t] = 1
    return bytes(h) + bytes(raw)


def dcp(raw):
    """DCP of type 1 (2HD): the tracks of the image stored, the rest absent."""
    h = bytearray(162)
    h[0] = 1
    for t in range(len(raw) // (8 * 1024)):
        h[1 + t] = 1
    return bytes(h) + bytes(raw)


HEADS, SECTORS, SECTOR = 8, 17, 512
CYLINDER = HEADS * SECTORS * SECTOR


def pc98_disk(volumes, heads=HEADS, sectors=SECTORS, sector=SECTOR):
    CYLINDER = heads * sectors * sector
    disk = bytearray(CYLINDER)
    put(disk, 4, b"IPL1")
    for i, v in enumerate(volumes):
        cyl = len(disk) // CYLINDER
        v = bytes(v).ljust((len(v) + CYLINDER - 1) // CYLINDER * CYLINDER, b"\0")
        last = cyl + len(v) // CYLINDER - 1
        e = bytearray(32)
        e[0], e[1] = 0xA0, 0xA1
        put(e, 8, b"\0\0" + le(cyl, 2))
        put(e, 12, bytes([sectors - 1, heads - 1]) + le(last, 2))
        put(e, 16, b"MS-DOS          ")
        put(disk, sector + 32 * i, e)
        disk += v
    return bytes(disk)


def mbr_disk(volumes):
    disk = bytearray(63 * 512)
    for i, v in enumerate(volumes):
        first = len(disk) // 512
        v = bytes(v).ljust((len(v) + 511) // 512 * 512, b"\0")
        e = bytearray(16)
        e[4] = 0x06
        put(e, 8, le(first, 4) + le(len(v) // 512, 4))
        put(disk, 446 + 16 * i, e)
        disk += v
    disk[510], disk[511] = 0x55, 0xAA
    return bytes(disk)


def hdi(disk):
    h = le(0, 4) + le(0, 4) + le(4096, 4) + le(len(disk), 4) + le(SECTOR, 4) + le(SECTORS, 4) + le(HEADS, 4) + \
        le(len(disk) // CYLINDER, 4)
    return h.ljust(4096, b"\0") + disk


def nhd(disk):
    h = bytearray(0x200)
    put(h, 0, b"T98HDDIMAGE.R0\0")
    put(h, 0x10, b"made for fuzzing")
    put(h, 0x110, le(0x200, 4) + le(len(disk) // CYLINDER, 4) + le(HEADS, 2) + le(SECTORS, 2) + le(SECTOR, 2))
    return bytes(h) + disk


def thd(disk):
    return le((len(disk) + 8 * 33 * 256 - 1) // (8 * 33 * 256), 4).ljust(256, b"\0") + disk


def hdd(disk):
    """Virtual98: the 220-byte VHD1.00 header."""
    h = bytearray(220)
    put(h, 0, b"VHD1.00\0")
    put(h, 140, le(len(disk) >> 20, 2) + le(SECTOR, 2) + bytes([SECTORS, HEADS]) + le(len(disk) // CYLINDER, 2) +
        le(len(disk) // SECTOR, 4))
    return bytes(h) + disk


def slh(disk):
    """SL9821: the 512-byte HDIM header."""
    h = bytearray(512)
    put(h, 0, b"HDIM" + le(len(disk), 8) + le(SECTOR, 4) + le(len(disk) // CYLINDER, 4) + le(HEADS, 4) +
        le(SECTORS, 4))
    return bytes(h) + disk


def vhd(disk):
    """Virtual PC, fixed: the disk and a 512-byte footer, big-endian."""
    f = bytearray(512)
    put(f, 0, b"conectix" + (2).to_bytes(4, "big") + (0x10000).to_bytes(4, "big") + b"\xff" * 8)
    put(f, 40, len(disk).to_bytes(8, "big") * 2 + (len(disk) // (16 * 63 * 512)).to_bytes(2, "big") + b"\x10\x3f" +
        (2).to_bytes(4, "big"))
    put(f, 64, (~sum(f) & 0xFFFFFFFF).to_bytes(4, "big"))
    return bytes(disk) + bytes(f)


def ebr_disk(primary, logical):
    """An IBM disk: a primary partition, then an extended one whose boot
    records chain the logical partitions."""
    disk = bytearray(63 * 512)

    def entry(kind, first, count):
        return bytes(4) + bytes([kind]) + bytes(3) + le(first, 4) + le(count, 4)

    p = bytes(primary).ljust((len(primary) + 511) // 512 * 512, b"\0")
    put(disk, 446, entry(0x06, len(disk) // 512, len(p) // 512))
    disk += p
    ext = len(disk) // 512
    sizes = [1 + (len(v) + 511) // 512 for v in logical]
    put(disk, 446 + 16, entry(0x05, ext, sum(sizes)))
    disk[510], disk[511] = 0x55, 0xAA
    for i, v in enumerate(logical):
        r = bytearray(512)
        put(r, 446, entry(0x01, 1, sizes[i] - 1))
        if i + 1 < len(logical):
            put(r, 462, entry(0x05, len(disk) // 512 + sizes[i] - ext, sizes[i + 1]))
        r[510], r[511] = 0x55, 0xAA
        disk += r + bytes(v).ljust((sizes[i] - 1) * 512, b"\0")
    return bytes(disk)


def fat32_head():
    """A FAT32 volume (its 65,525 clusters need 32 MiB) cut after its root
    directory and first files: the cut is damage the reader lists past."""
    v = volume(34000, 512, 32, FILES)
    reserved, fats, per_fat = int.from_bytes(v[14:16], "little"), v[16], int.from_bytes(v[36:40], "little")
    return bytes(v[:(reserved + fats * per_fat) * 512 + 64 * 1024])


def write(kind, name, data):
    os.makedirs(os.path.join(out, kind), exist_ok=True)
    with open(os.path.join(out, kind, name), "wb") as f:
        f.write(data)


fixtures = os.path.join(top, "tests", "fixtures")
for root, _, names in os.walk(fixtures):
    for n in names:
        if n.upper().endswith(".LZH"):
            with open(os.path.join(root, n), "rb") as f:
                write("lzh", os.path.relpath(os.path.join(root, n), fixtures).replace("/", "_"), f.read())

# liblhasa's own test archives (its source package, fetched for the sanitizer
# build): every LZH level and OS, LArc, PMarc and self-extracting ones.
corpus = os.path.join(top, "build", "lhasa-source", "test", "archives")
for root, _, names in os.walk(corpus):
    for n in names:
        path = os.path.join(root, n)
        if n.lower().endswith((".lzh", ".lzs", ".pma", ".exe", ".com")) and os.path.getsize(path) < 200000:
            with open(path, "rb") as f:
                write("lzh", "lhasa_" + os.path.relpath(path, corpus).replace("/", "_"), f.read())

floppy = volume(160, 1024, 12, FILES)            # 20 tracks of 8 x 1024
write("disk", "RAW.HDM", bytes(floppy))
write("disk", "FLOPPY.FDI", fdi(floppy, 1024, 8, 2))
write("disk", "FLOPPY.D88", d88(floppy, 1024, 8))
write("disk", "FLOPPY.NFD", nfd(floppy))
write("disk", "FLOPPY1.NFD", nfd_r1(floppy))
write("disk", "FLOPPY.FDD", vfdd(floppy))
write("disk", "FLOPPY.DIM", dim(floppy))
write("disk", "FLOPPY.DCP", dcp(floppy))
write("disk", "SET.D88", d88(floppy, 1024, 8) * 2)
# A 320K floppy (the smallest standard size) whose boot sector has no
# parameters: known by its size.
path = os.path.join(work, "small.img")
sh("mkfs.fat", "-C", "-S", "512", "-s", "2", "-f", "2", "-r", "112", "-M", "0xFF", "-g", "2/8", "-F", "12", path, "320")
with open(os.path.join(work, "member"), "wb") as f:
    f.write(b"no parameters\r\n")
sh("mcopy", "-i", path, os.path.join(work, "member"), "::/README.TXT")
with open(path, "rb") as f:
    small = bytearray(f.read())
small[11:62] = bytes(51)
write("disk", "NOBPB.IMG", bytes(small))
ibm = volume(180, 512, 12, FILES)
write("disk", "IBM.IMG", bytes(ibm))
hard = volume(600, 512, 12, FILES)
write("disk", "DISK.HDI", hdi(pc98_disk([hard])))
write("disk", "DISK.NHD", nhd(pc98_disk([hard])))
write("disk", "DISK.THD", thd(pc98_disk([hard], 8, 33, 256)))
write("disk", "MBR.IMG", mbr_disk([bytes(ibm)]))
write("disk", "FAT16.IMG", bytes(volume(2100, 512, 16, FILES)))
write("disk", "DISK.HDD", hdd(pc98_disk([hard])))
write("disk", "DISK.SLH", slh(pc98_disk([hard])))
small = bytes(volume(200, 512, 12, FILES))
write("disk", "EXT.IMG", ebr_disk(small, [small, small]))
write("disk", "DISK.VHD", vhd(ebr_disk(small, [small])))
write("disk", "FAT32.IMG", fat32_head())

src = os.path.join(work, "isosrc")
os.makedirs(os.path.join(src, "SUB", "SUB2"))
for name, data in (("README.TXT", b"on a CD\r\n"), ("SUB/DATA.BIN", bytes(range(256)) * 20),
                   ("SUB/SUB2/LEAF.TXT", b"leaf\r\n"), ("a:b\\c.txt", b"odd name\n")):
    with open(os.path.join(src, name), "wb") as f:
        f.write(data)
for flags, name in (("", "PLAIN.ISO"), ("-J", "JOLIET.ISO"), ("-R", "ROCK.ISO")):
    path = os.path.join(work, name)
    sh("xorriso", "-as", "mkisofs", "-quiet", *flags.split(), "-o", path, src)
    with open(path, "rb") as f:
        write("iso", name, f.read())
# The CD image forms whose input holds its own track: a Nero image (version 2,
# one disc-at-once track of 2048-byte sectors behind a 150-sector pregap), and
# descriptors that name the input itself (FUZZ) as their track file.
def be(v, n):
    return (v & ((1 << (8 * n)) - 1)).to_bytes(n, "big")


with open(os.path.join(work, "ROCK.ISO"), "rb") as f:
    rock = f.read()
pregap = 150 * 2048
track = bytes(pregap) + rock + bytes(-len(rock) % 2048)
dao = bytes(18) + be(0, 2) + b"\x01\x01" + bytes(12) + be(2048, 2) + bytes(4) + be(0, 8) + be(pregap, 8) + be(len(track), 8)
dao = be(len(dao), 4) + dao[4:]
write("cd", "ROCK.NRG", track + b"DAOX" + be(len(dao), 4) + dao + b"END!" + bytes(4) + b"NER5" + be(len(track), 8))
write("cd", "FUZZ.CUE", b'FILE "FUZZ" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n'
      b"  TRACK 02 AUDIO\r\n    INDEX 00 00:10:00\r\n    INDEX 01 00:12:00\r\n")
write("cd", "FUZZ.CCD", b"[CloneCD]\r\nVersion=3\r\n[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 1=300\r\n")
for opts, name in (("-0", "STORED.ZIP"), ("-9", "DEFLATE.ZIP")):
    path = os.path.join(work, name)
    sh("zip", "-q", "-r", opts, path, ".", cwd=src)
    with open(path, "rb") as f:
        write("zip", name, f.read())
# libarchive's other kinds, made by their own tools (a missing tool leaves its
# seed out), and a ZIP behind a DOS program.
for name, cmd in (("ARC.7Z", "7z a -bd -bso0 {} ."), ("ARC.TAR", "tar cf {} README.TXT SUB"),
                  ("ARC.TGZ", "tar czf {} README.TXT SUB"), ("ARC.TAR.XZ", "tar cJf {} README.TXT SUB"),
                  ("ARC.CPIO", "find README.TXT SUB | cpio -o -H newc --quiet > {}"),
                  ("ARC.CAB", "gcab -cz {} README.TXT SUB/DATA.BIN"), ("DATA.BIN.GZ", "gzip -c SUB/DATA.BIN > {}"),
                  ("DATA.BIN.BZ2", "bzip2 -c SUB/DATA.BIN > {}"), ("DATA.BIN.Z", "compress -c SUB/DATA.BIN > {}"),
                  ("DATA.BIN.ZST", "zstd -q -c SUB/DATA.BIN > {}"),
                  ("ARC.ARJ", "arj a -r -y {} README.TXT SUB < /dev/null"),
                  ("STORED.ARJ", "arj a -r -m0 -y {} README.TXT SUB < /dev/null")):
    path = os.path.join(work, name)
    if subprocess.run(cmd.format(path), shell=True, cwd=src, env=env, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode == 0:
        with open(path, "rb") as f:
            write("archive", name, f.read())
with open(os.path.join(work, "DEFLATE.ZIP"), "rb") as f:
    write("archive", "ZIPSFX.EXE", b"MZ" + b"\x90" * 3000 + f.read())
shutil.rmtree(work)
