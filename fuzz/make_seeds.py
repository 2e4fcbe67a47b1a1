#!/usr/bin/env python3
"""Writes the seed corpus of the exarc_extract target: small archives of every format
exarc reads, with the names and entry kinds that its extraction must handle (paths
that climb out, absolute paths, directories, links, FIFOs, code-page names), most of
them holding a file named like a trap that the target lays in the work directory
(a link, a hard link, a FIFO, a directory).
Run from anywhere; needs 7zz (Debian package 7zip) for the 7z seed and lha (jlha-utils)
for the LHA one. The seeds are kept in the tree:
run this only to remake them."""
import bz2, gzip, io, lzma, os, struct, subprocess, tarfile, tempfile, zipfile, zlib

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "exarc_extract")
os.makedirs(out, exist_ok=True)
DATA = b'{"IB","Office",\r\n{"Documents",\r\n{Inv,\r\n{"N-1","20.12.2026"}}},\r\n{"References",\r\n{214,\r\n{"1","2","3","4","5","6","7","1|2|","9"}}}}\r\n'


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for info, data in entries:
            z.writestr(info, data)
    return buf.getvalue()


def entry(name, mode=0o100644, flag_bits=0):
    info = zipfile.ZipInfo(name, date_time=(2026, 12, 22, 9, 0, 0))
    info.external_attr = mode << 16
    info.create_system = 3
    info.flag_bits |= flag_bits
    return info


