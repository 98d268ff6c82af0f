"""Writes a flat shape as a binary glTF 2.0 file: one scene, one node, one mesh with one primitive
(POSITION, TEXCOORD_0, 16-bit indices) and one material whose base colour is an embedded PNG.

Texture coordinates map the shape's bounding box onto the picture (u to the right, v down), so the
picture is painted in model space.
"""
import json
import struct


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _pad(data, fill=b"\x00"):
    return data + fill * (-len(data) % 4)


def write(path, name, shape, picture_png):
    minx, miny, maxx, maxy = shape.bounds()
    positions = [(_f32(x), _f32(y), 0.0) for x, y in shape.vertices]
    uvs = [((x - minx) / (maxx - minx), (maxy - y) / (maxy - miny)) for x, y in shape.vertices]
    indices = [i for t in shape.triangles for i in t]

    views, blobs, offset = [], [], 0

    def view(data, target=None):
        nonlocal offset
        entry = {"buffer": 0, "byteOffset": offset, "byteLength": len(data)}
        if target:
            entry["target"] = target
        views.append(entry)
        blobs.append(_pad(data))
        offset += len(blobs[-1])
        return len(views) - 1

    pos_view = view(b"".join(struct.pack("<3f", *p) for p in positions), 34962)
    uv_view = view(b"".join(struct.pack("<2f", *t) for t in uvs), 34962)
    index_view = view(struct.pack(f"<{len(indices)}H", *indices), 34963)
    image_view = view(picture_png)

    doc = {
        "asset": {"version": "2.0", "generator": "Quorvath asset tools"},
        "scene": 0,
        "scenes": [{"name": name, "nodes": [0]}],
        "nodes": [{"name": name, "mesh": 0}],
        "meshes": [{"name": name, "primitives": [
            {"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0, "mode": 4}]}],
        "materials": [{"name": name + " skin", "doubleSided": True,
                       "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "metallicFactor": 0.0,
                                                "roughnessFactor": 1.0}}],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9729, "wrapS": 33071, "wrapT": 33071}],
        "images": [{"name": name + " skin", "bufferView": image_view, "mimeType": "image/png"}],
        "accessors": [
            {"bufferView": pos_view, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": [min(p[c] for p in positions) for c in range(3)],
             "max": [max(p[c] for p in positions) for c in range(3)]},
            {"bufferView": uv_view, "componentType": 5126, "count": len(uvs), "type": "VEC2"},
            {"bufferView": index_view, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
        "bufferViews": views,
        "buffers": [{"byteLength": offset}],
    }
    text = _pad(json.dumps(doc, separators=(",", ":")).encode("ascii"), b" ")
    binary = b"".join(blobs)
    total = 12 + 8 + len(text) + 8 + len(binary)
    with open(path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, total))
        f.write(struct.pack("<I4s", len(text), b"JSON") + text)
        f.write(struct.pack("<I4s", len(binary), b"BIN\x00") + binary)
