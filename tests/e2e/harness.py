"""Drives the real game in a private X server: starts the program from a folder of its own, sends keys
with xdotool, takes screenshots with ImageMagick, reads the two stores with the sqlite3 tool and records
the sound server's monitor.

Every Game runs on its own Xvfb (a free display picked by the server) with its own user-data folder, so
scenarios can run side by side. The validation layer is on; its messages reach the program's standard
output, which the harness keeps. Processes are ended by their pids; nothing outlives a Game.

Nothing here waits a fixed time for the program: the test build writes marks to its standard error
("test-build: key Down", "screen Slide", ...; see game/quorvath.cpp) and a Game started with marks=True
waits for them, each wait with a deadline. Store values and pictures are polled until they hold.

E2E_STALLS=<seconds> stops every program started here again and again for that long (SIGSTOP, then
SIGCONT after a quarter of a second of running), so that frames take longer than that wherever they
are cut: the scenarios must hold with such frames too, only slower.
"""
import array
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "Quorvath Demo"
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from x_close_request import close_request  # noqa: E402

# How long a wait for the program may take. Generous: a loaded 2-core machine runs the unoptimised
# program with the validation layer on the software driver at a few frames per second.
DEADLINE = 60.0
POLL = 0.02
MARK = re.compile(r"^test-build: (.+)$", re.M)
# xdotool's key names whose name in the program's marks differs.
KEY_MARKS = {"Return": "Enter", "space": "Space"}
# The running time between two stalls of E2E_STALLS.
STALL_RUN = 0.25


class Image:
    """An RGB screenshot: width, height and the pixels as bytes, row by row."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def fraction(self, test, step=2):
        """The share of (sampled) pixels for which test(r, g, b) holds."""
        hits = total = 0
        p = self.pixels
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                i = row + x * 3
                total += 1
                if test(p[i], p[i + 1], p[i + 2]):
                    hits += 1
        return hits / total if total else 0.0

    def luminance(self, x, y):
        """The relative luminance (0 black .. 1 white) of an sRGB pixel, as contrast ratios use it."""
        return luminance(*self.pixel(x, y))

    def distinct_colours(self, step=4, quantum=32):
        seen = set()
        p = self.pixels
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                i = row + x * 3
                seen.add((p[i] // quantum, p[i + 1] // quantum, p[i + 2] // quantum))
        return len(seen)


def luminance(r, g, b):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast_ratio(a, b):
    """The contrast ratio (1 .. 21) of two relative luminances."""
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


def read_ppm(data):
    """Parses a binary PPM (P6, maxval 255); ValueError for anything else, a cut one included."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.find(b"\n", pos) + 1
            if pos == 0:
                raise ValueError("a PPM header without its end")
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        if end == pos or end == len(data):
            raise ValueError("a PPM header without its end")
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255" or not (fields[1].isdigit() and fields[2].isdigit()):
        raise ValueError("not an 8-bit P6 image")
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    if len(data) - pos < width * height * 3:
        raise ValueError("a PPM image shorter than its size")
    return Image(width, height, data[pos:pos + width * height * 3])


