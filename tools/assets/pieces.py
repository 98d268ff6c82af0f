"""The game's four pieces of music, written as chord charts, melodies and grooves.

- title: the dark theme under the credits. D minor, slow, strings, harp, piano and a distant bell.
- title_won: the victory theme. C major, brass fanfare over a marching snare.
- chaos: "The Leviathan". E minor with the flat second (Phrygian), a tidal synth bass, tremolo
  strings, horns for the beast's theme, taiko drums and the sea underneath.
- death: "The Grim Reaper". C harmonic minor as a danse macabre in 3/4: harpsichord, a solo violin,
  church organ, pizzicato bass, choir and a tolling bell.

Each piece ends on a chord that leads back into its first bar: the renderer loops it seamlessly.
Tempos are chosen so that a beat is a whole number of samples at 44100 Hz (microseconds per beat a
multiple of 10000), which keeps the loop length exact.
"""
import random

import arrange as ar
import midi
from midi import Track


class Piece:
    def __init__(self, name, microseconds_per_beat, length_beats, tracks, reverb_room, tail_seconds):
        self.name, self.microseconds_per_beat = name, microseconds_per_beat
        self.length_beats, self.tracks = length_beats, tracks
        self.reverb_room, self.tail_seconds = reverb_room, tail_seconds

    def loop_samples(self):
        return self.length_beats * self.microseconds_per_beat * 44100 // 1_000_000


def _ensemble(*players):
    """One Track per (name, General MIDI program, volume, pan, reverb send), on channels in order;
    a player without a program is the drum kit, on the drum channel."""
    tracks, channel = [], 0
    for name, program, volume, pan, reverb in players:
        if program is None:
            tracks.append(Track(name, midi.DRUM_CHANNEL, volume=volume, pan=pan, reverb=reverb))
        else:
            tracks.append(Track(name, channel, program, volume=volume, pan=pan, reverb=reverb))
            channel += 1
    return tracks


def _chart(text, beats_per_bar=4):
    """"Dm | Bb | Asus4:2 A:2" -> Chart; a chord without ":beats" fills its bar."""
    bars = []
    for bar in text.split("|"):
        chords = []
        for token in bar.split():
            symbol, _, beats = token.partition(":")
            chords.append((symbol, float(beats) if beats else None))
        fixed = sum(b for _, b in chords if b)
        free = [c for c in chords if not c[1]]
        bars.append([(s, b if b else (beats_per_bar - fixed) / len(free)) for s, b in chords])
    return ar.Chart(bars, beats_per_bar)


# >>title

def title():
    rng = random.Random(101)
    chart = _chart("Dm | Bb | Gm | A | Dm | F | Gm | A7 |"
                   "Bb | F/A | Gm | Dm/F | Bb | Gm | Asus4:2 A:2 | A7")
    piano, strings, low, harp, choir, bell, timpani, counter, drums = _ensemble(
        ("piano", 0, 124, 58, 60),
        ("strings", 48, 76, 70, 80),
        ("cello and bass", 42, 88, 56, 60),
        ("harp", 46, 62, 84, 70),
        ("choir", 52, 70, 44, 90),
        ("bell", 14, 70, 76, 100),
        ("timpani", 47, 96, 64, 70),
        ("strings 2", 49, 84, 40, 80),
        ("drums", None, 80, 64, 60))

    theme_a = ("A4:1.5 D5:0.5 F5:1 E5:1 | D5:2 C5:1 Bb4:1 | G4:1.5 Bb4:0.5 D5:1 G5:1 | F5:1 E5:1 C#5:2 |"
               "A4:1.5 D5:0.5 F5:1 A5:1 | G5:1.5 F5:0.5 E5:1 C5:1 | Bb4:1 D5:1 G5:1.5 F5:0.5 |"
               "E5:2 C#5:1 A4:1")
    theme_b = ("F5:1.5 G5:0.5 A5:1 Bb5:1 | A5:2 F5:1 C5:1 | D5:1 G5:1 Bb5:1.5 A5:0.5 | A5:2 F5:2 |"
               "D6:1.5 C6:0.5 Bb5:1 F5:1 | G5:1 A5:1 Bb5:1 D6:1 | D5:2 C#5:2 | E5:1 G5:1 E5:1 C#5:1")
    ar.tune(piano, theme_a, 0, 92, rng)
    ar.tune(piano, theme_b, 32, 100, rng)
    ar.tune(counter, theme_b, 32, 62, rng, transpose=-12, legato=1.0)
    ar.pads(strings, chart, rng, 60, 48, 0, 8)
    ar.pads(strings, chart, rng, 62, 64, 8, 16)
    ar.pads(choir, chart, rng, 64, 52, 8, 16)
    ar.bass(low, chart, rng, [(0, 2, "B", 1.0), (2, 2, "5", 0.85)], 43, 70, 0, 8)
    ar.bass(low, chart, rng, [(0, 4, "B", 1.0)], 43, 80, 8, 16)
    ar.arpeggio(harp, chart, rng, [0, 1, 2, 3, 4, 3, 2, 1], 0.5, 62, 48, 0, 16, gate=1.6)
    for bar in (0, 8):
        ar.hit(bell, bar * 4, midi.note("D4"), 58, 4)
    for bar in range(8, 16):
        ar.hit(timpani, bar * 4, midi.note("D2") if bar % 2 == 0 else midi.note("A1"), 70, 2)
    ar.groove(drums, rng, {ar.KICK: "x.......o.......", ar.FLOOR_TOM: "............o..."}, 8, 8, 4, velocity=70)
    # A soft timpani roll into the loop point.
    for k in range(8):
        ar.hit(timpani, 62 + k * 0.25, midi.note("A1"), 30 + k * 5, 0.25)
    tracks = [piano, strings, low, harp, choir, bell, timpani, counter, drums]
    return Piece("title", 900_000, chart.length(), tracks, reverb_room=0.75, tail_seconds=8)


