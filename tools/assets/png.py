"""A PNG writer for 8-bit RGBA pictures. Every row is written with the "Up" filter, which suits the
smooth gradients of the generated pictures; zlib at level 9 keeps the output the same on every run.
"""
import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode(width, height, rows):
    """rows: height byte strings of width * 4 bytes (r, g, b, a), top row first."""
    previous = bytes(width * 4)
    raw = bytearray()
    for row in rows:
        raw.append(2)  # Up: each byte minus the byte above it
        raw += bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


def to_byte(value):
    """0..1 -> 0..255, clamped."""
    return max(0, min(255, int(round(value * 255))))
