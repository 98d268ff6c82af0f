#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder, from the test fixtures.

usage: seeds.py <target> <folder>

Files the fixtures hold as they are (models, images, sounds, fonts, ini texts) are copied; the JSON
documents and the bitmaps that only exist inside the model fixtures are cut out of them; stored values
are the texts the storage writes; stores are small SQLite files made here as the storage makes them
(and a few as an edited or hostile file would be); the files beside a store are a journal left by an
interrupted write, a WAL file, and journals as an attacker would plant them (naming a super-journal,
recording a 200 MiB store, another program's file beginning with zeros). Hostile shapes the readers
bound are made here too: stores whose pages are their own children or whose overflow chains name
themselves, ini keys that share one string hash, PNGs with colour profile chunks, models whose images
alias one picture.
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
# The Ogg pages and Vorbis header bits, shared with the generator of the sound fixtures.
sys.path.insert(0, os.path.join(ROOT, "sound"))
from vorbis_shapes import Bits, ogg_packets, ogg_page  # noqa: E402
import vorbis_shapes as sound_shapes  # noqa: E402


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


def varint(value):
    """SQLite's variable-length integer (values under 2**56)."""
    out = [value & 0x7f]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7f))
        value >>= 7
    return bytes(out)


def tree_page(kind, cells, right_child=0, page_size=512):
    """A b-tree page (not the first): header, cell pointers, the cells laid from its end."""
    page = bytearray(page_size)
    content, pointers = page_size, b""
    for cell in cells:
        content -= len(cell)
        page[content:content + len(cell)] = cell
        pointers += struct.pack(">H", content)
    header = struct.pack(">BHHHB", kind, 0, len(cells), content & 0xffff, 0)
    if kind in (0x02, 0x05):
        header += struct.pack(">I", right_child)
    page[:len(header) + len(pointers)] = header + pointers
    return bytes(page)


def index_cell(child, overflow_pages, first_overflow, page_size=512):
    """An index entry whose text key fills the local part and overflow_pages overflow pages."""
    usable = page_size
    min_local = (usable - 12) * 32 // 255 - 23
    payload = min_local + overflow_pages * (usable - 4)
    for header_bytes in range(3, 8):
        text = varint((payload - header_bytes - 1) * 2 + 13)
        if len(text) + 2 == header_bytes:
            break
    header = varint(header_bytes) + text + b"\x01"
    cell = (struct.pack(">I", child) if child else b"") + varint(payload) + header
    return cell + b"k" * (min_local - len(header)) + struct.pack(">I", first_overflow)


def overflow_page(next_page, page_size=512):
    return struct.pack(">I", next_page) + b"k" * (page_size - 4)


def shaped_store(pages, total_pages, rows=()):
    """The store SQLite makes (table root page 2, index root page 3, 512-byte pages) with pages written
    over it, as long as total_pages, its header's page count with it."""
    data = bytearray(store([CREATE_SHELF] + list(rows)))
    data.extend(bytes(total_pages * 512 - len(data)))
    for number, page in pages.items():
        data[(number - 1) * 512:number * 512] = page
    data[28:32] = struct.pack(">I", total_pages)
    return bytes(data)