# >>title_won

def title_won():
    rng = random.Random(202)
    chart = _chart("C | F:2 C/E:2 | Dm:2 G:2 | C |"
                   "Am | F | G | C |"
                   "Ab | Bb | C | C |"
                   "F | G | Em:2 Am:2 | Dm:2 G:2 |"
                   "C | Ab:2 Bb:2 | C | G")
    trumpet, horns, brass, strings, trombone, timpani, drums = _ensemble(
        ("trumpet", 56, 100, 64, 60),
        ("horns", 60, 92, 48, 70),
        ("brass", 61, 84, 80, 70),
        ("strings", 48, 84, 90, 70),
        ("trombone", 57, 96, 56, 60),
        ("timpani", 47, 100, 64, 60),
        ("drums", None, 90, 64, 50))

    theme = ("G4:0.75 G4:0.25 C5:1 E5:1 G5:1 | A5:1.5 G5:0.5 F5:1 E5:1 | D5:1 F5:1 E5:0.5 D5:0.5 B4:1 |"
             "C5:3 G4:1 |"
             "E5:1.5 D5:0.5 C5:1 E5:1 | F5:1 A5:1 C6:2 | B5:1 A5:0.5 G5:0.5 D5:1 B4:1 | C5:2 G4:1 C5:1 |"
             "C5:1.5 Eb5:0.5 Ab5:2 | F5:1.5 D5:0.5 Bb5:2 | G5:1 C6:3 | C6:1 B5:0.5 A5:0.5 G5:2 |"
             "A5:1 F5:1 C5:1 A5:1 | B5:1 G5:1 D5:1 B5:1 | G5:2 A5:2 | F5:1 E5:1 D5:1 B4:1 |"
             "C5:0.75 C5:0.25 E5:0.5 G5:0.5 C6:2 | Ab5:2 Bb5:2 | C6:4 | B5:1 A5:1 G5:1 D5:1")
    ar.tune(trumpet, theme, 0, 96, rng)
    ar.tune(horns, theme, 32, 70, rng, transpose=-12)
    ar.pads(horns, chart, rng, 60, 66, 0, 8, rearticulate=[0, 2.5])
    ar.pads(brass, chart, rng, 62, 74, 0, 20, rearticulate=[0, 1.5, 3])
    ar.arpeggio(strings, chart, rng, [0, 1, 2, 3, 2, 1, 2, 3], 0.5, 72, 58, 0, 20, gate=0.7)
    ar.bass(trombone, chart, rng, [(0, 1.5, "B", 1.0), (1.5, 0.5, "B", 0.7), (2, 2, "5", 0.9)], 38, 86)
    for bar in range(20):
        ar.hit(timpani, bar * 4, midi.note("C2") if bar % 4 != 3 else midi.note("G1"), 88, 1)
    march = {ar.SNARE: "X.x.x.xxX.x.xxx.", ar.KICK: "X.......x.......", ar.HAT: "..x...x...x...x."}
    ar.groove(drums, rng, march, 0, 19, 4, velocity=92)
    ar.groove(drums, rng, {ar.SNARE: "XxxxXxxxXxxxXXXX", ar.KICK: "X...X...X...X..."}, 19, 1, 4, velocity=96)
    for bar in (0, 8, 16):
        ar.hit(drums, bar * 4, ar.CRASH, 110, 2)
    tracks = [trumpet, horns, brass, strings, trombone, timpani, drums]
    return Piece("title_won", 500_000, chart.length(), tracks, reverb_room=0.6, tail_seconds=6)


# >>chaos (The Leviathan)

