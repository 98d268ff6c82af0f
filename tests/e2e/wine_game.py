"""The Windows program under Wine: it starts, shows the main menu (not a black frame) and quits through
the menu with exit code 0, writing its system store beside the executable and its user store under
%APPDATA%, while another connection holds both stores again and again (each time for less than the
program waits for a lock): no read or write fails, every value is there. Run by scripts/test-windows
inside its Wine prefix, under scripts/with-sound-server.

Usage: wine_game.py QUORVATH_EXE
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def appdata():
    """Wine's %APPDATA% of the prefix, as a Unix path."""
    r = subprocess.run(["wine", "cmd", "/c", "echo %APPDATA%"], capture_output=True, text=True, timeout=60)
    windows = r.stdout.strip().splitlines()[-1]
    r = subprocess.run(["winepath", "-u", windows], capture_output=True, text=True, timeout=60)
    return r.stdout.strip()


def wait_full_screen(game, width, height, timeout=harness.DEADLINE):
    """Waits until the window covers the screen: the first frames turn full screen on (a fresh system
    store's choice), and keys sent while Wine carries that out may be lost."""
    deadline = time.monotonic() + timeout
    geometry = None
    while time.monotonic() < deadline:
        out = game.xdotool("getwindowgeometry", game.window, check=False).stdout
        geometry = out[out.find("Geometry:"):].split("\n")[0]
        if geometry == "Geometry: %dx%d" % (width, height):
            return
        time.sleep(0.1)
    raise AssertionError("the window is not full screen within %s s: %r" % (timeout, geometry))


def main():
    exe = sys.argv[1]
    with harness.Session("quorvath-wine-") as session:
        user_dir = os.path.join(appdata(), "quorvath")
        shutil.rmtree(user_dir, ignore_errors=True)
        game = session.game(exe, {"WINEDEBUG": "-all"}, launcher=["wine"], user_dir=user_dir)
        lockers = [harness.Locker(game.store_path(store)) for store in ("system", "user")]
        try:
            game.start()
            lit = lambda image: image.fraction(lambda r, g, b: r + g + b > 60)
            menu = game.wait_picture("wine-main-menu", lambda image: lit(image) > 0.005)
            assert lit(menu) > 0.005, "the main menu is a black frame (%.4f lit)" % lit(menu)
            wait_full_screen(game, session.width, session.height)
            game.keys("Up", "Return")  # nothing highlighted: Up takes the last button, "Quit"
            code = game.wait(60)
        finally:
            held = [locker.stop() for locker in lockers]
        assert code == 0, "exit code %s: %s" % (code, game.output("stderr"))
        assert all(all(counts.values()) for counts in held), "each kind of lock held: %s" % held
        failures = [line for line in game.output("stderr").splitlines() if line.startswith("Quorvath: the ")]
        assert not failures, "a read or write of a store failed:\n%s" % "\n".join(failures)
        # A store the program could not write says why on its standard error.
        volume = game.stored("system", "soundVolume")
        assert volume == "100", "system store beside the executable: soundVolume %r\n%s" % (
            volume, game.output("stderr"))
        flawless = game.stored("user", "isFlawlessRun")
        assert flawless == "false", "user store under %%APPDATA%% (%s): isFlawlessRun %r\n%s" % (
            user_dir, flawless, game.output("stderr"))
        print("Wine: the game started, showed its menu and quit with code 0; both stores written, held by "
              "another connection %s" % held)


if __name__ == "__main__":
    main()