def store_shapes():
    """Shapes that once hung a read, in small files: an index that is its own child with keys on an
    overflow page that names itself; a table that is its own child; an index as deep as SQLite goes
    (20 pages), each level's key on overflow pages of its own."""
    own_child = index_cell(3, 40, 4)
    yield "index_own_child.db", shaped_store(
        {3: tree_page(0x02, [own_child] * 8, 3), 4: overflow_page(4)}, 48)
    yield "table_own_child.db", shaped_store(
        {2: tree_page(0x05, [struct.pack(">I", 2) + varint(1)], 2)}, 8, ["INSERT INTO shelf VALUES ('level', '3')"])
    small_entry = varint(5) + b"\x03\x0f\x01a\x01"
    pages, following = {}, 23
    for level in range(19):
        leaf, first = following, following + 1
        pages[leaf] = tree_page(0x0a, [small_entry])
        pages[first] = overflow_page(first + 1)
        pages[first + 1] = overflow_page(0)
        pages[3 + level] = tree_page(0x02, [index_cell(leaf, 2, first)], 4 + level)
        following += 3
    pages[22] = tree_page(0x0a, [small_entry])
    yield "deepest_index.db", shaped_store(pages, following)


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
        # The folder of files outside every store that the target keeps and watches (fuzz_storage_sidefiles.cpp).
        outside = os.path.join("/dev/shm" if os.path.isdir("/dev/shm") else tempfile.gettempdir(),
                               "vondrel-fuzz-storage-outside")
        return [("crash.journal", journal), ("update.wal", wal),
                ("super.journal", journal_header(2) + super_journal_trailer(b"/nonexistent/vondrel-super")),
                ("outside-super.journal", journal_header(2) + super_journal_trailer(
                    os.path.join(outside, "super").encode())),
                ("huge.journal", journal_header(51200)),
                ("page-size-0.journal", journal_header(51200, 0)),
                # Another program's file beginning with zeros: no hot journal to SQLite, as a second name.
                ("zeros.journal", bytes(512) + b"another program's bytes")]


JOURNAL_MAGIC = bytes([0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7])


def journal_header(original_pages, page_size=4096):
    """A hot rollback journal's first header without records, padded to its 512-byte sector."""
    return (JOURNAL_MAGIC + struct.pack(">IIIII", 0, 0x5eed, original_pages, 512, page_size)).ljust(512, b"\0")