def chaos():
    rng = random.Random(303)
    chart = _chart("Em | F | Am | B | Em | F | C | B |"
                   "Em | C | Am | B | Em | C | F | B |"
                   "C | D | Em | Em | C | D | B | B |"
                   "Em | C | Am | B | Em | C | F | B7")
    bass, tremolo, horns, trombone, choir, pizz, taiko, sea, high, drums = _ensemble(
        ("synth bass", 38, 104, 64, 20),
        ("tremolo strings", 44, 88, 40, 70),
        ("horns", 60, 104, 70, 70),
        ("trombones", 57, 92, 58, 70),
        ("choir", 52, 88, 88, 90),
        ("pizzicato", 45, 80, 96, 50),
        ("taiko", 116, 108, 64, 50),
        ("sea", 122, 90, 64, 40),
        ("high strings", 50, 76, 30, 80),
        ("drums", None, 100, 64, 40))

    beast_b = ("E4:2 F4:1 G4:1 | E4:3 r:1 | A4:2 G4:1 F4:1 | F#4:2 D#4:2 |"
               "E4:2 F4:1 G4:1 | C5:2 B4:1 G4:1 | A4:1.5 G4:0.5 F4:2 | D#4:2 F#4:2")
    beast_c = ("G4:2 E4:1 G4:1 | A4:2 F#4:2 | B4:3 G4:1 | E5:4 |"
               "G4:1 A4:1 C5:2 | A4:1 F#4:1 D5:2 | D#5:2 B4:2 | F#4:2 D#4:2")
    ar.tune(horns, beast_b, 32, 92, rng)
    ar.tune(trombone, beast_b, 32, 80, rng, transpose=-12)
    ar.tune(horns, beast_c, 64, 100, rng)
    ar.tune(trombone, beast_c, 64, 90, rng, transpose=-12)
    ar.tune(choir, beast_c, 64, 70, rng, transpose=12, legato=1.0)
    ar.tune(high, beast_b, 96, 64, rng, transpose=12)

    pulse = [(k * 0.5, 0.45, d, a) for k, (d, a) in enumerate(
        [("R", 1.0), ("R", 0.7), ("8", 0.9), ("R", 0.7), ("R", 0.95), ("5", 0.75), ("8", 0.85), ("R", 0.7)])]
    ar.bass(bass, chart, rng, pulse, 40, 96)
    ar.pads(tremolo, chart, rng, 55, 60, 0, 16)
    ar.pads(tremolo, chart, rng, 57, 76, 16, 32)
    ar.pads(choir, chart, rng, 60, 56, 16, 24)
    ar.arpeggio(pizz, chart, rng, [0, 2, 1, 3, 2, 4, 3, 2], 0.5, 64, 62, 0, 8)
    ar.arpeggio(pizz, chart, rng, [0, 2, 1, 3, 2, 4, 3, 2], 0.5, 64, 56, 24, 32)
    ar.hit(sea, 0, midi.note("C4"), 70, 32)
    ar.hit(sea, 96, midi.note("C4"), 60, 32)

    taiko_low, taiko_high = midi.note("E2"), midi.note("B2")
    ar.groove(taiko, rng, {taiko_low: "X..x..x.X.......", taiko_high: "..........x.x.x."}, 0, 32, 4, velocity=96)
    verse = {ar.KICK: "X.....x.X.......", ar.SNARE: "....X.......X...", ar.HAT: "x.x.x.x.x.x.x.x."}
    climax = {ar.KICK: "X.x...x.X.x...x.", ar.SNARE: "....X.......X..o", ar.HAT: "xoxoxoxoxoxoxoxo",
              ar.RIDE: "x...x...x...x..."}
    ar.groove(drums, rng, {ar.KICK: "X.......X.......", ar.HAT: "....x.......x..."}, 0, 7, 4, velocity=90)
    ar.groove(drums, rng, verse, 8, 7, 4, velocity=96)
    ar.groove(drums, rng, climax, 16, 7, 4, velocity=100)
    ar.groove(drums, rng, verse, 24, 7, 4, velocity=92)
    fill = {ar.HIGH_TOM: "X.x.............", ar.MID_TOM: "....X.x.........", ar.LOW_TOM: "........X.x.....",
            ar.FLOOR_TOM: "............X.x.", ar.KICK: "X...X...X...X..."}
    for bar in (7, 15, 23, 31):
        ar.groove(drums, rng, fill, bar, 1, 4, velocity=100)
    for bar in (8, 16, 24):
        ar.hit(drums, bar * 4, ar.CRASH, 110, 2)
    tracks = [bass, tremolo, horns, trombone, choir, pizz, taiko, sea, high, drums]
    return Piece("chaos", 480_000, chart.length(), tracks, reverb_room=0.55, tail_seconds=6)


# >>death (The Grim Reaper)

