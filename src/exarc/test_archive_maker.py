#!/usr/bin/env python3
"""Makes archives for exarc's tests that no Debian tool makes, or makes as Python does.

  rar4 OUT [--untyped] [--volume | --last-volume] FILE...
      A RAR 4 archive of FILEs (read from the current directory), stored without
      compression, laid out as the format's technical note describes it: the marker
      block, the main header, one file header and the stored bytes per file, the end
      block. --untyped gives the entries a Unix host and permission bits without a file
      type; --volume marks the archive as the first volume of several, which
      another follows, --last-volume as the last of several. Prints the
      offset of each block, one a line, the file's size last.
  zip-declared OUT NAME DELTA
      A ZIP of the file NAME, deflated, whose headers declare its size DELTA bytes off
      (ZIP64 sizes, so that DELTA may be 4 GiB).
  pyzip OUT FILE... / pytar OUT FILE...
      The archive as Python's zipfile (deflated) or tarfile (its default, pax) makes it.
  cpio OUT FILE...
      GNU cpio's newc archive of FILEs, their names given to it on its standard input.
  tar-hardlink OUT NAME TARGET
      A tar archive of one hard link, NAME, to TARGET, which it does not hold.
  7z-no-files OUT
      A 7z archive whose header lists no file: 7-Zip writes an empty archive without one.
  7z-many-files OUT COUNT
      A gzip'd 7z archive whose header lists COUNT files without data and no names: a
      few kilobytes for which a reader allocates a record of each file.
"""
import gzip
import os
import struct
import subprocess
import sys
import tarfile
import time
import zipfile
import zlib


def crc16(header):
    return zlib.crc32(header) & 0xFFFF


def block(head_type, flags, body):
    rest = struct.pack("<BHH", head_type, flags, 7 + len(body)) + body
    return struct.pack("<H", crc16(rest)) + rest


def dos_time(seconds):
    t = time.localtime(seconds)
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 | t.tm_hour << 11
            | t.tm_min << 5 | t.tm_sec // 2)


def rar4(out, names, untyped, volume, last_volume):
    host_dos, host_unix, method_store, version_20 = 0, 3, 0x30, 20
    long_block, next_volume, main_volume, first_volume = 0x8000, 0x0001, 0x0001, 0x0100
    blocks = [b"Rar!\x1a\x07\x00",
              block(0x73, (main_volume | first_volume if volume else
                           main_volume if last_volume else 0), b"\0" * 6)]
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        encoded = name.encode("latin-1")
        host, attributes = (host_unix, 0o644) if untyped else (host_dos, 0x20)
        body = struct.pack("<IIBIIBBHI", len(data), len(data), host, zlib.crc32(data),
                           dos_time(os.stat(name).st_mtime), version_20, method_store,
                           len(encoded), attributes) + encoded
        blocks.append(block(0x74, long_block, body) + data)
    blocks.append(block(0x7B, 0x4000 | (next_volume if volume else 0), b""))
    with open(out, "wb") as f:
        offset = 0
        for b in blocks:
            print(offset)
            f.write(b)
            offset += len(b)
        print(offset)


def zip_declared(out, name, delta):
    with open(name, "rb") as f:
        data = f.read()
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = compressor.compress(data) + compressor.flush()
    declared = len(data) + delta
    encoded = name.encode("ascii")
    crc = zlib.crc32(data)
    zip64 = struct.pack("<HHQQ", 1, 16, declared, len(packed))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF,
                        0xFFFFFFFF, len(encoded), len(zip64)) + encoded + zip64
    central_zip64 = struct.pack("<HHQQQ", 1, 24, declared, len(packed), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0x21, crc,
                          0xFFFFFFFF, 0xFFFFFFFF, len(encoded), len(central_zip64), 0, 0, 0,
                          0, 0xFFFFFFFF) + encoded + central_zip64
    start = len(local) + len(packed)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), start, 0)
    with open(out, "wb") as f:
        f.write(local + packed + central + end)


def seven_zip_without_files(out):
    header = bytes([0x01, 0x05, 0x00, 0x00, 0x00])  # header: files info, 0 files; ends
    next_header = struct.pack("<QQI", 0, len(header), zlib.crc32(header))
    start = b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(next_header))
    with open(out, "wb") as f:
        f.write(start + next_header + header)


def seven_zip_number(value):
    return b"\xff" + struct.pack("<Q", value)  # the form of the largest numbers


def seven_zip_many_files(out, count):
    empty = b"\xff" * ((count + 7) // 8)  # every file without a stream
    header = (bytes([0x01, 0x05]) + seven_zip_number(count) + b"\x0e" +
              seven_zip_number(len(empty)) + empty + b"\x00\x00")
    next_header = struct.pack("<QQI", 0, len(header), zlib.crc32(header))
    start = b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(next_header))
    with gzip.open(out, "wb") as f:
        f.write(start + next_header + header)


def main(argv):
    command, out, rest = argv[1], argv[2], argv[3:]
    if command == "rar4":
        flags = {"--untyped", "--volume", "--last-volume"}
        rar4(out, [n for n in rest if n not in flags], "--untyped" in rest, "--volume" in rest,
             "--last-volume" in rest)
    elif command == "zip-declared":
        zip_declared(out, rest[0], int(rest[1]))
    elif command == "pyzip":
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            for name in rest:
                archive.write(name)
    elif command == "pytar":
        with tarfile.open(out, "w") as archive:
            for name in rest:
                archive.add(name)
    elif command == "cpio":
        names = "".join(name + "\n" for name in rest).encode()
        subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-F", out], input=names,
                       check=True)
    elif command == "tar-hardlink":
        with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as archive:
            link = tarfile.TarInfo(rest[0])
            link.type = tarfile.LNKTYPE
            link.linkname = rest[1]
            archive.addfile(link)
    elif command == "7z-no-files":
        seven_zip_without_files(out)
    elif command == "7z-many-files":
        seven_zip_many_files(out, int(rest[0]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
