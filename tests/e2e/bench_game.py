"""Start-up and frame-time figures of the game on the software Vulkan driver, as ratios to vkcube's in
the same run and at the same window size, and the audio thread's CPU share while a level plays.

Runs the test build (it writes timing marks to standard error) without the validation layer, under
scripts/with-sound-server. Usage: bench_game.py QUORVATH_TEST_EXE
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

WIDTH, HEIGHT = 1280, 720
TICKS = os.sysconf("SC_CLK_TCK")


def marks(game):
    found = {}
    for name, value in re.findall(r"^test-build: (\S+) (-?\d+)$", game.output("stderr"), re.M):
        found[name] = int(value)
    return found


def wait_mark(game, name, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = marks(game)
        if name in found:
            return found[name]
        time.sleep(0.02)
    raise AssertionError("no %s mark: %s" % (name, game.output("stderr")))


def vkcube(env, frames):
    """Seconds from start to end of a vkcube run of that many frames (mailbox, like the game)."""
    start = time.monotonic()
    subprocess.run(["vkcube", "--c", str(frames), "--width", str(WIDTH), "--height", str(HEIGHT),
                    "--present_mode", "1"], env=env, check=True, capture_output=True, timeout=120)
    return time.monotonic() - start


def cpu_ticks(pid, tid):
    with open("/proc/%d/task/%d/stat" % (pid, tid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def audio_thread(pid):
    """The mixer's thread: between buffers it waits in 1 ms sleeps, where the driver's and the sound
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


def main():
    exe = sys.argv[1]
    with harness.Session("quorvath-bench-", WIDTH, HEIGHT) as session:
        xvfb = session.xvfb
        env = dict(os.environ, DISPLAY=xvfb.display, XDG_RUNTIME_DIR=xvfb.runtime)
        env.pop("VK_INSTANCE_LAYERS", None)
        cube_first = vkcube(env, 1)
        cube_frame = (vkcube(env, 1100) - vkcube(env, 100)) / 1000

        game = session.game(exe, {"VK_INSTANCE_LAYERS": ""})
        started = time.monotonic_ns()
        game.start()
        first_frame = (wait_mark(game, "first-frame") - started) / 1e9
        first_iteration = (wait_mark(game, "first-iteration") - started) / 1e9
        time.sleep(6)  # the menu: fade-in, then steady frames
        game.keys("Down", "Return")
        time.sleep(1.5)
        game.keys("space")
        time.sleep(1.5)
        game.keys("space")
        time.sleep(1.5)
        game.keys("space")  # launch: the ball bounces, effects play over the level music
        tid = audio_thread(game.proc.pid)
        before, t0 = cpu_ticks(game.proc.pid, tid), time.monotonic()
        time.sleep(8)
        audio_share = (cpu_ticks(game.proc.pid, tid) - before) / TICKS / (time.monotonic() - t0)
        game.close()
        code = game.wait(30)
        found = marks(game)
        menu_frame = found["median-frame-MainMenu"] / 1e9
        level_frame = found["median-frame-Level"] / 1e9

        print("Game benchmark (%dx%d, software driver, %d cores; vkcube in the same run)" % (WIDTH, HEIGHT, os.cpu_count()))
        print("  start to first presented frame: %.3f s = %.2f x vkcube's start to its first frame (%.3f s)"
              % (first_frame, first_frame / cube_first, cube_first))
        print("  start to first loop iteration:  %.3f s = %.2f x vkcube's start to its first frame"
              % (first_iteration, first_iteration / cube_first))
        print("  median frame, main menu:        %.2f ms = %.2f x vkcube's frame (%.2f ms, mean of 1000)"
              % (menu_frame * 1e3, menu_frame / cube_frame, cube_frame * 1e3))
        print("  median frame, level:            %.2f ms = %.2f x vkcube's frame" % (level_frame * 1e3, level_frame / cube_frame))
        print("  audio thread CPU share in a level: %.1f %% of one core" % (audio_share * 100))
        if code != 0:
            raise AssertionError("the game ended with %s" % code)


if __name__ == "__main__":
    main()
