"""A minimal Standard MIDI File writer (format 1) and the small bits of music theory the pieces use.

Times are in beats (quarter notes) as floats; they are turned into ticks once, when the file is
written, so a piece can be described in musical units.
"""
import struct

TICKS_PER_BEAT = 480
DRUM_CHANNEL = 9

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# Chord qualities as semitones above the root.
QUALITIES = {
    "": (0, 4, 7),
    "m": (0, 3, 7),
    "dim": (0, 3, 6),
    "aug": (0, 4, 8),
    "5": (0, 7),
    "sus2": (0, 2, 7),
    "sus4": (0, 5, 7),
    "7": (0, 4, 7, 10),
    "m7": (0, 3, 7, 10),
    "maj7": (0, 4, 7, 11),
    "madd9": (0, 3, 7, 14),
    "add9": (0, 4, 7, 14),
}


def pitch_class(name):
    """"C", "F#", "Bb" -> 0..11."""
    pc = NOTE_NAMES[name[0]]
    for accidental in name[1:]:
        pc += {"#": 1, "b": -1}[accidental]
    return pc % 12


def note(name):
    """"A4" -> 69, "Bb2" -> 46, "C#5" -> 73 (scientific pitch, C4 = 60)."""
    i = 1
    while name[i] in "#b":
        i += 1
    return pitch_class(name[:i]) + 12 * (int(name[i:]) + 1)


def chord(symbol):
    """"Dm" -> (2, (0, 3, 7)): pitch class of the root and the intervals of the quality. A slash
    chord "C/G" keeps the bass note apart: (0, (0, 4, 7), 7)."""
    bass = None
    if "/" in symbol:
        symbol, bass_name = symbol.split("/")
        bass = pitch_class(bass_name)
    i = 1
    while i < len(symbol) and symbol[i] in "#b":
        i += 1
    root = pitch_class(symbol[:i])
    return root, QUALITIES[symbol[i:]], root if bass is None else bass


def melody(text):
    """"D5:1 F5:0.5 r:0.5 | A5:2" -> [(start beat, length, pitch or None)]. Bar lines are only for
    reading; a note name may carry a tie to the next bar by its length."""
    out, t = [], 0.0
    for token in text.replace("|", " ").split():
        name, length = token.split(":")
        length = float(length)
        out.append((t, length, None if name == "r" else note(name)))
        t += length
    return out


class Track:
    """One instrument on one channel: notes plus controller settings at its start."""

    def __init__(self, name, channel, program=None, volume=100, pan=64, reverb=40):
        self.name, self.channel, self.program = name, channel, program
        self.volume, self.pan, self.reverb = volume, pan, reverb
        self.notes = []  # (start beat, length in beats, pitch, velocity)

    def add(self, start, length, pitch, velocity):
        velocity = max(1, min(127, int(round(velocity))))
        self.notes.append((start, length, pitch, velocity))


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def _chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data


def _track_chunk(events, end_tick):
    """events: (tick, order, bytes); note-offs sort before note-ons at the same tick."""
    events.sort(key=lambda e: (e[0], e[1]))
    data, now = bytearray(), 0
    for tick, _, payload in events:
        data += _varlen(tick - now) + payload
        now = tick
    data += _varlen(max(0, end_tick - now)) + b"\xff\x2f\x00"
    return _chunk(b"MTrk", bytes(data))


def write(path, tracks, microseconds_per_beat, length_beats):
    """Writes a format-1 file; every track ends at length_beats, so the player renders that long."""
    tick = lambda beats: int(round(beats * TICKS_PER_BEAT))
    end = tick(length_beats)
    tempo = [(0, 0, b"\xff\x51\x03" + microseconds_per_beat.to_bytes(3, "big")),
             (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    chunks = [_track_chunk(tempo, end)]
    for tr in tracks:
        ch = tr.channel
        events = [(0, 0, b"\xff\x03" + _varlen(len(tr.name)) + tr.name.encode("ascii"))]
        if tr.program is not None:
            events.append((0, 0, bytes([0xC0 | ch, tr.program])))
        for control, value in ((7, tr.volume), (10, tr.pan), (91, tr.reverb), (93, 0)):
            events.append((0, 0, bytes([0xB0 | ch, control, value])))
        for start, length, pitch, velocity in tr.notes:
            on, off = tick(start), tick(start + length)
            if off <= on:
                off = on + 1
            events.append((on, 2, bytes([0x90 | ch, pitch, velocity])))
            events.append((off, 1, bytes([0x80 | ch, pitch, 0])))
        chunks.append(_track_chunk(events, end))
    header = _chunk(b"MThd", struct.pack(">HHH", 1, len(chunks), TICKS_PER_BEAT))
    with open(path, "wb") as f:
        f.write(header + b"".join(chunks))
