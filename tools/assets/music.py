"""Music: the four composed pieces (pieces.py) rendered through FluidSynth, and the wind ambience of
the menus made from filtered noise. Every file loops seamlessly and is stereo at 44100 Hz.

Levels: music peaks at -1.5 dBFS; the game plays it on a track at 0.3 under effects at 1.0. The wind,
noise with a far smaller crest than music, peaks lower so that it is about as loud as the music.
"""
import os

import midi
import pieces
import sound

MUSIC_PEAK_DB = -1.5
MUSIC_QUALITY = 4
WIND_PEAK_DB = -9.0
WIND_QUALITY = 3

# Where each piece lands in the package.
OUTPUTS = {"title": "title.ogg", "title_won": "title_won.ogg", "chaos": "levels/chaos/track.ogg",
           "death": "levels/death/track.ogg"}


def make_piece(piece, out_dir, tmp):
    mid, raw = os.path.join(tmp, piece.name + ".mid"), os.path.join(tmp, piece.name + ".raw.wav")
    looped, final = os.path.join(tmp, piece.name + ".loop.wav"), os.path.join(tmp, piece.name + ".wav")
    # The tracks run on past the loop point for the tail: notes still ringing and the reverb.
    tail_beats = piece.tail_seconds * 1_000_000 / piece.microseconds_per_beat
    midi.write(mid, piece.tracks, piece.microseconds_per_beat, piece.length_beats + tail_beats)
    sound.render_midi(mid, raw, piece.reverb_room)
    sound.fold_tail(raw, looped, piece.loop_samples(), tmp)
    sound.level(looped, final, MUSIC_PEAK_DB)
    sound.encode(final, os.path.join(out_dir, OUTPUTS[piece.name]), MUSIC_QUALITY)


def make_wind(out_dir, tmp):
    """45 s of wind: a low rumble, a howling band that swells in gusts and a thin hiss, each layer
    with its own slow swell, closed into a loop by a crossfade."""
    loop, fade = 45 * sound.RATE, 5 * sound.RATE
    length = (loop + fade) / sound.RATE
    layers = [
        ("rumble", ["synth", length, "brownnoise", "lowpass", "320", "tremolo", "0.071", "55"], 0.9),
        ("howl", ["synth", length, "pinknoise", "bandpass", "620", "6q", "bandpass", "620", "6q",
                  "tremolo", "0.117", "85", "tremolo", "0.043", "60"], 1.4),
        ("whistle", ["synth", length, "pinknoise", "bandpass", "1450", "12q", "bandpass", "1450", "12q",
                     "tremolo", "0.089", "95", "tremolo", "0.031", "80"], 0.6),
        ("hiss", ["synth", length, "whitenoise", "highpass", "3200", "tremolo", "0.19", "70"], 0.05),
    ]
    files = []
    for name, effects, volume in layers:
        path = os.path.join(tmp, f"wind-{name}.wav")
        sound.sox("-n", "-r", sound.RATE, "-c", "2", "-e", "floating-point", "-b", "32", path, *effects,
                  "vol", volume)
        files.append(path)
    raw, looped, final = (os.path.join(tmp, n) for n in ("wind.raw.wav", "wind.loop.wav", "wind.wav"))
    # Brown noise drifts: the high-pass keeps the wind free of offset and rumble below hearing.
    sound.sox("-m", *[x for f in files for x in ("-v", "1", f)], raw, "highpass", "35", "reverb", "40", "50", "100")
    sound.crossfade_loop(raw, looped, loop, fade, tmp)
    sound.level(looped, final, WIND_PEAK_DB)
    sound.encode(final, os.path.join(out_dir, "wind.ogg"), WIND_QUALITY)


def make_all(out_dir, tmp):
    for make in pieces.PIECES:
        make_piece(make(), out_dir, tmp)
    make_wind(out_dir, tmp)
