#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder, from the test fixtures.

usage: seeds.py <target> <folder>

Files the fixtures hold as they are (models, images, sounds, fonts, ini texts) are copied; the JSON
documents and the bitmaps that only exist inside the model fixtures are cut out of them; stored values
are the texts the storage writes; stores are small SQLite files made here as the storage makes them
(and a few as an edited or hostile file would be).
"""
import glob
import json
import os
import sqlite3
import struct
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")


def fixtures(*patterns):
    return sorted(f for p in patterns for f in glob.glob(os.path.join(ROOT, p), recursive=True))


def glb_parts(path):
    """The JSON document and the binary chunk of a GLB file."""
    data = open(path, "rb").read()
    json_length = struct.unpack_from("<I", data, 12)[0]
    document = data[20:20 + json_length]
    binary_length = struct.unpack_from("<I", data, 20 + json_length)[0]
    binary = data[28 + json_length:28 + json_length + binary_length]
    return document, binary


def embedded_images(path, mime_type):
    document, binary = glb_parts(path)
    parsed = json.loads(document)
    for image in parsed.get("images", []):
        if image.get("mimeType") == mime_type:
            view = parsed["bufferViews"][image["bufferView"]]
            start = view.get("byteOffset", 0)
            yield binary[start:start + view["byteLength"]]


CREATE_SHELF = "CREATE TABLE IF NOT EXISTS shelf (\n    key TEXT NOT NULL UNIQUE,\n    value TEXT NOT NULL\n  )"

STORES = {
    "empty": [CREATE_SHELF],
    "game": [CREATE_SHELF] + ["INSERT INTO shelf VALUES ('%s', '%s')" % row for row in [
        ("difficulty", "1.3000000000000003"), ("missed", "4"), ("bounced", "120"), ("soundVolume", "40"),
        ("fullscreen", "false"), ("level", "2"), ("isFlawlessRun", "true"), ("hasReachedCredits", "false")]],
    "by_hand": ["CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL)",
                "INSERT INTO shelf VALUES ('level', 'x')"],
    "view": ["CREATE VIEW shelf(key, value) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
             " SELECT 'level', n FROM r"],
    "trigger": [CREATE_SHELF, "CREATE TRIGGER grow AFTER INSERT ON shelf"
                " BEGIN INSERT INTO shelf SELECT key || 'x', value FROM shelf; END"],
}


def store(statements):
    """The bytes of a SQLite file with small pages made by the statements."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "storage.db")
        connection = sqlite3.connect(path)
        connection.execute("PRAGMA page_size = 512")
        for statement in statements:
            connection.execute(statement)
        connection.commit()
        connection.close()
        return open(path, "rb").read()


def one_glyph_font(contour, box):
    """A TrueType font of an empty missing glyph and one simple glyph (one contour of on-curve points,
    the given box) that every code point maps to (a format 13 cmap); ascent 4000 units, descent 0."""
    be16 = lambda *values: b"".join(struct.pack(">H", v & 0xFFFF) for v in values)
    be32 = lambda *values: b"".join(struct.pack(">I", v) for v in values)
    glyph = be16(1, *box, len(contour) - 1, 0) + bytes([1]) * len(contour)
    for axis in (0, 1):
        last = 0
        for point in contour:
            glyph += be16(point[axis] - last)
            last = point[axis]
    head = bytearray(54)
    head[0:2], head[12:16], head[18:20], head[50:52] = be16(1), be32(0x5F0F3CF5), be16(4000), be16(1)
    hhea = bytearray(36)
    hhea[0:2], hhea[4:6], hhea[34:36] = be16(1), be16(4000), be16(2)
    tables = {
        "cmap": be16(0, 1, 3, 10) + be32(12) + be16(13, 0) + be32(28, 0, 1, 0, 0x10FFFF, 1),
        "glyf": glyph,
        "head": bytes(head),
        "hhea": bytes(hhea),
        "hmtx": be16(1000, 0, 1000, 0),
        "loca": be32(0, 0, len(glyph)),
        "maxp": be32(0x00005000) + be16(2),
    }
    directory = be32(0x00010000) + be16(len(tables), 64, 2, 48)
    body = b""
    offset = 12 + 16 * len(tables)
    for tag, table in tables.items():
        directory += tag.encode() + be32(0, offset + len(body), len(table))
        body += table + bytes(-len(table) % 4)
    return directory + body


def ogg_packets(data):
    """The packets of an Ogg file's pages, in order."""
    packets, packet, at = [], b"", 0
    while data[at:at + 4] == b"OggS":
        segments = data[at + 26]
        lacing = data[at + 27:at + 27 + segments]
        body = at + 27 + segments
        for length in lacing:
            packet += data[body:body + length]
            body += length
            if length < 255:
                packets.append(packet)
                packet = b""
        at = body
    return packets


