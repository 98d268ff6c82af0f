"""End-to-end scenarios of the game: the real program in a real X window on the software Vulkan driver
with the validation layer on, driven by keys as a player would.

The scenarios drive the test build (QUORVATH_TEST_EXE: its F9 key wins the current level, and it marks
keys, fades and screen changes on its standard error, which the harness waits for); one run of the
shipped program (QUORVATH_EXE) checks that it is the same game without them. Run under
scripts/with-sound-server (the game needs a sound device). ctest runs each scenario alone:
    python3 game_test.py GameTest.test_menus_settings_level_and_back
"""
import os
import shutil
import statistics
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TEXT = lambda r, g, b: r > 150 and g > 110 and b > 110 and abs(g - b) < 60  # TEXTCOLOR (light, reddish)
BRIGHT = lambda r, g, b: r + g + b > 60
# Loudness (RMS of the 16-bit samples) that only music reaches: silence is 0 on the sound server's null
# sink, and the menu's music at full volume measures 400 to 800 in any quarter second.
AUDIBLE = 100.0
# WCAG's least contrast for large text, which the menu's labels are.
READABLE = 3.0


def read(path):
    with open(path, "rb") as f:
        return f.read()


def labels(menu):
    """The labels of the main menu's buttons in a picture of its first form (light text on black): for
    each label, from the top, its pixels and the box around them. The glyphs' inner pixels count; their
    smoothed edges, which blend into whatever lies below, do not."""
    rows = {}
    for y in range(menu.height):
        xs = [x for x in range(menu.width) if TEXT(*menu.pixel(x, y))]
        if xs:
            rows[y] = xs
    groups, last = [], None
    for y in sorted(rows):
        if last is None or y > last + 1:
            groups.append([])
        groups[-1].append(y)
        last = y
    found = []
    for ys in groups:
        pixels = [(x, y) for y in ys for x in rows[y]]
        brightest = max(menu.luminance(x, y) for x, y in pixels)
        inner = [(x, y) for x, y in pixels if menu.luminance(x, y) >= 0.8 * brightest]
        xs = [x for x, _ in pixels]
        found.append((inner, (min(xs), ys[0], max(xs), ys[-1])))
    return found


def label_contrast(image, menu, label, margin=12):
    """The contrast ratio in image between a label's pixels and the background around them: the medians
    of their luminances. The background is the box around the label, widened by margin, without the
    pixels that the label or its smoothed edges cover in the first form's picture (menu)."""
    inner, (left, top, right, bottom) = label
    text = statistics.median(image.luminance(x, y) for x, y in inner)
    around = []
    for y in range(max(top - margin, 0), min(bottom + margin + 1, image.height)):
        for x in range(max(left - margin, 0), min(right + margin + 1, image.width)):
            near = any(BRIGHT(*menu.pixel(min(max(x + dx, 0), menu.width - 1), min(max(y + dy, 0), menu.height - 1)))
                       for dx in (-2, 0, 2) for dy in (-2, 0, 2))
            if not near:
                around.append(image.luminance(x, y))
    return harness.contrast_ratio(text, statistics.median(around))


def store_run(game, level=None):
    """A run in the user store with counters and a lost ball, as an earlier run leaves it: at level, or,
    without one, a run that won no level (left from the first level's pause menu)."""
    values = [("missed", "3"), ("bounced", "5"), ("isFlawlessRun", "false")]
    for key, value in values + ([("level", level)] if level is not None else []):
        game.put("user", key, value)