def death():
    rng = random.Random(404)
    waltz_a = "Cm | Cm | G7 | G7 | G7 | G7 | Cm | Cm | Fm | Fm | Cm | Cm | Ab | G | Cm | Cm"
    waltz_b = "Ab | Ab | Fm | Fm | Db | Db | G | G | Cm | Cm | Fm | Fm | Ddim | G | G7 | G7"
    chart = _chart(" | ".join([waltz_a, waltz_b, waltz_a]), beats_per_bar=3)
    harpsichord, organ, bass, choir, bell, violin, strings, drums = _ensemble(
        ("harpsichord", 6, 100, 52, 60),
        ("organ", 19, 78, 72, 80),
        ("pizzicato bass", 45, 110, 60, 40),
        ("choir", 52, 88, 36, 90),
        ("bell", 14, 84, 90, 90),
        ("violin", 40, 100, 64, 70),
        ("strings", 48, 84, 80, 70),
        ("drums", None, 96, 64, 50))

    dance_a = ("G4:1 C5:1 Eb5:1 | D5:2 C5:1 | B4:1 D5:1 F5:1 | Ab5:2 G5:1 | F5:1 D5:1 B4:1 | G4:2 Ab4:1 |"
               "G4:1 C5:1 Eb5:1 | G5:3 | Ab5:1 G5:1 F5:1 | C5:2 F5:1 | Eb5:1 D5:1 C5:1 | G4:2 Eb5:1 |"
               "C5:1 Eb5:1 Ab5:1 | G5:1 F5:1 D5:1 | C5:3 | r:1 G4:1 B4:1")
    dance_b = ("C6:2 Bb5:1 | Ab5:1 G5:1 Ab5:1 | F5:2 Ab5:1 | C6:3 | Db6:2 C6:1 | Bb5:1 Ab5:1 F5:1 |"
               "B5:1 D6:1 F6:1 | Eb6:1 D6:1 B5:1 | C6:1 G5:1 Eb5:1 | C5:2 D5:1 | Eb5:1 F5:1 Ab5:1 | C6:3 |"
               "F5:1 Ab5:1 D6:1 | B5:2 G5:1 | F5:1 D5:1 B4:1 | G4:1 F4:1 D4:1")
    ar.tune(harpsichord, dance_a, 0, 92, rng)
    ar.tune(harpsichord, dance_b, 48, 90, rng, transpose=-12)
    ar.tune(violin, dance_b, 48, 92, rng, transpose=-12)
    ar.tune(choir, dance_b, 48, 70, rng, transpose=-12, legato=1.0)
    ar.tune(violin, dance_a, 96, 94, rng)
    ar.tune(harpsichord, dance_a, 96, 84, rng, transpose=12)

    ar.pads(organ, chart, rng, 60, 58)
    ar.pads(strings, chart, rng, 55, 64, 16, 32)
    ar.pads(choir, chart, rng, 60, 54, 32, 48)
    # Oom-pah-pah: the bass on one, short harpsichord chords on two and three.
    ar.bass(bass, chart, rng, [(0, 1, "B", 1.0)], 40, 100)
    _waltz_chords(harpsichord, chart, rng)
    for bar in range(0, 48, 4):
        ar.hit(bell, bar * 3, midi.note("C4"), 80 if bar % 16 == 0 else 62, 3)

    waltz = {ar.KICK: "X...........", ar.HAT: "....x...x...", ar.PEDAL_HAT: "..o.......o."}
    heavy = {ar.KICK: "X.....x.....", ar.SNARE: "....x...x...", ar.HAT: "x.x.x.x.x.x.", ar.RIDE: "X..........."}
    ar.groove(drums, rng, waltz, 0, 16, 3, velocity=90)
    ar.groove(drums, rng, heavy, 16, 15, 3, velocity=96)
    ar.groove(drums, rng, {ar.SNARE: "x.x.x.XxXxXx", ar.KICK: "X...X...X..."}, 31, 1, 3, velocity=96)
    ar.groove(drums, rng, waltz, 32, 15, 3, velocity=92)
    ar.groove(drums, rng, {ar.HIGH_TOM: "X.x.........", ar.MID_TOM: "....X.x.....",
                           ar.FLOOR_TOM: "........X.x."}, 47, 1, 3, velocity=96)
    for bar in (16, 32):
        ar.hit(drums, bar * 3, ar.CRASH, 108, 2)
    tracks = [harpsichord, organ, bass, choir, bell, violin, strings, drums]
    return Piece("death", 440_000, chart.length(), tracks, reverb_room=0.7, tail_seconds=7)


def _waltz_chords(track, chart, rng):
    """Short chords on beats two and three of every 3/4 bar."""
    for start, length, root, intervals, _ in chart.chords():
        low = ar.nearest(root, 58)
        for beat in (1, 2):
            if beat < length:
                for i in intervals[:3]:
                    track.add(start + beat, 0.3, low + i, 50 + rng.uniform(-5, 5))


PIECES = [title, title_won, chaos, death]