put("plain.zip", zip_of([(entry("1CV77.DAT"), DATA), (entry("exchange.ini"), b"[x]\r\nbase=1\r\n")]))
# Deflated entries with their sizes in the local header, whose data exarc inflates
# itself; the second one spans more than one deflate block.
def deflated(name):
    info = entry(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    return info
put("deflated.zip", zip_of([(deflated("exchange.ini"), b"[x]\r\nbase=1\r\n"),
                            (deflated("1CV77.DAT"), DATA * 40 + bytes(range(256)) * 8)]))
put("names.zip", zip_of([(entry("../escape.txt"), b"up"), (entry("/abs.txt"), b"abs"),
                         (entry("dir/"), b""), (entry("dir/1Cv77Chs.dat"), DATA),
                         (entry("..\\back.txt"), b"back"), (entry("."), b"dot"),
                         (entry("in-the-way"), b"a directory of this name is in the way")],
                        zipfile.ZIP_STORED))
class StoredName(zipfile.ZipInfo):
    """A member whose name is stored as the bytes given, without the UTF-8 flag (zipfile
    itself sets the flag on any name beyond ASCII)."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("latin-1"), self.flag_bits


def stored_entry(name, encoding):
    info = StoredName(name.encode(encoding).decode("latin-1"), date_time=(2026, 12, 22, 9, 0, 0))
    info.external_attr = 0o100644 << 16
    return info


# A name in page 866 without the Unicode flag, and one in UTF-8 with it.
cp866 = stored_entry("Данные.txt", "cp866")
utf8 = entry("Отчёт.txt")
put("codepages.zip", zip_of([(cp866, b"866"), (utf8, b"utf8")], zipfile.ZIP_STORED))
# KOI8-R beside Windows-1251 without the flag, and a CP932 path whose "表" holds 0x5C.
put("pages.zip", zip_of([(stored_entry("ПРИВЕТ/дом.txt", "koi8_r"), b"koi8-r"),
                         (stored_entry("при", "cp1251"), b"1251")], zipfile.ZIP_STORED))
put("cp932.zip", zip_of([(stored_entry("表だよ/一覧表.txt", "cp932"), b"932")],
                        zipfile.ZIP_STORED))
put("symlink.zip", zip_of([(entry("1CV77.DAT", 0o120777), b"../outside/sentinel"),
                           (entry("fifo.txt"), b"over the fifo")], zipfile.ZIP_STORED))
put("empty.zip", zip_of([]))
put("cut.zip", zip_of([(entry("1CV77.DAT"), DATA)])[:-30])


def tar_of(mode="w", fmt=tarfile.USTAR_FORMAT):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode=mode, format=fmt) as t:
        def add(name, kind=tarfile.REGTYPE, data=b"", link=""):
            info = tarfile.TarInfo(name)
            info.type, info.size, info.linkname, info.mtime = kind, len(data), link, 1798000000
            t.addfile(info, io.BytesIO(data) if data else None)
        add("1CV77.DAT", data=DATA)
        add("link", tarfile.SYMTYPE, link="../outside/sentinel")
        add("1Cv77Chs.dat", tarfile.LNKTYPE, link="1CV77.DAT")
        add("fifo.txt", tarfile.FIFOTYPE)
        add("d/", tarfile.DIRTYPE)
        add("../up.txt", data=b"up")
    return buf.getvalue()


put("kinds.tar", tar_of())
put("kinds.pax.tar", tar_of(fmt=tarfile.PAX_FORMAT))
put("kinds.tar.gz", gzip.compress(tar_of(), mtime=0))
put("kinds.tar.bz2", bz2.compress(tar_of()))
put("kinds.tar.xz", lzma.compress(tar_of()))
# gzip data inside xz, which exarc refuses: its gzip check reads the file itself.
put("kinds.tar.gz.xz", lzma.compress(gzip.compress(tar_of(), mtime=0)))
put("data.gz", gzip.compress(DATA, mtime=0))
# Two members, then bytes that do not begin another; and a member whose header has
# every optional field (extra, name, comment, header CRC), which the CRC check skips.
put("members.gz", gzip.compress(DATA[:40], mtime=0) + gzip.compress(DATA[40:], mtime=0) + b"tail")
body = zlib.compressobj(6, zlib.DEFLATED, -15)
deflated = body.compress(DATA) + body.flush()
header = b"\x1f\x8b\x08\x1e" + b"\0\0\0\0\0\x03" + b"\x04\0ab\0\0" + b"1CV77.DAT\0" + b"note\0"
header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
put("header-fields.gz", header + deflated + struct.pack("<II", zlib.crc32(DATA), len(DATA)))

# cpio, "newc" form: a data file and the trailer.
def newc(name, data, mode=0o100644, ino=1, nlink=1):
    name_z = name.encode() + b"\0"
    head = b"070701" + b"".join(b"%08X" % v for v in (
        ino, mode, 0, 0, nlink, 0, len(data), 0, 0, 0, 0, len(name_z), 0))
    pad = lambda n: b"\0" * ((4 - n % 4) % 4)
    return head + name_z + pad(len(head) + len(name_z)) + data + pad(len(data))
put("data.cpio", newc("1CV77.DAT", DATA) + newc("../up.txt", b"up") + newc("TRAILER!!!", b"", 0))
# Two names of one file, its data on the last, the first that of the hard-link trap.
put("links.cpio", newc("1Cv77Chs.dat", b"", ino=7, nlink=2) +
    newc("sub/1CV77.DAT", DATA, ino=7, nlink=2) + newc("TRAILER!!!", b"", 0))


# RAR 5 of stored files, with its end block.
def vint(v):
    b = bytearray()
    while True:
        byte, v = v & 0x7F, v >> 7
        b.append(byte | (0x80 if v else 0))
        if not v:
            return bytes(b)
def block(body, data=b""):
    sized = vint(len(body)) + body
    return struct.pack("<I", zlib.crc32(sized)) + sized + data
rar = b"Rar!\x1a\x07\x01\x00" + block(vint(1) + vint(0) + vint(0))
for name, data in ((b"1CV77.DAT", DATA), (b"../up.txt", b"up")):
    rar += block(vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(len(data)) +
                 vint(0o100644) + struct.pack("<I", zlib.crc32(data)) + vint(0) + vint(1) +
                 vint(len(name)) + name, data)
put("stored.rar", rar + block(vint(5) + vint(4) + vint(0)))

with tempfile.TemporaryDirectory() as scratch:
    for name, data in (("1CV77.DAT", DATA), ("Справка.txt", b"note")):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
    subprocess.run(["7zz", "a", "-bd", "-bso0", "-mx=1", os.path.join(scratch, "a.7z"),
                    os.path.join(scratch, "1CV77.DAT"), os.path.join(scratch, "Справка.txt")],
                   check=True)
    with open(os.path.join(scratch, "a.7z"), "rb") as f:
        put("plain.7z", f.read())
    # RAR 4, stored (the tests' maker), and LHA (Debian's jlha-utils).
    maker = os.path.join(os.path.dirname(out), "..", "..", "src", "exarc", "test_archive_maker.py")
    subprocess.run(["python3", maker, "rar4", os.path.join(scratch, "a.rar"), "1CV77.DAT"],
                   cwd=scratch, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["lha", "a", os.path.join(scratch, "a.lzh"), "1CV77.DAT"], cwd=scratch,
                   check=True, stdout=subprocess.DEVNULL)
    for made, seed in (("a.rar", "stored4.rar"), ("a.lzh", "plain.lzh")):
        with open(os.path.join(scratch, made), "rb") as f:
            put(seed, f.read())