def super_journal_trailer(name, page_size=4096):
    """The trailer naming a super-journal; SQLite sums the name's bytes as signed chars."""
    checksum = sum(b - 256 if b > 127 else b for b in name) & 0xFFFFFFFF
    return (struct.pack(">I", 0x40000000 // page_size + 1) + name + struct.pack(">II", len(name), checksum)
            + JOURNAL_MAGIC)


be16 = lambda *values: b"".join(struct.pack(">H", v & 0xFFFF) for v in values)
be32 = lambda *values: b"".join(struct.pack(">I", v) for v in values)


def simple_glyph(contour, box):
    """A simple glyph's "glyf" record: one contour of on-curve points."""
    glyph = be16(1, *box, len(contour) - 1, 0) + bytes([1]) * len(contour)
    for axis in (0, 1):
        last = 0
        for point in contour:
            glyph += be16(point[axis] - last)
            last = point[axis]
    return glyph


def composite_glyph(component, count, box):
    """A composite glyph's "glyf" record: `count` components, each the glyph `component` in place."""
    return be16(-1, *box) + b"".join(be16(2 | (0x20 if i + 1 < count else 0), component) + bytes(2)
                                      for i in range(count))


def truetype_font(glyphs, every_code_point_to_glyph1=False, gpos=b"", groups=None):
    """A TrueType font of an empty missing glyph and the given "glyf" records (empty: no outline); every
    code point maps to glyph 1 (a format 13 cmap), or the code points of each (first, last, glyph) of
    groups to that glyph (format 13), or "A" onwards to glyphs 1 onwards (format 12). Ascent 4000
    units, descent 0, every advance 1000 units; a GPOS table when one is given."""
    glyf, loca = b"", be32(0, 0)
    for glyph in glyphs:
        glyf += glyph + bytes(len(glyph) % 2)
        loca += be32(len(glyf))
    count = len(glyphs) + 1
    head = bytearray(54)
    head[0:2], head[12:16], head[18:20], head[50:52] = be16(1), be32(0x5F0F3CF5), be16(4000), be16(1)
    hhea = bytearray(36)
    hhea[0:2], hhea[4:6], hhea[34:36] = be16(1), be16(4000), be16(count)
    if every_code_point_to_glyph1:
        groups = [(0, 0x10FFFF, 1)]
    if groups:
        group = be16(13, 0) + be32(16 + 12 * len(groups), 0, len(groups)) + b"".join(be32(*g) for g in groups)
    else:
        group = be16(12, 0) + be32(28, 0, 1, ord("A"), ord("A") + count - 2, 1)
    tables = {
        "cmap": be16(0, 1, 3, 10) + be32(12) + group,
        "glyf": glyf,
        "head": bytes(head),
        "hhea": bytes(hhea),
        "hmtx": be16(1000, 0) * count,
        "loca": loca,
        "maxp": be32(0x00005000) + be16(count),
    }
    if gpos:
        tables = {"GPOS": gpos, **tables}
    directory = be32(0x00010000) + be16(len(tables), 64, 2, 48)
    body = b""
    offset = 12 + 16 * len(tables)
    for tag, table in tables.items():
        directory += tag.encode() + be32(0, offset + len(body), len(table))
        body += table + bytes(-len(table) % 4)
    return directory + body


def one_glyph_font(contour, box):
    """A TrueType font of an empty missing glyph and one simple glyph that every code point maps to."""
    return truetype_font([simple_glyph(contour, box)], every_code_point_to_glyph1=True)


def coverage_list(glyphs):
    return be16(1, len(glyphs), *glyphs)


def coverage_ranges(ranges):
    """Ranges of (first, last, the coverage index of first)."""
    return be16(2, len(ranges)) + b"".join(be16(*r) for r in ranges)


def pair_sets(coverage, sets):
    """Pair adjustments of format 1: a pair set of (second glyph, x advance) per covered glyph."""
    header = 10 + 2 * len(sets)
    offsets, offset = [], header + len(coverage)
    for pairs in sets:
        offsets.append(offset)
        offset += 2 + 4 * len(pairs)
    return (be16(1, header, 4, 0, len(sets), *offsets) + coverage +
            b"".join(be16(len(pairs)) + b"".join(be16(*p) for p in pairs) for pairs in sets))


def pair_classes(coverage, first_classes, second_ranges, matrix):
    """Pair adjustments of format 2: classes of the first glyph (from glyph 1) and of the second
    (ranges of (first, last, class)), and a matrix of x advances."""
    class1 = be16(1, 1, len(first_classes), *first_classes)
    class2 = be16(2, len(second_ranges)) + b"".join(be16(*r) for r in second_ranges)
    header = 16 + 2 * len(matrix) * len(matrix[0])
    return (be16(2, header, 4, 0, header + len(coverage), header + len(coverage) + len(class1), len(matrix),
                  len(matrix[0]), *[v for row in matrix for v in row]) + coverage + class1 + class2)


def gpos(subtables, repeat=1):
    """A GPOS table of an empty single-adjustment lookup and a pair-adjustment lookup of the given
    subtables, each named `repeat` times in turn."""
    names = len(subtables) * repeat
    offsets, offset = [], 6 + 2 * names
    for subtable in subtables:
        offsets.append(offset)
        offset += len(subtable)
    lookup = be16(2, 0, names, *(offsets * repeat)) + b"".join(subtables)
    return be16(1, 0, 0, 0, 10) + be16(2, 6, 12) + be16(1, 0, 0) + lookup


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
    # Set-ups whose packets cost the decoder much work (tests/fixtures/sound/vorbis_shapes.py), with a
    # few empty packets, and with just enough of their long blocks to pass the work bound (3.8 to 4.3
    # minutes of sound: ten would take longer than an input may under the sanitizers when a change
    # brings them within the bound).
    for name, shape in sound_shapes.shapes():
        if name.startswith("stereo_"):
            continue  # a fixture, copied above
        yield "short_" + name, shape + sound_shapes.empty_packets(20)
        if name.startswith("floor_"):
            # One-byte packets that set the floor's flag, a few and past the work bound.
            yield "flagged_" + name, shape + sound_shapes.empty_packets(2000, packet=b"\x02")
            yield "long_" + name, shape + sound_shapes.empty_packets(200000, packet=b"\x02")
        elif not name.startswith(("blocks64", "ordered_")):
            yield "long_" + name, shape + sound_shapes.empty_packets(2800)
    # An ordered codebook the decoder sorts as it opens, of few enough entries to decode (the one of
    # 4.9 million, refused for its set-up, is the fixture's).
    small = sound_shapes.headers(sound_shapes.identification(2, 11, 11), sound_shapes.COMMENT,
                                 sound_shapes.ordered_codebook_setup(20000))
    yield "ordered_codebook_20000.ogg", small + sound_shapes.empty_packets(20)


def truetype_shapes():
    """Glyphs and kerning that cost the library much work for their bytes."""
    zigzag = [(i * 2000 // 400, 0 if i % 2 == 0 else 4000) for i in range(400)]
    yield "zigzag_format13.ttf", one_glyph_font(zigzag, (0, 0, 2000, 4000))
    outside = [(-15000 if i % 2 == 0 else 15000, 0 if i % 2 == 0 else 4000) for i in range(50)]
    yield "outside_its_box.ttf", one_glyph_font(outside, (0, 0, 500, 4000))
    # Composites of many components, whose outlines the library gathers in a fresh list per component.
    for components, points in ((4080, 255), (1024, 1000)):
        zigzag = [(i * 100 // points, 0 if i % 2 == 0 else 100) for i in range(points)]
        glyphs = [composite_glyph(2, components, (0, 0, 100, 100)), simple_glyph(zigzag, (0, 0, 100, 100))]
        yield f"composite_{components}.ttf", truetype_font(glyphs)
    # Kerning: 4,094 pair-adjustment subtables whose coverages hold none of the glyphs, or hold all of
    # them with pair sets that lack every second glyph; and pair sets and classes read in turn.
    glyphs = [b""] * 64  # "A" to "~" and a little beyond
    others = list(range(1000, 1000 + 4096))
    yield "kerning_uncovered.ttf", truetype_font(glyphs, gpos=gpos([pair_sets(coverage_list(others), [])], 4094))
    every = coverage_ranges([(g, g, 0) for g in range(65)])
    missing = pair_sets(every, [[(g, 65535 - g) for g in others]])
    yield "kerning_pairs_missing.ttf", truetype_font(glyphs, gpos=gpos([missing], 4094))
    mixed = gpos([
        pair_sets(coverage_list([1, 13]), [[(13, -10), (23, -20)], [(1, -30)]]),
        pair_sets(coverage_list([40, 41]), [[(1, -99)], [(2, -99)]]),
        pair_sets(coverage_list([1, 23]), [[(23, -40), (26, -99)], [(1, -50)]]),
        pair_classes(coverage_ranges([(1, 32, 0)]), [1, 0, 2, 1] * 8, [(13, 23, 1), (26, 40, 2)],
                     [[1, 2, 3], [4, 5, 6], [7, 8, 9]]),
        pair_sets(coverage_list([33, 39]), [[(1, -60), (33, -70)], [(57, -80)]]),
    ])
    yield "kerning_mixed.ttf", truetype_font(glyphs, gpos=mixed)
    # The atlas: at the target's 12 pixels, printable ASCII takes glyphs 8 pixels wide and 96 tall, which
    # stand side by side across the 128-pixel atlas, and Latin-1's letters 8 by 8, which fit only below.
    box = lambda w, h: simple_glyph([(0, 0), (w, 0), (w, h), (0, h)], (0, 0, w, h))
    yield "atlas_tall_then_small.ttf", truetype_font([box(2660, 32000), box(2660, 2660)],
                                                     groups=[(0x20, 0x7E, 1), (0xA0, 0xFF, 2)])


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
        yield from store_shapes()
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
