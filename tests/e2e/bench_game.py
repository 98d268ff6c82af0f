"""Figures of the game on the software Vulkan driver beside vkcube's, measured in the same session:
start to the first frame with a cold and a warm shader cache, the median frame of the main menu and of
a level, the engine's own CPU per frame, the sound thread's share of a core while a level plays (beside
the mixing benchmark's figure) and the longest silent gap in the level's recorded sound.

The game (the test build, which writes timing marks to standard error) and vkcube run interleaved, ROUNDS
times each; every figure is the median of the rounds, with the single runs in brackets. Each game run
has fresh stores; the validation layer is off. Run under scripts/with-sound-server.
Usage: bench_game.py BUILD_DIR   (the build's game/quorvath-test and, when built, bench/audio_bench)
"""
import array
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROUNDS = 3
WIDTH, HEIGHT = 1280, 720  # the virtual screen: the game's full-screen size
TICKS = os.sysconf("SC_CLK_TCK")
AUDIO_SECONDS = 10
RATE = 44100

ENGINE_CPU_NOTE = """\
Engine CPU per frame: the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) from one loop iteration to
the next, less the CPU time, by the same clock, spent inside the Vulkan commands a frame calls (the
driver's part): vkQueueSubmit, vkQueuePresentKHR, vkAcquireNextImageKHR, vkWaitForFences,
vkResetFences, vkQueueWaitIdle, vkDeviceWaitIdle, vkFlushMappedMemoryRanges, the command buffer's reset,
begin and end, and the vkCmd* calls that record it. Time the thread spends preempted counts in neither.
Counted as the engine's: input and window events, the game's update, particles, the renderer's mesh and
uniform uploads and its walk over the draws. Not counted: the driver's own threads. Each probed call
reads the clock twice (a system call): the probe's own cost, measured at start by the same pattern
around no call, inside and outside the call, is taken out of the driver's and the engine's part; the
frame times keep it ("probes"; a few hundred ns per call may remain in either part). The share is the
engine's median over the median frame time."""


# >>marks

def marks(game):
    found = {}
    for name, value in re.findall(r"^test-build: (\S+) (-?\d+)$", game.output("stderr"), re.M):
        found[name] = int(value)
    return found


def wait_mark(game, name, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = marks(game)
        if name in found:
            return found[name]
        if not game.running():
            break
        time.sleep(0.01)
    raise AssertionError("no %s mark: %s" % (name, game.output("stderr")))


# >>runs

def fresh_cache(root, name):
    path = tempfile.mkdtemp(prefix=name + "-", dir=root)
    return path


def cache_bytes(path):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)


def vkcube(env, cache, frames, width, height):
    """Seconds from start to exit of a vkcube run of that many frames (mailbox, like the game); one frame
    measures start-up to the first frame plus vkcube's (short) teardown."""
    env = dict(env, MESA_SHADER_CACHE_DIR=cache)
    start = time.monotonic()
    subprocess.run(["vkcube", "--c", str(frames), "--width", str(width), "--height", str(height),
                    "--present_mode", "1"], env=env, check=True, capture_output=True, timeout=180)
    return time.monotonic() - start


def start_game(session, exe, cache, name):
    folder = os.path.join(session.folder, name)
    game = harness.Game(exe, folder, session.xvfb, {"VK_INSTANCE_LAYERS": "", "MESA_SHADER_CACHE_DIR": cache})
    session.games.append(game)
    game.start()
    first = wait_mark(game, "first-frame") / 1e9 - game.started
    return game, first


def end_game(game):
    game.close()
    code = game.wait(60)
    if code != 0:
        raise AssertionError("the game ended with %s: %s" % (code, game.output("stderr")))
    return marks(game)


