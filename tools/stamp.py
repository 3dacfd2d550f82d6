#!/usr/bin/env python3
"""Stamps a linked program with the CRC-32 of its own bytes.

The program holds a 16-byte record: a 12-byte marker and 4 bytes for the
CRC. The CRC is taken over the whole file with those 4 bytes as zero and
stored little-endian; start-up repeats the computation and compares.
"""
import sys
import zlib

MARKER = b"WK-SELF-CRC:"


def main(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.find(MARKER)
    if at < 0 or data.find(MARKER, at + 1) >= 0:
        sys.exit(f"stamp: {path}: expected exactly one self-check record")
    crc_at = at + len(MARKER)
    data[crc_at:crc_at + 4] = b"\0\0\0\0"
    crc = zlib.crc32(data) & 0xFFFFFFFF
    data[crc_at:crc_at + 4] = crc.to_bytes(4, "little")
    with open(path, "r+b") as f:
        f.seek(crc_at)
        f.write(data[crc_at:crc_at + 4])


if __name__ == "__main__":
    main(sys.argv[1])