class Xvfb:
    def __init__(self, width=1280, height=720):
        self.runtime = tempfile.mkdtemp(prefix="quorvath-e2e-run-")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not name its display")
        self.display = ":" + number

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Game:
    """One run of the program. The program folder and the user-data folder outlive a run, so a second
    Game given the same folders sees what the first stored."""

    def __init__(self, exe, folder, xvfb, env=None, readonly_program=False, launcher=(), user_dir=None,
                 marks=False, hold=None):
        """launcher: what runs the program (e.g. wine); user_dir: the folder of the user store when it is
        not the XDG data home's (Wine's %APPDATA%); marks: the program is the test build, whose marks
        keys() waits for; hold: a mark of the test build after which it waits for release()."""
        self.readonly_program = readonly_program
        self.has_marks = marks
        self.hold = hold
        self.launcher = list(launcher)
        self.xvfb = xvfb
        self.folder = folder
        self.program_dir = os.path.join(folder, "program")
        self.data_dir = os.path.join(folder, "userdata")
        os.makedirs(self.program_dir, exist_ok=True)
        os.makedirs(self.data_dir, exist_ok=True)
        self.exe = os.path.join(self.program_dir, os.path.basename(exe))
        if not os.path.exists(self.exe):
            shutil.copy2(exe, self.exe)
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": xvfb.display,
            "XDG_RUNTIME_DIR": xvfb.runtime,
            "XDG_DATA_HOME": self.data_dir,
            "VK_INSTANCE_LAYERS": "VK_LAYER_KHRONOS_validation",
        })
        self.env.update(env or {})
        if hold:
            self.env["QUORVATH_TEST_HOLD"] = hold
        self.user_dir = user_dir or os.path.join(self.data_dir, os.path.splitext(os.path.basename(self.exe))[0])
        self.proc = None
        self.stalls = None
        self.window = None
        self.started = None
        self.output_start = {}
        self.seen = 0  # marks before this index are consumed

    # >>process

    def start(self):
        """Starts the program and waits for its window. Runs in the same folder append to one stdout.txt
        and stderr.txt; output() and marks() read this run's part."""
        self.stdout = open(os.path.join(self.folder, "stdout.txt"), "ab")
        self.stderr = open(os.path.join(self.folder, "stderr.txt"), "ab")
        self.output_start = {"stdout": self.stdout.tell(), "stderr": self.stderr.tell()}
        self.seen = 0
        self.started = time.monotonic()
        command = self.launcher + [self.exe]
        if self.readonly_program:
            command = readonly(self.program_dir, command)
        self.proc = subprocess.Popen(command, cwd=self.folder, env=self.env,
                                     stdin=subprocess.PIPE if self.hold else subprocess.DEVNULL,
                                     stdout=self.stdout, stderr=self.stderr)
        if os.environ.get("E2E_STALLS"):
            self.stalls = Stalls(self.proc, float(os.environ["E2E_STALLS"]))
        self.window = self.find_window()
        return self

    def release(self):
        """Lets the program go on from the hold mark (see hold)."""
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def find_window(self, timeout=DEADLINE):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("the game ended before its window showed (code %s): %s"
                                     % (self.proc.returncode, self.output("stderr")))
            r = self.xdotool("search", "--name", "^%s$" % TITLE, check=False)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError("no window titled %r within %s s" % (TITLE, timeout))

    def wait(self, timeout=DEADLINE):
        """The exit code, once the program has ended."""
        try:
            code = self.proc.wait(timeout)
            self.end_stalls()
            return code
        finally:
            if self.proc.stdin:
                self.proc.stdin.close()
            self.stdout.close()
            self.stderr.close()

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.end_stalls()

    def end_stalls(self):
        if self.stalls:
            self.stalls.end()
            self.stalls = None

    def running(self):
        return self.proc.poll() is None

    def output(self, which):
        """This run's standard output or error ("stdout", "stderr") so far."""
        with open(os.path.join(self.folder, which + ".txt"), "rb") as f:
            f.seek(self.output_start.get(which, 0))
            return f.read().decode("utf-8", "replace")

    # >>marks

    def marks(self):
        """This run's marks so far, e.g. ["first-frame 8124", "key Down", "screen Settings"]."""
        return MARK.findall(self.output("stderr"))

    def wait_mark(self, mark, timeout=DEADLINE):
        """Waits for the next mark that no earlier wait consumed and is mark, or mark with a value
        ("first-frame" for "first-frame 8124"), and consumes it with the marks before it. Its index in
        marks()."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.marks()
            for i in range(self.seen, len(found)):
                if found[i] == mark or found[i].startswith(mark + " "):
                    self.seen = i + 1
                    return i
            if not self.running():
                if len(self.marks()) > len(found):
                    continue  # the program wrote more before it ended
                raise AssertionError("the game ended (code %s) before the mark %r; marks since the last "
                                     "wait: %s\n%s" % (self.proc.returncode, mark, found[self.seen:],
                                                        self.output("stderr")[-3000:]))
            if time.monotonic() > deadline:
                raise AssertionError("no mark %r within %s s; marks since the last wait: %s"
                                     % (mark, timeout, found[self.seen:]))
            time.sleep(POLL)

    def validation_errors(self):
        return [line for line in self.output("stdout").splitlines() if "Validation Error" in line]

    # >>X

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30,
                              check=check)

    def keys(self, *names, pause=0.25):
        """Presses and releases each key (xdotool's names) in turn, each in a frame of its own. Without a
        window manager the window needs the focus first. With marks each key is sent once the program
        has marked the previous one; a program without them gets the pause between keys instead."""
        self.xdotool("windowfocus", "--sync", self.window)
        for name in names:
            self.xdotool("key", name)
            if self.has_marks:
                self.wait_mark("key " + KEY_MARKS.get(name, name))
            else:
                time.sleep(pause)

    def close(self):
        """The window manager's close request, as a player closing the window; sent from this process,
        so that it reaches the program within milliseconds."""
        close_request(int(self.window, 0), self.xvfb.display.encode())

    def screenshot(self, name):
        png = os.path.join(self.folder, name + ".png")
        subprocess.run(["import", "-display", self.xvfb.display, "-window", "root", png], env=self.env,
                       check=True, timeout=60)
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                             timeout=60).stdout
        return read_ppm(ppm)

    def wait_picture(self, name, test, timeout=DEADLINE):
        """Screenshots until test(image) holds; the last image either way."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot(name)
            if test(image) or time.monotonic() > deadline or not self.running():
                return image
            time.sleep(0.2)

    # >>stores

    def store_path(self, store):
        if store == "system":
            return os.path.join(self.program_dir, "storage.db")
        return os.path.join(self.user_dir, "storage.db")

    def stored(self, store, key):
        """The stored text of key, or None when the store or the key is missing."""
        path = self.store_path(store)
        if not os.path.exists(path):
            return None
        r = subprocess.run(["sqlite3", "-readonly", path, "SELECT value FROM shelf WHERE key = '%s';" % key],
                           capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            return None
        return r.stdout.strip() or None

    def put(self, store, key, value):
        """Writes a value as an edited store would hold it (the program must be stopped)."""
        path = self.store_path(store)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["sqlite3", path,
                        "CREATE TABLE IF NOT EXISTS shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);"
                        "INSERT INTO shelf VALUES('%s', '%s') ON CONFLICT(key) DO UPDATE SET value=excluded.value;"
                        % (key, value)], check=True, timeout=30)

    def wait_stored(self, store, key, expected, timeout=DEADLINE):
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            value = self.stored(store, key)
            if value == expected:
                return value
            time.sleep(0.1)  # each look starts sqlite3
        raise AssertionError("%s store: %r is %r, expected %r" % (store, key, value, expected))


class Locker:
    """Another connection on a store while the program runs, as another copy of the game or a program
    reading the file: in a loop, it holds a read, a write and an exclusive write transaction in turn,
    each for hold seconds (well under the program's wait for a lock), with pause seconds between them.
    Its writes go to the key "locker" of the table shelf, which it makes as the program does. Ends at
    stop(), which raises what went wrong and gives how often it held each kind."""

    KINDS = (("read", "BEGIN", "SELECT count(*) FROM shelf"),
             ("write", "BEGIN IMMEDIATE", "INSERT INTO shelf VALUES('locker', '1') "
                                          "ON CONFLICT(key) DO UPDATE SET value = value + 1"),
             ("exclusive", "BEGIN EXCLUSIVE", "INSERT INTO shelf VALUES('locker', '1') "
                                              "ON CONFLICT(key) DO UPDATE SET value = value + 1"))

    def __init__(self, path, hold=0.2, pause=0.1):
        import sqlite3
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # Its own waits for the program's locks have a deadline too.
        self.connection = sqlite3.connect(path, timeout=DEADLINE, isolation_level=None, check_same_thread=False)
        self.connection.execute("CREATE TABLE IF NOT EXISTS shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL)")
        self.hold, self.pause = hold, pause
        self.held = {kind: 0 for kind, _, _ in self.KINDS}
        self.error = None
        self.ending = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            while not self.ending.is_set():
                for kind, begin, statement in self.KINDS:
                    self.connection.execute(begin)
                    self.connection.execute(statement).fetchall()
                    self.ending.wait(self.hold)
                    self.connection.execute("COMMIT")
                    self.held[kind] += 1
                    if self.ending.wait(self.pause):
                        break
        except Exception as e:  # noqa: BLE001 - reported by stop()
            self.error = e
            if self.connection.in_transaction:
                self.connection.execute("ROLLBACK")

    def stop(self):
        self.ending.set()
        self.thread.join()
        self.connection.close()
        if self.error:
            raise AssertionError("the second connection failed: %r" % self.error)
        return self.held


class Stalls:
    """Stops a process for stall seconds at a time, with STALL_RUN seconds of running between, until
    end() or the process's end; it is left running."""

    def __init__(self, proc, stall):
        self.proc, self.stall = proc, stall
        self.ending = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.ending.wait(STALL_RUN) and self.proc.returncode is None:
            self.signal(signal.SIGSTOP)
            self.ending.wait(self.stall)
            self.signal(signal.SIGCONT)

    def signal(self, sig):
        try:
            self.proc.send_signal(sig)  # nothing once the process has been waited for
        except ProcessLookupError:
            pass

    def end(self):
        self.ending.set()
        self.thread.join()


class Session:
    """A private folder and X server for runs outside unittest. Leaving it ends every game started
    through it and the server, and removes the folder."""

    def __init__(self, prefix, width=1280, height=720):
        self.prefix, self.width, self.height = prefix, width, height

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        self.xvfb = Xvfb(self.width, self.height)
        self.games = []
        return self

    def game(self, exe, env=None, **options):
        game = Game(exe, self.folder, self.xvfb, env, **options)
        self.games.append(game)
        return game

    def __exit__(self, *exc):
        for game in self.games:
            game.kill()
        self.xvfb.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def readonly(folder, command):
    """The command run with folder read-only. Permissions do not stop root, so root gets a read-only
    bind mount in a mount namespace of its own; anyone else gets a folder without write permission."""
    if os.geteuid() == 0:
        return ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$1" "$1" && shift && exec "$@"', "sh", folder,
                *command]
    os.chmod(folder, 0o555)
    return command


