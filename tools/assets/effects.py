"""Sound effects synthesised with sox: each is a few layers (tones with pitch sweeps, filtered noise)
mixed, shaped and levelled. Every effect starts sounding at its first sample.

The game's channel counts: "hit_board", "hit_wall_new" and "hit_enemy" are mono, the rest stereo.
Effects peak near -3 dBFS; the continuous sliding loop sits far lower, since it plays under everything.
"""
import os

import sound

EFFECT_PEAK_DB = -3.0
EFFECT_QUALITY = 4
# The sliding loop plays whenever the board moves, at up to full level: as loud as the hits it would
# bury them and the music, so it sits well below them.
SLIDE_PEAK_DB = -15.0


class Effect:
    def __init__(self, name, channels, layers, post=(), tail=0.0, peak_db=EFFECT_PEAK_DB, loop=None):
        """layers: (sox synth effects, volume), each starting "synth <seconds>"; post: effects on the
        mix, which first gets tail seconds of silence for its reverb or echo to ring out in; loop:
        (loop seconds, crossfade seconds) for a sound that repeats seamlessly."""
        self.name, self.channels, self.layers = name, channels, layers
        self.post, self.tail, self.peak_db, self.loop = list(post), tail, peak_db, loop

    def seconds(self):
        return max(float(synth[1]) for synth, _ in self.layers) + self.tail


def decay(seconds, fade_out=None):
    """A percussive envelope: a 1 ms attack, then a logarithmic fall to silence at the end."""
    return ["fade", "l", "0.001", str(seconds), str(fade_out if fade_out is not None else seconds - 0.001)]


def roar(name, seconds, saws, attack, breath, third, tremolo, drive, room):
    """A growl: two detuned saw tones sweeping in pitch (saws: the two sweeps and a low-pass),
    band-passed brown noise as breath (centre, width), and a third layer, all swelling in over attack
    seconds and dying away over the second half; a fast tremolo makes the growl, overdrive the rasp."""
    length, release = str(seconds), str(seconds * 0.6)

    def swell(*source):
        return ["synth", length, *source, "fade", "q", str(attack), length, release]

    first, second, lowpass = saws
    return Effect(name, 2, [
        (swell("sawtooth", first, "sawtooth", second, "lowpass", str(lowpass)), 0.9),
        (swell("brownnoise", "bandpass", str(breath[0]), breath[1]), 1.0),
        (swell(*third[0]), third[1]),
    ], post=["tremolo", str(tremolo), "60", "overdrive", str(drive), "20", "reverb", str(room), "50", "80"],
        tail=0.4)


