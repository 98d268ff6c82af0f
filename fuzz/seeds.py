#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder, from the test fixtures.

usage: seeds.py <target> <folder>

Files the fixtures hold as they are (models, images, sounds, fonts, ini texts) are copied; the JSON
documents and the bitmaps that only exist inside the model fixtures are cut out of them; stored values
are the texts the storage writes; stores are small SQLite files made here as the storage makes them
(and a few as an edited or hostile file would be); the files beside a store are a journal left by an
interrupted write and a WAL file.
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
