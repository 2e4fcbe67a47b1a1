#!/usr/bin/env python3
"""Archives made as other tools make them, and member names read back, for the tests
of exarc's member names. Names on the command line are UTF-8; the files they name are
in the current directory.

  zipfile ARCHIVE NAME...            Python's zipfile (UTF-8 flag on every non-ASCII name)
  flagless ARCHIVE ENCODING NAME...  a ZIP as Windows' zipper writes one: the names in
                                     ENCODING, no UTF-8 flag, made by MS-DOS
  names ARCHIVE                      the member names as Python's zipfile or tarfile
                                     reads them, one per line
"""
import struct
import sys
import tarfile
import zipfile
import zlib


def write_zipfile(archive, names):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            z.write(name)


def write_flagless(archive, encoding, names):
    local, central = bytearray(), bytearray()
    dos_time, dos_date = 0x6000, 0x5996  # 12:00, 2024-12-22
    for name in names:
        stored = name.encode(encoding)
        with open(name, "rb") as f:
            data = f.read()
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, dos_time, dos_date, crc,
                             len(packed), len(data), len(stored), 0) + stored + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, dos_time,
                               dos_date, crc, len(packed), len(data), len(stored), 0, 0, 0,
                               0, 0x20, offset) + stored
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(names), len(names), len(central),
                      len(local), 0)
    with open(archive, "wb") as f:
        f.write(local + central + end)


def member_names(archive):
    if zipfile.is_zipfile(archive):
        with zipfile.ZipFile(archive) as z:
            return z.namelist()
    with tarfile.open(archive, encoding="utf-8", errors="strict") as t:
        return t.getnames()


def main(argv):
    command, archive = argv[1], argv[2]
    if command == "zipfile":
        write_zipfile(archive, argv[3:])
    elif command == "flagless":
        write_flagless(archive, argv[3], argv[4:])
    elif command == "names":
        for name in member_names(archive):
            print(name)
    else:
        sys.exit("unknown command: " + command)


if __name__ == "__main__":
    main(sys.argv)