def ogg_page(sequence, flags, granule, packets):
    """An Ogg page of whole packets (serial 1; the checksum, which the reader does not check, 0)."""
    lacing = b"".join(bytes([255]) * (len(p) // 255) + bytes([len(p) % 255]) for p in packets)
    return (b"OggS\0" + bytes([flags]) + struct.pack("<QII", granule, 1, sequence) + bytes(4) +
            bytes([len(lacing)]) + lacing + b"".join(packets))


class Bits:
    """Bits of a Vorbis header packet, least significant first."""

    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, bits):
        self.value |= (value & ((1 << bits) - 1)) << self.count
        self.count += bits
        return self

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def many_blocks_setup(entries, residues):
    """A Vorbis set-up header whose residues all take their classes from one codebook of unused
    entries of 8 dimensions: the decoder makes a block per entry for every residue."""
    bits = Bits().put(5, 8)
    for c in b"vorbis":
        bits.put(c, 8)
    bits.put(0, 8).put(0x564342, 24).put(8, 16).put(entries, 24).put(0, 1).put(1, 1).put(0, entries)
    bits.put(0, 4).put(0, 6).put(0, 16)                        # no lookup; one time transform
    bits.put(0, 6).put(1, 16).put(0, 5).put(0, 2).put(1, 4)    # one floor of type 1
    bits.put(residues - 1, 6)
    for _ in range(residues):
        bits.put(0, 16).put(0, 24).put(0, 24).put(0, 24).put(0, 6).put(0, 8).put(0, 4)
    bits.put(0, 6).put(0, 16).put(0, 4).put(0, 24)             # one mapping, floor 0 and residue 0
    bits.put(0, 6).put(0, 1).put(0, 32).put(0, 8).put(1, 1)    # one mode; framing
    return bits.bytes()


def vorbis_shapes():
    """Hostile shapes built on the headers of sound/mono.ogg."""
    identification, comment, setup = ogg_packets(open(os.path.join(ROOT, "sound", "mono.ogg"), "rb").read())[:3]
    headers = ogg_page(0, 2, 0, [identification]) + ogg_page(1, 0, 0, [comment])
    yield "many_blocks_setup.ogg", headers + ogg_page(2, 0, 0, [many_blocks_setup(4000, 64)])
    # One-byte packets (silence of the long block) without granule positions: no declared length.
    silent = headers + ogg_page(2, 0, 0, [setup])
    for sequence in range(3, 7):
        silent += ogg_page(sequence, 4 if sequence == 6 else 0, 0, [b"\x0e"] * 200)
    yield "undeclared_length.ogg", silent


def truetype_shapes():
    """Glyphs that cost the rasteriser much work for their bytes."""
    zigzag = [(i * 2000 // 400, 0 if i % 2 == 0 else 4000) for i in range(400)]
    yield "zigzag_format13.ttf", one_glyph_font(zigzag, (0, 0, 2000, 4000))
    outside = [(-15000 if i % 2 == 0 else 15000, 0 if i % 2 == 0 else 4000) for i in range(50)]
    yield "outside_its_box.ttf", one_glyph_font(outside, (0, 0, 500, 4000))


def seeds(target):
    """(name, bytes) pairs of the target's seeds."""
    copy = {
        "gltf": ["model/*.glb"],
        "truetype": ["malformed/font_*.ttf"],  # small fonts; the big test font slows every run down
        "png": ["model/*.png"],
        "bmp": ["malformed/bmp_*.bmp"],
        "vorbis": ["sound/*.ogg"],
        "au": ["sound/*.au"],
        "ini": ["**/*.ini"],
    }
    for path in fixtures(*copy.get(target, [])):
        yield os.path.relpath(path, ROOT).replace(os.sep, "_"), open(path, "rb").read()
    if target == "truetype":
        yield from truetype_shapes()
    if target == "vorbis":
        yield from vorbis_shapes()
    if target == "bmp":
        for path in fixtures("model/*.glb"):
            for n, image in enumerate(embedded_images(path, "image/bmp")):
                yield f"{os.path.basename(path)}.{n}.bmp", image
    if target == "json":
        for path in fixtures("model/*.glb"):
            yield os.path.basename(path) + ".json", glb_parts(path)[0]
    if target == "stored_value":
        for n, text in enumerate([b"3", b"-9007199254740993", b"0.25", b"1e+16", b"nan", b"-inf", b"true",
                                  b'"say \\"hi\\"\\n"']):
            yield f"value{n}", text
    if target == "storage":
        for name, statements in STORES.items():
            yield name + ".db", store(statements)


def main():
    target, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    count = 0
    for name, data in seeds(target):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        count += 1
    if count == 0:
        sys.exit(f"seeds.py: no seeds for {target}")


if __name__ == "__main__":
    main()