class GameTest(unittest.TestCase):
    exe = os.environ.get("QUORVATH_EXE", "")
    test_exe = os.environ.get("QUORVATH_TEST_EXE", "")

    def setUp(self):
        if not (os.path.exists(self.exe) and os.path.exists(self.test_exe)):
            self.skipTest("QUORVATH_EXE and QUORVATH_TEST_EXE do not name the program and its test build")
        self.folder = tempfile.mkdtemp(prefix="quorvath-e2e-")
        self.xvfb = harness.Xvfb()
        self.games = []

    def tearDown(self):
        for game in self.games:
            game.kill()
        self.xvfb.stop()
        if not os.environ.get("E2E_KEEP") and (getattr(self, "_outcome", None) is None or self._passed()):
            shutil.rmtree(self.folder, ignore_errors=True)
        else:
            print("kept for inspection:", self.folder)

    def _passed(self):
        result = self._outcome.result
        return not any(test is self for test, _ in result.errors + result.failures)

    def start(self, readonly_program=False, hold=None, **env):
        """The test build, started; its main menu takes keys from the first frame on, while it fades in."""
        game = harness.Game(self.test_exe, self.folder, self.xvfb, env, readonly_program, marks=True, hold=hold)
        self.games.append(game)
        game.start()
        game.wait_mark("first-iteration")
        return game

    def shown(self, game, screen, name):
        """A screenshot once the screen has faded in."""
        game.wait_mark("shown " + screen)
        return game.screenshot(name)

    def finish(self, game, code=0):
        self.assertEqual(game.wait(), code, game.output("stderr"))
        self.assertEqual(game.validation_errors(), [])
        if game.has_marks:
            # Start-up's reverse ran: the audio thread, the decodings and the driver's threads are gone.
            self.assertEqual(game.marks()[-1:], ["threads 1"], "threads left at the end")

    def to_settings(self, game):
        game.keys("Down", "Down", "Return")  # nothing highlighted at first: Start, Settings
        game.wait_mark("screen Settings")

    def to_main_menu_from_level(self, game):
        """Pauses the level and leaves it through the pause menu, which stores the run's counters."""
        game.keys("Escape", "Down", "Down", "Return")  # nothing highlighted: Continue, "Main menu"
        game.wait_mark("screen MainMenu")

    def assert_stored(self, game, store, values):
        self.assertEqual({key: game.stored(store, key) for key in values}, values)

    def assert_audible(self, what):
        """Music plays while the current screen stays: half a second of it within ten."""
        self.assertGreater(harness.wait_loud(AUDIBLE), AUDIBLE, "silence on %s" % what)

    # >>scenarios

    def test_menus_settings_level_and_back(self):
        # An earlier run's counters and flag, which "Start" replaces by a new run's.
        store_run(harness.Game(self.test_exe, self.folder, self.xvfb))
        game = self.start()
        menu = self.shown(game, "MainMenu", "main-menu")
        self.assertGreater(menu.fraction(TEXT), 0.002, "title and buttons")
        self.assertGreater(menu.fraction(BRIGHT), 0.005, "not a black frame")
        self.assert_audible("the main menu")

        self.to_settings(game)
        game.keys("Down", "Down", "Return", "Return")  # "-" twice
        game.wait_stored("system", "soundVolume", "80")
        game.keys("Down", "Return")  # game speed "+"
        game.wait_stored("user", "difficulty", "1.1")
        game.keys("Down", "Down", "Return")  # full screen: the first frame turned it on
        game.wait_stored("system", "fullscreen", "false")
        game.keys("Escape")  # "Back"
        game.wait_mark("screen MainMenu")

        game.keys("Up", "Return")  # "Start": the main menu kept "Settings" highlighted
        game.wait_mark("screen Slide")
        game.keys("space")  # the intro verse
        game.wait_mark("screen Slide")
        game.keys("space")  # "Your next enemy is:"
        level = self.shown(game, "Level", "level-0")
        self.assertGreater(level.distinct_colours(), 6, "wallpaper, enemy and board")
        self.assertGreater(level.fraction(lambda r, g, b: b > r + 10 and b > g + 10), 0.05, "the blue wallpaper")

        game.keys("Escape")  # paused before the ball is launched: no ball can be lost
        paused = game.wait_picture("paused", lambda image: image.fraction(TEXT) > 0.001)
        self.assertGreater(paused.fraction(TEXT), 0.001, "pause menu")
        game.keys("Down", "Down", "Return")  # "Main menu"
        game.wait_mark("screen MainMenu")
        self.assert_stored(game, "user", {"missed": "0", "bounced": "0"})  # the new run's, not the stored 3 and 5
        game.keys("Down", "Down", "Return")  # "Start" was highlighted: "Quit"
        game.wait_mark("screen Exit")
        self.finish(game)
        self.assert_stored(game, "user", {"isFlawlessRun": "true", "level": None})

        # A second start reads the stored values back: one step from 80 and from 1.1.
        game = self.start()
        self.to_settings(game)
        game.keys("Down", "Return")  # "+": 90
        game.wait_stored("system", "soundVolume", "90")
        game.keys("Down", "Down", "Down", "Return")  # game speed "-": 1.0
        game.wait_stored("user", "difficulty", "1.0")
        game.close()
        self.finish(game)
        # Only starting and quitting keeps the stored run's flag.
        self.assertEqual(game.stored("user", "isFlawlessRun"), "true")

        # The shipped program is the same game without the test build's key and marks. It shares the
        # system store beside it; its user store is its own, named after the executable.
        shipped = harness.Game(self.exe, self.folder, self.xvfb)
        self.games.append(shipped)
        shipped.start()
        menu = shipped.wait_picture("shipped-main-menu", lambda image: image.fraction(TEXT) > 0.002)
        self.assertGreater(menu.fraction(TEXT), 0.002, "the shipped program's main menu")
        shipped.keys("Up", "Return")  # nothing highlighted: Up takes the last button, "Quit"
        self.finish(shipped)
        self.assertEqual(shipped.marks(), [])
        self.assertEqual(shipped.stored("system", "soundVolume"), "90")
        self.assert_stored(shipped, "user", {"isFlawlessRun": "false", "difficulty": "1.0"})

    def test_closing_the_window_during_a_fade(self):
        # The program holds after its fade-out mark until the close request has reached it, so the close
        # lands in the next frame's input update, before another fade step, however long frames take.
        game = self.start(hold="fade-out Slide")
        game.keys("Down", "Return")  # "Start": a new run fades out to the intro
        game.wait_mark("fade-out Slide")
        game.close()
        game.release()
        self.finish(game)
        # The change is pending, or, when the frame before the press took as long as the whole fade-out,
        # was carried out in the frame of the press, and the intro has just begun to fade in.
        after = [mark for mark in game.marks()[game.seen:] if not mark.startswith(("median-", "threads "))]
        self.assertIn(after, ([], ["screen Slide"]), "closed during the fade")
        # The new run began with the press; the window closed before its first screen was shown.
        self.assert_stored(game, "user", {"isFlawlessRun": "true", "level": None})

    def test_closing_the_window_during_start_up(self):
        # Before the first frame (held once the renderer is made, so the close is waiting when the
        # first frame takes the window's events), before the sounds and levels are loaded, and at once.
        for hold in ("set-up renderer", "set-up sounds", None):
            with self.subTest(hold=hold):
                game = harness.Game(self.test_exe, self.folder, self.xvfb, marks=True, hold=hold)
                self.games.append(game)
                game.start()
                if hold:
                    game.wait_mark(hold)
                game.close()
                if hold:
                    game.release()
                self.finish(game)
                self.assertNotIn("first-iteration", [m.split()[0] for m in game.marks()], "the loop never ran")
                self.assertEqual(game.stored("user", "isFlawlessRun"), "false", "stored as at any close")

    def test_winning_both_levels_reaches_the_credits(self):
        game = self.start()
        menu = self.shown(game, "MainMenu", "main-menu")
        buttons = labels(menu)  # the dark red title is no light text
        self.assertEqual(len(buttons), 3, "Start, Settings, Quit")
        game.keys("Down", "Return")  # "Start"
        game.wait_mark("screen Slide")
        game.keys("space")
        for level in range(2):
            game.wait_mark("screen Slide")  # "Your next enemy is:"
            if level == 1:
                self.assert_audible("the slide before the last level")
            game.keys("space")
            game.wait_mark("screen Level")
            game.keys("F9")  # the test build's win key
            game.wait_mark("screen Slide")  # "You have overcome:"; the progress was stored at the win
            self.assertEqual(game.stored("user", "level"), "1" if level == 0 else "0")
            self.assert_audible("the slide after winning level %d" % level)
            game.keys("space")
        game.wait_mark("screen Slide")  # "Victory"
        self.assert_audible("the victory slide")
        game.keys("space")
        credits = self.shown(game, "Credits", "credits")
        self.assertGreater(credits.fraction(TEXT), 0.001, "the credits text")
        self.assertEqual(game.stored("user", "hasReachedCredits"), "true")
        game.keys("Escape")  # leaves the credits
        game.wait_mark("screen MainMenu")
        self.assert_stored(game, "user", {"missed": "0", "bounced": "0"})
        game.wait_mark("shown MainMenu")
        game.close()
        self.finish(game)
        self.assertEqual(game.stored("user", "isFlawlessRun"), "true", "won without losing a ball")

        # The next start shows the main menu of a player who has finished the game: its own wallpaper
        # and dust, and labels that stand out from them.
        store_run(game, "1")
        game = self.start()
        won = self.shown(game, "MainMenu", "main-menu-won")
        self.assertGreater(won.fraction(BRIGHT), 0.05, "its own background")
        contrasts = [round(label_contrast(won, menu, label), 2) for label in buttons]
        self.assertTrue(all(c >= READABLE for c in contrasts), "contrast of Start, Settings, Quit: %s" % contrasts)

        # A stored run at the last level, with counters, continued to the credits: leaving them clears
        # the counters (the run above had none to clear).
        game.keys("Down", "Return")  # "Start"
        game.wait_mark("screen Slide")  # "Your next enemy is:"
        game.keys("space")
        game.wait_mark("screen Level")
        game.keys("F9")
        game.wait_mark("screen Slide")  # "You have overcome:"
        game.keys("space")
        game.wait_mark("screen Slide")  # "Victory", with the stored counters
        game.keys("space")
        game.wait_mark("screen Credits")
        self.assert_stored(game, "user", {"missed": "3", "bounced": "5"})
        game.keys("Escape")
        game.wait_mark("screen MainMenu")
        self.assert_stored(game, "user", {"missed": "0", "bounced": "0", "level": "0"})
        game.close()
        self.finish(game)

    def test_stores_held_by_another_connection(self):
        # Another connection holds both stores again and again, each time for less than the program waits
        # for a lock: every value the program stores while it plays and quits is there at the end, and
        # no read or write of a store failed.
        probe = harness.Game(self.test_exe, self.folder, self.xvfb)
        store_run(probe)
        lockers = [harness.Locker(probe.store_path(store)) for store in ("system", "user")]
        try:
            game = self.start()
            self.to_settings(game)
            game.keys("Down", "Down", "Return", "Return")  # "-" twice: 80
            game.keys("Down", "Return")  # game speed "+": 1.1
            game.keys("Down", "Down", "Return")  # full screen off
            game.keys("Escape")
            game.wait_mark("screen MainMenu")
            game.keys("Up", "Return")  # "Start": a new run
            game.wait_mark("screen Slide")
            game.keys("space")
            game.wait_mark("screen Slide")
            game.keys("space")
            game.wait_mark("screen Level")
            self.to_main_menu_from_level(game)  # stores the new run's counters
            game.keys("Down", "Down", "Return")  # "Quit", which stores the run's flag
            game.wait_mark("screen Exit")
            self.finish(game)
        finally:
            held = [locker.stop() for locker in lockers]
        for counts in held:
            self.assertTrue(all(counts.values()), "each kind of lock held: %s" % counts)
        failures = [line for line in game.output("stderr").splitlines() if line.startswith("Quorvath: the ")]
        self.assertEqual(failures, [], "no read or write of a store failed")
        self.assert_stored(game, "system", {"soundVolume": "80", "fullscreen": "false"})
        self.assert_stored(game, "user", {"difficulty": "1.1", "missed": "0", "bounced": "0",
                                          "isFlawlessRun": "true"})

    def test_bad_stores(self):
        # A user store that is no database, values out of range in the system store.
        probe = harness.Game(self.test_exe, self.folder, self.xvfb)
        os.makedirs(os.path.dirname(probe.store_path("user")))
        with open(probe.store_path("user"), "wb") as f:
            f.write(b"this is not a database" * 100)
        corrupt = read(probe.store_path("user"))
        probe.put("system", "soundVolume", "250")
        game = self.start()
        self.assertIn("user store", game.output("stderr"))
        self.to_settings(game)
        game.keys("Down", "Down", "Return")  # "-" from the clamped 100
        game.wait_stored("system", "soundVolume", "90")
        game.close()
        self.finish(game)
        self.assertEqual(read(probe.store_path("user")), corrupt, "the user's file is kept")

        # A store edited to a level beyond the last, and a program folder the program cannot write:
        # "Start" begins a new run (the intro verse, then the first level's slide) with new counters.
        os.remove(probe.store_path("user"))
        store_run(probe, "7")
        try:
            game = self.start(readonly_program=True)
            self.assertIn("system store", game.output("stderr"))
            game.keys("Down", "Return")
            game.wait_mark("screen Slide")
            game.keys("space")
            game.wait_mark("screen Slide")
            game.keys("space")
            game.wait_mark("screen Level")
            self.to_main_menu_from_level(game)
            self.assert_stored(game, "user", {"missed": "0", "bounced": "0"})
            game.close()
            self.finish(game)
        finally:
            os.chmod(probe.program_dir, 0o755)
        self.assertEqual(game.stored("system", "soundVolume"), "90", "the system store is read, not lost")
        self.assertEqual(game.stored("user", "isFlawlessRun"), "true")

        # A stored run at the second level: "Start" continues it (its slide, then the level) with its
        # counters and its flag.
        store_run(probe, "1")
        game = self.start()
        game.keys("Down", "Return")
        game.wait_mark("screen Slide")
        game.keys("space")
        game.wait_mark("screen Level")
        self.to_main_menu_from_level(game)
        self.assert_stored(game, "user", {"missed": "3", "bounced": "5", "level": "1"})
        game.close()
        self.finish(game)
        self.assertEqual(game.stored("user", "isFlawlessRun"), "false")


if __name__ == "__main__":
    unittest.main()
