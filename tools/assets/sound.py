"""Shared steps of the sound generators: running sox, FluidSynth and oggenc reproducibly, closing a
loop seamlessly, levelling and encoding.

Reproducibility: sox runs with -R (fixed seeds for its noise and dither) and without dither (-D);
FluidSynth renders offline on one core with chorus off (its modulation would differ across the loop
point); oggenc gets a fixed stream serial number.
"""
import os
import subprocess

RATE = 44100
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
OGG_SERIAL = 20261214


def run(*args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


def sox(*args):
    run("sox", "-R", "-D", "-V1", *args)


def render_midi(midi_path, wav_path, reverb_room):
    """Renders the whole MIDI file offline to 32-bit float stereo."""
    run("fluidsynth", "-q", "-n", "-i", "-r", RATE, "-g", "0.5", "-C", "0", "-R", "1",
        "-o", "synth.cpu-cores=1", "-o", f"synth.reverb.room-size={reverb_room}",
        "-o", "synth.reverb.damp=0.4", "-o", "synth.reverb.width=0.9", "-o", "synth.reverb.level=0.6",
        "-O", "float", "-T", "wav", "-F", wav_path, SOUNDFONT, midi_path)


def fold_tail(src, dst, loop_samples, tmp):
    """Music: whatever sounds past the loop point (held notes, reverb) is added onto the head, so the
    last sample runs on into the first as if the piece had been played again."""
    head, tail = os.path.join(tmp, "head.wav"), os.path.join(tmp, "tail.wav")
    sox(src, head, "trim", "0", f"{loop_samples}s")
    sox(src, tail, "trim", f"{loop_samples}s")
    sox("-m", "-v", "1", head, "-v", "1", tail, dst)


def crossfade_loop(src, dst, loop_samples, fade_samples, tmp):
    """Noise: the stretch rendered past the loop point fades out over the head while the head fades
    in (equal power: the two are uncorrelated), so the loop has no seam in level or timbre."""
    fade_in, fade_out = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.wav")
    body, mixed = os.path.join(tmp, "body.wav"), os.path.join(tmp, "mixed.wav")
    sox(src, fade_in, "trim", "0", f"{fade_samples}s", "fade", "q", f"{fade_samples}s")
    sox(src, fade_out, "trim", f"{loop_samples}s", f"{fade_samples}s", "reverse", "fade", "q",
        f"{fade_samples}s", "reverse")
    sox(src, body, "trim", f"{fade_samples}s", f"{loop_samples - fade_samples}s")
    sox("-m", "-v", "1", fade_in, "-v", "1", fade_out, mixed)
    sox(mixed, body, dst)


def level(src, dst, peak_db):
    """Scales the sound so that its peak lies at peak_db dBFS, as 16-bit samples."""
    sox(src, "-b", "16", dst, "gain", "-n", str(peak_db))


def encode(wav, ogg, quality):
    run("oggenc", "-Q", "-q", quality, "--serial", OGG_SERIAL, "-o", ogg, wav)
