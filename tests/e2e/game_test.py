"""End-to-end scenarios of the game: the real program in a real X window on the software Vulkan driver
with the validation layer on, driven by keys as a player would.

Run under scripts/with-sound-server (the game needs a sound device). QUORVATH_EXE names the program;
QUORVATH_TEST_EXE the test build whose F9 key wins the current level. ctest runs each scenario alone:
    python3 game_test.py GameTest.test_menus_settings_level_and_back
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# A fade out and the next fade in both fit in this; the first screen takes two seconds to fade in.
FADE = 1.4
TEXT = lambda r, g, b: r > 150 and g > 110 and b > 110 and abs(g - b) < 60  # TEXTCOLOR (light, reddish)
BRIGHT = lambda r, g, b: r + g + b > 60


def read(path):
    with open(path, "rb") as f:
        return f.read()


class GameTest(unittest.TestCase):
    exe = os.environ.get("QUORVATH_EXE", "")
    test_exe = os.environ.get("QUORVATH_TEST_EXE", "")

    def setUp(self):
        if not os.path.exists(self.exe):
            self.skipTest("QUORVATH_EXE does not name the program")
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

    def start(self, exe=None, readonly_program=False, **env):
        game = harness.Game(exe or self.exe, self.folder, self.xvfb, env, readonly_program)
        self.games.append(game)
        game.start()
        # Set-up, then the main menu fades in over two seconds.
        self.menu = game.wait_picture("main-menu", lambda image: image.fraction(TEXT) > 0.002)
        time.sleep(1.0)
        return game

    def finish(self, game, code=0):
        self.assertEqual(game.wait(30), code, game.output("stderr"))
        self.assertEqual(game.validation_errors(), [])

    def to_settings(self, game):
        game.keys("Down", "Down", "Return")  # nothing highlighted at first: Start, Settings
        time.sleep(FADE)

    # >>scenarios

    def test_menus_settings_level_and_back(self):
        game = self.start()
        menu = self.menu
        self.assertGreater(menu.fraction(TEXT), 0.002, "title and buttons")
        self.assertGreater(menu.fraction(BRIGHT), 0.005, "not a black frame")
        # The menu music plays through the sound device.
        self.assertGreater(harness.rms(harness.record(1.5)), 30.0)

        self.to_settings(game)
        game.keys("Down", "Down", "Return", "Return")  # "-" twice
        game.wait_stored("system", "soundVolume", "80")
        game.keys("Down", "Return")  # game speed "+"
        game.wait_stored("user", "difficulty", "1.1")
        game.keys("Down", "Down", "Return")  # full screen: the first frame turned it on
        game.wait_stored("system", "fullscreen", "false")
        game.keys("Escape")  # "Back"
        time.sleep(FADE)

        game.keys("Up", "Return")  # "Start": the main menu kept "Settings" highlighted
        time.sleep(FADE)
        game.keys("space")  # the intro verse
        time.sleep(FADE)
        game.keys("space")  # "Your next enemy is:"
        time.sleep(FADE)
        level = game.screenshot("level-0")
        self.assertGreater(level.distinct_colours(), 6, "wallpaper, enemy and board")
        self.assertGreater(level.fraction(lambda r, g, b: b > r + 10 and b > g + 10), 0.05, "the blue wallpaper")

        game.keys("space", "Escape", pause=0.1)  # launch, and pause at once
        paused = game.screenshot("paused")
        self.assertGreater(paused.fraction(TEXT), 0.001, "pause menu")
        game.keys("Down", "Down", "Return")  # "Main menu"
        game.wait_stored("user", "missed", "0")
        game.wait_stored("user", "bounced", "0")
        time.sleep(FADE)
        game.keys("Down", "Down", "Return")  # "Start" was highlighted: "Quit"
        self.finish(game)
        # "true" unless the ball fell before the pause: a loaded machine may be that slow.
        flawless = game.stored("user", "isFlawlessRun")
        self.assertIn(flawless, ("true", "false"))
        self.assertEqual(game.stored("user", "level"), None)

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
        self.assertEqual(game.stored("user", "isFlawlessRun"), flawless)

    def test_closing_the_window_during_a_fade(self):
        game = self.start()
        game.keys("Down", "Return", pause=0.05)  # "Start": a new run fades out to the intro
        game.close()
        self.finish(game)
        self.assertEqual(game.stored("user", "isFlawlessRun"), "true")

    def test_winning_both_levels_reaches_the_credits(self):
        if not os.path.exists(self.test_exe):
            self.skipTest("QUORVATH_TEST_EXE does not name the test build")
        game = self.start(self.test_exe)
        game.keys("Down", "Return")  # "Start"
        time.sleep(FADE)
        game.keys("space")
        time.sleep(FADE)
        for level in range(2):
            game.keys("space")  # the slide before the level
            time.sleep(FADE)
            game.keys("F9")  # the test build's win key
            if level == 0:
                game.wait_stored("user", "level", "1")
                time.sleep(FADE)  # "You have overcome:"
                game.keys("space")
                time.sleep(FADE)
        game.wait_stored("user", "level", "0")
        time.sleep(FADE)
        game.keys("space")  # "You have overcome:"
        time.sleep(FADE)
        game.keys("space")  # "Victory"
        time.sleep(FADE)
        credits = game.screenshot("credits")
        self.assertGreater(credits.fraction(TEXT), 0.001, "the credits text")
        self.assertEqual(game.stored("user", "hasReachedCredits"), "true")
        game.keys("Escape")  # leaves the credits
        game.wait_stored("user", "missed", "0")
        game.wait_stored("user", "bounced", "0")
        time.sleep(FADE + 1)
        self.assertTrue(game.running())
        game.close()
        self.finish(game)

        # The next start shows the main menu of a player who has finished the game.
        game = self.start(self.test_exe)
        won = game.screenshot("main-menu-won")
        self.assertGreater(won.fraction(BRIGHT), 0.05, "its own background")
        game.close()
        self.finish(game)

    def test_bad_stores(self):
        # A user store that is no database, values out of range in the system store.
        probe = harness.Game(self.exe, self.folder, self.xvfb)
        os.makedirs(os.path.dirname(probe.store_path("user")))
        with open(probe.store_path("user"), "wb") as f:
            f.write(b"this is not a database" * 100)
        corrupt = read(probe.store_path("user"))
        probe.put("system", "soundVolume", "250")
        game = self.start()
        self.assertTrue(game.running())
        self.assertIn("user store", game.output("stderr"))
        self.to_settings(game)
        game.keys("Down", "Down", "Return")  # "-" from the clamped 100
        game.wait_stored("system", "soundVolume", "90")
        game.close()
        self.finish(game)
        self.assertEqual(read(probe.store_path("user")), corrupt, "the user's file is kept")

        # A store edited to a level beyond the last, and a program folder the program cannot write.
        os.remove(probe.store_path("user"))
        probe.put("user", "level", "7")
        probe.put("user", "missed", "3")
        try:
            game = self.start(readonly_program=True)
            self.assertIn("system store", game.output("stderr"))
            game.keys("Down", "Return")  # "Start": a new run, not a crash
            time.sleep(FADE)
            self.assertTrue(game.running())
            game.keys("space")
            time.sleep(FADE)
            game.close()
            self.finish(game)
        finally:
            os.chmod(probe.program_dir, 0o755)
        self.assertEqual(game.stored("system", "soundVolume"), "90", "the system store is read, not lost")
        self.assertEqual(game.stored("user", "isFlawlessRun"), "true")
        self.assertEqual(game.stored("user", "missed"), "3", "the counters of the stored run are kept")


if __name__ == "__main__":
    unittest.main()