def cpu_ticks(pid, tid):
    with open("/proc/%d/task/%d/stat" % (pid, tid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def audio_thread(pid):
    """The mixer's thread: between buffers it sleeps (nanosleep), where the driver's and the sound
    library's threads wait on futexes or polls. The thread found most often in a sleep call wins."""
    sleeps = {35, 230}  # nanosleep, clock_nanosleep (x86-64)
    counts = {}
    for _ in range(200):
        for tid in map(int, os.listdir("/proc/%d/task" % pid)):
            try:
                with open("/proc/%d/task/%d/syscall" % (pid, tid)) as f:
                    call = f.read().split()[0]
            except (OSError, IndexError):
                continue
            if call.isdigit() and int(call) in sleeps:
                counts[tid] = counts.get(tid, 0) + 1
        time.sleep(0.005)
    if not counts:
        raise AssertionError("no thread of the game sleeps: where is the audio thread?")
    return max(counts, key=counts.get)


def longest_silence_ms(raw):
    """The longest run of frames that are exactly zero on both channels, leaving out 0.2 s at either end
    (the recorder's own start and stop); the recording's length in seconds and its RMS."""
    samples = array.array("h")
    samples.frombytes(raw[:len(raw) - len(raw) % 4])
    frames = len(samples) // 2
    longest = run = 0
    for i in range(RATE // 5, frames - RATE // 5):
        if samples[2 * i] == 0 and samples[2 * i + 1] == 0:
            run += 1
            longest = max(longest, run)
        else:
            run = 0
    return longest * 1000 / RATE, frames / RATE, harness.rms(raw)


def play_level(game):
    """From the main menu to a level with the ball in flight over the level's music; then the sound
    thread's CPU share and, at the same time, the recording of the sound server's output."""
    time.sleep(6)  # the menu: fade-in, then steady frames
    game.keys("Down", "Return")
    time.sleep(1.5)
    game.keys("space")
    time.sleep(1.5)
    game.keys("space")
    time.sleep(1.5)
    game.keys("space")  # launch: the ball bounces, effects play over the level music
    tid = audio_thread(game.proc.pid)
    recorded = {}
    recorder = threading.Thread(target=lambda: recorded.setdefault("raw", harness.record(AUDIO_SECONDS)))
    recorder.start()
    before, t0 = cpu_ticks(game.proc.pid, tid), time.monotonic()
    time.sleep(AUDIO_SECONDS)
    share = (cpu_ticks(game.proc.pid, tid) - before) / TICKS / (time.monotonic() - t0)
    recorder.join()
    return share, longest_silence_ms(recorded.get("raw", b""))


def mixing_share(build):
    """The mixing benchmark's CPU for 10 s of sound, as a share of a core; None without the benchmark."""
    exe = os.path.join(build, "bench", "audio_bench")
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True, timeout=300).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            return b["cpu_time"] / 1e3 / 10  # milliseconds per 10 s of sound
    return None


# >>report

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def runs(values, fmt):
    return "[" + ", ".join(fmt % v for v in values if v is not None) + "]"


def main():
    build = sys.argv[1]
    exe = os.path.join(build, "game", "quorvath-test")
    r = {k: [] for k in ("cold", "warm", "cube_cold", "cube_warm", "cube_frame", "menu", "level", "menu_cpu",
                         "level_cpu", "menu_driver", "level_driver", "menu_probes", "level_probes", "audio",
                         "silence", "rms", "cache")}
    size = (WIDTH * 3 // 4, HEIGHT * 3 // 4)  # the windowed size, for a build that does not mark it
    with harness.Session("quorvath-bench-", WIDTH, HEIGHT) as session:
        env = dict(os.environ, DISPLAY=session.xvfb.display, XDG_RUNTIME_DIR=session.xvfb.runtime)
        env.pop("VK_INSTANCE_LAYERS", None)
        env.pop("MESA_SHADER_CACHE_DISABLE", None)
        for n in range(ROUNDS):
            game_cache = fresh_cache(session.folder, "game-cache")
            game, first = start_game(session, exe, game_cache, "cold-%d" % n)
            found = end_game(game)
            r["cold"].append(first)
            r["cache"].append(cache_bytes(game_cache))
            if "first-frame-width" in found:
                size = (found["first-frame-width"], found["first-frame-height"])

            cube_cache = fresh_cache(session.folder, "cube-cache")
            r["cube_cold"].append(vkcube(env, cube_cache, 1, *size))
            r["cube_warm"].append(vkcube(env, cube_cache, 1, *size))

            game, first = start_game(session, exe, game_cache, "warm-%d" % n)
            r["warm"].append(first)
            share, (silence, seconds, rms) = play_level(game)
            found = end_game(game)
            r["audio"].append(share)
            r["silence"].append(silence)
            r["rms"].append(rms)
            for screen, key in (("MainMenu", "menu"), ("Level", "level")):
                r[key].append(found["median-frame-" + screen] / 1e9)
                cpu = found.get("median-engine-cpu-" + screen)
                r[key + "_cpu"].append(cpu / 1e9 if cpu is not None else None)
                for part in ("driver", "probes"):
                    value = found.get("median-%s-cpu-%s" % (part, screen))
                    r[key + "_" + part].append(value / 1e9 if value is not None else None)

            r["cube_frame"].append((vkcube(env, cube_cache, 1100, WIDTH, HEIGHT)
                                    - vkcube(env, cube_cache, 100, WIDTH, HEIGHT)) / 1000)
    mixing = mixing_share(build)

    m = {k: median(v) for k, v in r.items()}
    ms = lambda key: runs([v * 1e3 for v in r[key] if v is not None], "%.2f")  # noqa: E731
    print("Game benchmark: %s, %dx%d virtual screen, software driver, %d cores, load average %s"
          % (build, WIDTH, HEIGHT, os.cpu_count(), " ".join("%.1f" % x for x in os.getloadavg())))
    print("Medians of %d interleaved runs of the game and vkcube (single runs in brackets)." % ROUNDS)
    print("  first frame, cold shader cache: %.3f s = %.2f x vkcube's %.3f s at the same %dx%d %s"
          % (m["cold"], m["cold"] / m["cube_cold"], m["cube_cold"], size[0], size[1], runs(r["cold"], "%.3f")))
    print("  first frame, warm shader cache: %.3f s = %.2f x vkcube's %.3f s %s"
          % (m["warm"], m["warm"] / m["cube_warm"], m["cube_warm"], runs(r["warm"], "%.3f")))
    print("    (the game's cache held %d kB after a cold start; vkcube timed to its exit after one frame)"
          % (m["cache"] // 1024))
    for key, name in (("menu", "main menu"), ("level", "level")):
        print("  median frame, %-10s %6.2f ms = %.2f x vkcube's %.2f ms at %dx%d %s"
              % (name + ":", m[key] * 1e3, m[key] / m["cube_frame"], m["cube_frame"] * 1e3, WIDTH, HEIGHT, ms(key)))
    for key, name in (("menu", "main menu"), ("level", "level")):
        if m[key + "_cpu"] is None:
            print("  engine CPU per frame, %-10s n/a (this build has no CPU probes)" % (name + ":"))
            continue
        probes = ("; probes %.2f ms" % (m[key + "_probes"] * 1e3)) if m[key + "_probes"] is not None else ""
        print("  engine CPU per frame, %-10s %.2f ms = %.0f %% of the frame (driver's calls %.2f ms%s) %s"
              % (name + ":", m[key + "_cpu"] * 1e3, 100 * m[key + "_cpu"] / m[key], m[key + "_driver"] * 1e3,
                 probes, ms(key + "_cpu")))
    mixing_text = "%.2f %% of a core" % (100 * mixing) if mixing is not None else "n/a (no bench/audio_bench)"
    print("  sound thread in a level: %.1f %% of a core %s; mixing alone (10 sounds on 4 tracks, benchmark): %s"
          % (100 * m["audio"], runs([100 * v for v in r["audio"]], "%.1f"), mixing_text))
    print("  longest silent gap in the level's sound (%.0f s recorded, RMS %.0f): %.1f ms %s"
          % (seconds, m["rms"], m["silence"], runs(r["silence"], "%.1f")))
    print(ENGINE_CPU_NOTE)


if __name__ == "__main__":
    main()