def sound(seconds, timeout=DEADLINE):
    """Generator of what the sound server's sink plays from now on, in pieces of seconds each: raw
    s16le stereo frames at 44.1 kHz. The recorder ends when the generator is closed."""
    monitor = os.environ.get("SOUND_MONITOR")
    if not monitor:
        raise RuntimeError("no SOUND_MONITOR: run under scripts/with-sound-server")
    size = int(seconds * 44100) * 4
    proc = subprocess.Popen(["parec", "-d", monitor, "--raw", "--format=s16le", "--rate=44100", "--channels=2"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        while True:
            raw = bytearray()
            deadline = time.monotonic() + timeout
            while len(raw) < size:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
                    raise AssertionError("the sound server gave %d of %d bytes within %s s" % (len(raw), size, timeout))
                chunk = os.read(proc.stdout.fileno(), size - len(raw))
                if not chunk:
                    raise AssertionError("parec ended (code %s) after %d of %d bytes" % (proc.wait(), len(raw), size))
                raw += chunk
            yield bytes(raw)
    finally:
        proc.kill()
        proc.wait()
        proc.stdout.close()


def record(seconds, timeout=DEADLINE):
    """The next seconds of what the sound server's sink plays (see sound)."""
    pieces = sound(seconds, timeout)
    try:
        return next(pieces)
    finally:
        pieces.close()


def wait_loud(level, piece=0.5, timeout=10.0):
    """Listens to the sound server's sink until a piece of that many seconds is louder (RMS) than level,
    for timeout seconds at most: a loaded machine's sound may stall for a moment. The loudest RMS."""
    loudest = 0.0
    pieces = sound(piece)
    try:
        deadline = time.monotonic() + timeout
        for raw in pieces:
            loudest = max(loudest, rms(raw))
            if loudest > level or time.monotonic() > deadline:
                return loudest
    finally:
        pieces.close()


def rms(raw):
    samples = array.array("h")
    samples.frombytes(raw[:len(raw) - len(raw) % 2])
    if not samples:
        return 0.0
    return (sum(s * s for s in samples) / len(samples)) ** 0.5