EFFECTS = [
    # The ball on the board: a hollow wooden knock with a short click.
    Effect("hit_board", 1, [
        (["synth", "0.22", "sine", "190:75"] + decay(0.22), 1.0),
        (["synth", "0.12", "square", "760:420", "lowpass", "1800"] + decay(0.12), 0.22),
        (["synth", "0.025", "pinknoise", "highpass", "1500"] + decay(0.025), 0.5),
    ]),
    # The ball on a wall: a cold metallic ping.
    Effect("hit_wall_new", 1, [
        (["synth", "0.45", "sine", "1244"] + decay(0.45), 0.6),
        (["synth", "0.3", "sine", "1871"] + decay(0.3), 0.35),
        (["synth", "0.18", "sine", "3302"] + decay(0.18), 0.2),
        (["synth", "0.02", "whitenoise", "bandpass", "4000", "2q"] + decay(0.02), 0.5),
    ], post=["reverb", "25", "50", "40", "100", "0", "-4"], tail=0.25),
    # A triangle of the enemy knocked out: a heavy, dull blow.
    Effect("hit_enemy", 1, [
        (["synth", "0.35", "sine", "120:42"] + decay(0.35), 1.0),
        (["synth", "0.3", "brownnoise", "lowpass", "1100"] + decay(0.3), 0.8),
        (["synth", "0.06", "pinknoise", "bandpass", "2200", "1q"] + decay(0.06), 0.4),
    ], post=["overdrive", "8", "10"]),
    # Played with it: the shard breaking off, a bright crunch that spreads in stereo.
    Effect("hit-enemy-02", 2, [
        (["synth", "0.55", "whitenoise", "bandpass", "2600", "1.5q"] + decay(0.55, 0.5), 0.7),
        (["synth", "0.45", "sawtooth", "340:95", "lowpass", "2800"] + decay(0.45), 0.5),
        (["synth", "0.12", "square", "1400:600"] + decay(0.12), 0.15),
    ], post=["overdrive", "12", "20", "reverb", "30", "50", "60"], tail=0.3),
    # A menu choice taken: a low bell stroke.
    Effect("hit-01", 2, [
        (["synth", "0.6", "sine", "220", "sine", "221.5"] + decay(0.6), 0.8),
        (["synth", "0.45", "sine", "660", "sine", "662"] + decay(0.45), 0.35),
        (["synth", "0.3", "sine", "1046"] + decay(0.3), 0.2),
        (["synth", "0.03", "pinknoise"] + decay(0.03), 0.4),
    ], post=["reverb", "35", "40", "70"], tail=0.3),
    # Moving through a menu: a short blade-like swish.
    Effect("swing", 2, [
        (["synth", "0.34", "pinknoise", "highpass", "500", "lowpass", "5000", "fade", "q", "0.14", "0.34", "0.2"],
         1.0),
        (["synth", "0.34", "sine", "900:2400", "fade", "q", "0.14", "0.34", "0.2"], 0.08),
    ], post=["flanger", "0", "3", "0", "80", "4", "sine", "50", "lin", "bandpass", "2200", "0.8q"]),
    # The ball lost: a falling, detuned drone with a low boom.
    Effect("fail", 2, [
        (["synth", "1.05", "sawtooth", "330:98", "sawtooth", "326:96", "lowpass", "1400"] + decay(1.05), 0.5),
        (["synth", "1.05", "sawtooth", "165:49", "sawtooth", "166:50", "lowpass", "900"] + decay(1.05), 0.45),
        (["synth", "0.9", "sine", "80:35"] + decay(0.9), 0.9),
    ], post=["tremolo", "7", "30", "reverb", "40", "50", "80"], tail=0.4),
    # The beast's growls (roar1 when the camera shakes hard, restarted every frame while it does, so it
    # must speak at once; roar2 at random while the beast lives).
    roar("roar", 2.5, ("62:118", "60:114", 900), 0.25, (520, "1.2q"),
         (["pinknoise", "bandpass", "1600", "3q"], 0.35), tremolo=31, drive=18, room=45),
    roar("roar1", 2.0, ("96:58", "92:55", 1100), 0.01, (700, "1q"),
         (["pinknoise", "bandpass", "2100", "2q"], 0.3), tremolo=27, drive=24, room=35),
    roar("roar2", 2.5, ("48:72", "47:70", 700), 0.4, (380, "1.2q"), (["sine", "36:44"], 0.6),
         tremolo=19, drive=14, room=55),
    # The board gliding along its rail: a steady grinding hiss, looped.
    Effect("board_sliding", 2, [
        (["synth", "1.3", "pinknoise", "bandpass", "1700", "2.5q"], 0.9),
        (["synth", "1.3", "brownnoise", "lowpass", "260"], 0.7),
        (["synth", "1.3", "whitenoise", "highpass", "6000"], 0.05),
    ], post=["highpass", "35", "delay", "0", "0.013"], peak_db=SLIDE_PEAK_DB, loop=(1.0, 0.3)),
    # A shot: a falling square chirp with a short echo.
    Effect("bullet_fired", 2, [
        (["synth", "0.3", "square", "1900:240", "lowpass", "3500"] + decay(0.3), 0.5),
        (["synth", "0.08", "whitenoise", "highpass", "2000"] + decay(0.08), 0.4),
    ], post=["echo", "0.8", "0.7", "60", "0.3", "reverb", "20"], tail=0.25),
]


def make(effect, out_dir, tmp):
    layers = []
    for i, (synth, volume) in enumerate(effect.layers):
        path = os.path.join(tmp, f"{effect.name}-{i}.wav")
        sound.sox("-n", "-r", sound.RATE, "-c", effect.channels, "-e", "floating-point", "-b", "32", path,
                  *synth, "vol", volume)
        layers.append(path)
    mixed, final = os.path.join(tmp, effect.name + ".mix.wav"), os.path.join(tmp, effect.name + ".wav")
    inputs = [x for f in layers for x in ("-v", "1", f)]
    shape = ["pad", "0", str(effect.tail), *effect.post]
    if not effect.loop:  # whatever still rings at the end fades instead of being cut
        shape += ["fade", "q", "0", str(effect.seconds()), "0.03"]
    sound.sox("-m", *inputs, mixed, *shape)
    if effect.loop:
        looped = os.path.join(tmp, effect.name + ".loop.wav")
        loop, fade = (int(round(s * sound.RATE)) for s in effect.loop)
        sound.crossfade_loop(mixed, looped, loop, fade, tmp)
        mixed = looped
    sound.level(mixed, final, effect.peak_db)
    sound.encode(final, os.path.join(out_dir, effect.name + ".ogg"), EFFECT_QUALITY)


def make_all(out_dir, tmp):
    for effect in EFFECTS:
        make(effect, out_dir, tmp)
