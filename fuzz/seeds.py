#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder, from the test fixtures.

usage: seeds.py <target> <folder>

Files the fixtures hold as they are (models, images, sounds, fonts, ini texts) are copied; the JSON
documents and the bitmaps that only exist inside the model fixtures are cut out of them; stored values
are the texts the storage writes; stores are small SQLite files made here as the storage makes them
(and a few as an edited or hostile file would be); the files beside a store are a journal left by an
interrupted write and a WAL file. Hostile shapes the readers bound are made here too: ini keys that
share one string hash, PNGs with colour profile chunks, models whose images alias one picture.
"""
import glob
import json
import os
import sqlite3
import struct
import sys
import tempfile
import zlib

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


MASK = (1 << 64) - 1
HASH_MUL = 0xC6A4A7935BD1E995
HASH_SEED = 0xC70F6907


def colliding_keys(count):
    """16-byte keys that share one value of the 64-bit standard library string hash (a fixed-seed
    multiply-and-shift hash over 8-byte words): the second word is solved for each first word."""
    inverse = pow(HASH_MUL, -1, 1 << 64)
    shift_mix = lambda v: v ^ (v >> 47)
    target = 0x5EED5EED5EED5EED
    keys, n = [], 0
    while len(keys) < count:
        first = b"k%07d" % n
        n += 1
        w1 = int.from_bytes(first, "little")
        state = (((HASH_SEED ^ (16 * HASH_MUL)) & MASK) ^ ((shift_mix((w1 * HASH_MUL) & MASK) * HASH_MUL) & MASK))
        state = (state * HASH_MUL) & MASK
        d = ((target * inverse) & MASK) ^ state
        second = ((shift_mix((d * inverse) & MASK) * inverse) & MASK).to_bytes(8, "little")
        if not any(c in second for c in b"=:#;[]\n\r \t\0"):
            keys.append(first + second)
    return keys


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def with_profiles(png, profiles, after_end=0):
    """The PNG with iCCP chunks of the given profiles after its header chunk, and after_end more past
    its end chunk."""
    header_end = 8 + 25
    chunks = [png_chunk(b"iCCP", b"profile\0\0" + zlib.compress(p)) for p in profiles]
    extra = png_chunk(b"iCCP", b"profile\0\0" + zlib.compress(b"late")) * after_end
    return png[:header_end] + b"".join(chunks) + png[header_end:] + extra


def glb(document, binary):
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body


def aliased_images(path):
    """The model with many image entries over its first picture: through its own buffer view, a second
    view of the same bytes, and views that run on past the picture's end."""
    document, binary = glb_parts(path)
    parsed = json.loads(document)
    image = parsed["images"][0]
    view = dict(parsed["bufferViews"][image["bufferView"]])
    views = parsed["bufferViews"]
    views.append(dict(view))
    longer = dict(view)
    longer["byteLength"] = len(binary) - view.get("byteOffset", 0)
    views.append(longer)
    sources = [image["bufferView"], len(views) - 2, len(views) - 1]
    first = len(parsed["images"])
    parsed["images"] += [dict(image, bufferView=sources[i % 3], name="alias%d" % i) for i in range(12)]
    first_texture = len(parsed["textures"])
    parsed["textures"] += [{"source": first + i} for i in range(12)]
    for n, material in enumerate(parsed.get("materials", [])):
        material.setdefault("pbrMetallicRoughness", {})["baseColorTexture"] = {"index": first_texture + n % 12}
    return glb(parsed, binary)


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


def side_files():
    """A journal left by a write that a crash interrupted, and a WAL file, of a store like the game's."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "storage.db")
        connection = sqlite3.connect(path, isolation_level=None)
        for statement in STORES["game"]:
            connection.execute(statement)
        # A small cache makes the write spill pages into the store, which syncs the journal first.
        connection.execute("PRAGMA cache_size = 10")
        connection.execute("BEGIN")
        connection.execute("UPDATE shelf SET value = '3' WHERE key = 'level'")
        connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                           " INSERT INTO shelf SELECT 'row' || i, printf('%.*c', 500, 'x') FROM n")
        journal = open(path + "-journal", "rb").read()
        connection.execute("ROLLBACK")
        connection.execute("PRAGMA journal_mode = WAL")
        connection.execute("PRAGMA wal_autocheckpoint = 0")
        connection.execute("UPDATE shelf SET value = '3' WHERE key = 'level'")
        wal = open(path + "-wal", "rb").read()
        connection.close()
        return [("crash.journal", journal), ("update.wal", wal)]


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
    if target == "ini":
        keys = colliding_keys(48)
        yield "colliding_keys.ini", b"".join(k + b" = 1\n" for k in keys)
        yield "colliding_sections.ini", b"".join(b"[" + k + b"]\n" + k + b" = 1\n" for k in keys)
    if target == "png":
        png = open(fixtures("model/png_rgba8.png")[0], "rb").read()
        yield "profile_one.png", with_profiles(png, [bytes(4096)])
        yield "profile_two.png", with_profiles(png, [b"one", b"two"])
        yield "profile_after_end.png", with_profiles(png, [bytes(64)], after_end=1)
    if target in ("gltf", "json"):
        aliased = aliased_images(fixtures("model/model_png.glb")[0])
        if target == "gltf":
            yield "aliased_images.glb", aliased
        else:
            yield "aliased_images.json", aliased[20:20 + struct.unpack_from("<I", aliased, 12)[0]]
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
    if target == "storage_sidefiles":
        yield from side_files()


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
