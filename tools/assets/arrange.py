"""Turns a chord chart into parts: sustained chords with voice leading, bass lines, arpeggios,
drum grooves and written melodies. The pieces in pieces.py choose the patterns and instruments.

A chart is a list of bars; each bar is a list of (chord symbol, beats). Humanising (small velocity
changes) draws from the caller's seeded random generator, so every run writes the same notes.
"""
import itertools

import midi

# General MIDI percussion keys.
KICK, SNARE, RIM, CLAP, HAT, PEDAL_HAT, OPEN_HAT = 36, 38, 37, 39, 42, 44, 46
LOW_TOM, MID_TOM, HIGH_TOM, CRASH, RIDE, CHINA, SPLASH = 43, 47, 50, 49, 51, 52, 55
FLOOR_TOM = 41


class Chart:
    def __init__(self, bars, beats_per_bar=4):
        self.bars, self.beats_per_bar = bars, beats_per_bar

    def chords(self, first=0, last=None):
        """(start beat, length, root, intervals, bass) for every chord of bars first..last-1."""
        last = len(self.bars) if last is None else last
        for b in range(first, last):
            t = b * self.beats_per_bar
            for symbol, beats in self.bars[b]:
                root, intervals, bass = midi.chord(symbol)
                yield t, beats, root, intervals, bass
                t += beats

    def length(self):
        return len(self.bars) * self.beats_per_bar


def nearest(pc, centre):
    """The pitch of pitch class pc closest to centre."""
    base = centre - ((centre - pc) % 12)
    return base + 12 if centre - base > 6 else base


def pads(track, chart, rng, centre, velocity, first=0, last=None, voices=None, rearticulate=None):
    """Sustained chords, each voicing the one nearest the previous (smooth voice leading).
    rearticulate: a bar-relative list of beats on which the chord is struck again."""
    previous = None
    for start, length, root, intervals, _ in chart.chords(first, last):
        pcs = [(root + i) % 12 for i in intervals]
        if voices:
            pcs = (pcs * 2)[:voices]
        candidates = []
        for rotation in range(len(pcs)):
            order = pcs[rotation:] + pcs[:rotation]
            pitches, low = [], nearest(order[0], centre - 5)
            for pc in order:
                p = low if not pitches else pitches[-1] + ((pc - pitches[-1]) % 12 or 12)
                pitches.append(p)
            candidates.append(pitches)
        if previous is None:
            best = min(candidates, key=lambda v: abs(sum(v) / len(v) - centre))
        else:
            best = min(candidates, key=lambda v: sum(abs(a - b) for a, b in zip(sorted(v), sorted(previous)))
                       + abs(sum(v) / len(v) - centre) * 0.5)
        previous = best
        hits = [(0.0, length)]
        if rearticulate:
            hits = [(h, min(h2, length) - h) for h, h2 in zip(rearticulate, list(rearticulate[1:]) + [length])
                    if h < length]
        for offset, dur in hits:
            for p in best:
                track.add(start + offset, dur * 0.98, p, velocity + rng.uniform(-4, 4))


def bass(track, chart, rng, pattern, octave_root, velocity, first=0, last=None):
    """pattern: bar-relative (beat, length, degree, accent) with degree "R" root, "5" fifth, "8"
    octave, "3" third, "B" the chord's bass note; notes past the chord's end are cut off."""
    for start, length, root, intervals, bass_pc in chart.chords(first, last):
        r = nearest(bass_pc, octave_root)
        tones = {"R": r, "B": r, "5": r + 7, "8": r + 12, "3": r + intervals[1] if len(intervals) > 2 else r + 7,
                 "-": r - 12}
        if bass_pc != root:
            tones["R"] = nearest(root, octave_root)
        for beat, dur, degree, accent in pattern:
            if beat >= length:
                continue
            track.add(start + beat, min(dur, length - beat) * 0.95, tones[degree],
                      velocity * accent + rng.uniform(-5, 5))


def arpeggio(track, chart, rng, steps, step_beats, centre, velocity, first=0, last=None, gate=0.9):
    """steps: chord-tone indices played one per step (index len(chord) and up climb an octave);
    None rests. The pattern restarts with every chord."""
    for start, length, root, intervals, _ in chart.chords(first, last):
        low = nearest(root, centre - 6)
        tones = [low + i for i in intervals]
        n = int(round(length / step_beats))
        for k, idx in zip(range(n), itertools.cycle(steps)):
            if idx is None:
                continue
            pitch = tones[idx % len(tones)] + 12 * (idx // len(tones))
            accent = 1.1 if (k * step_beats) % 1 == 0 else 0.9
            track.add(start + k * step_beats, step_beats * gate, pitch, velocity * accent + rng.uniform(-6, 6))


def tune(track, text, start, velocity, rng, transpose=0, legato=0.95):
    """A written melody (midi.melody notation) from beat start on."""
    for t, length, pitch in midi.melody(text):
        if pitch is not None:
            accent = 1.08 if t % 1 == 0 else 0.95
            track.add(start + t, length * legato, pitch + transpose, velocity * accent + rng.uniform(-5, 5))


def groove(track, rng, patterns, first_bar, bars, beats_per_bar, step_beats=0.25, velocity=100):
    """patterns: {key: steps} with one character per step: "X" accent, "x" normal, "o" ghost,
    "." none. The pattern repeats every len(steps) steps."""
    levels = {"X": 1.0, "x": 0.8, "o": 0.45}
    steps_per_bar = int(round(beats_per_bar / step_beats))
    for key, steps in patterns.items():
        for bar in range(first_bar, first_bar + bars):
            for k in range(steps_per_bar):
                c = steps[(((bar - first_bar) * steps_per_bar) + k) % len(steps)]
                if c in levels:
                    t = bar * beats_per_bar + k * step_beats
                    track.add(t, step_beats * 0.9, key, velocity * levels[c] + rng.uniform(-6, 6))


def hit(track, beat, key, velocity, length=0.5):
    track.add(beat, length, key, velocity)
