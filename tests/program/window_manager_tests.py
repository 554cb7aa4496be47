#!/usr/bin/python3
"""The real program under the window managers that users have.

Each test starts an X server and a window manager of its own (openbox,
metacity, fluxbox), runs the program against this file's web server on
127.0.0.1 and reads the four geometry files it saves. It also checks what the
desktop sees of the program: its window's class and icon, and the files that
`cmake --install` lays out; and what happens when the X server goes away.
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_program_tests as rp  # noqa: E402

BUILD_DIR = os.environ.get("TAMBOURIN_BUILD_DIR", "")
SUFFIXES = ("top", "left", "height", "width")
APPLICATION_ID = "com.hollyhock.Tambourin"

# One block that asks for fullscreen when clicked; the page tells the server
# each time its fullscreen changes.
FULLSCREEN_BUTTON = (200, 100)
HOME_PAGE = """<!doctype html><html><head><title>fullscreen</title>
<style>body { margin: 0 } button { position: absolute; left: 0; top: 0; width: 400px;
height: 200px; border: 0; background: #37a; }</style></head><body>
<button onclick="document.documentElement.requestFullscreen()">fullscreen</button>
<script>
document.addEventListener('fullscreenchange', function () {
  fetch('/fullscreen?on=' + (document.fullscreenElement ? 1 : 0) + '&t=' + Date.now(),
        {cache: 'no-store'});
});
window.addEventListener('load', function () { fetch('/loaded?t=' + Date.now()); });
</script></body></html>"""


class Server:
    def __init__(self):
        self.requests = rp.Requests()
        requests = self.requests

        class Handler(rp.QuietHandler):
            def do_GET(self):
                requests.add(rp.HOME_PORT, self.path, None)
                self.answer(200, HOME_PAGE.encode() if self.path == "/" else b"")

        self.server = rp.serve(rp.HOME_PORT, Handler)

    def count(self, prefix):
        return self.requests.count(rp.HOME_PORT, lambda p: p.startswith(prefix))

    def close(self):
        rp.close_server(self.server)


class Display:
    """An X server of the test's own, 1440 x 900, and a window manager on it.

    While it lives, DISPLAY names it, for the program and for xdotool alike."""

    def __init__(self, window_manager=None):
        self.saved_display = os.environ.get("DISPLAY")
        self.wm_home = tempfile.mkdtemp(prefix="tambourin-wm-")
        read, write = os.pipe()
        # Never reset: a reset as the last client leaves drops the connections
        # the server took in that moment, the program's start among them.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1440x900x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number
        self.wm = None
        if window_manager:
            if shutil.which(window_manager) is None:
                raise AssertionError("%s is not installed (tools/dev installs it)"
                                     % window_manager)
            env = dict(os.environ, HOME=self.wm_home)
            self.wm = subprocess.Popen([window_manager], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rp.wait_for(self.wm_running, 20, "%s to manage the screen" % window_manager)

    def wm_running(self):
        if self.wm.poll() is not None:
            raise AssertionError("the window manager ended with %d" % self.wm.returncode)
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True, timeout=10).stdout
        return "window id" in out

    def stop(self):
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)
        if self.saved_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.saved_display
        shutil.rmtree(self.wm_home, ignore_errors=True)


class WindowManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(rp.ARTIFACTS, exist_ok=True)
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.home, _ = rp.make_home()
        self.programs = []
        self.display = None

    def tearDown(self):
        for program in self.programs:
            output = program.output()
            program.stop()
            print("---- %s ----\n%s" % (os.path.basename(program.log_path), output))
        if self.display is not None:
            self.display.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def on_display(self, window_manager):
        if self.display is not None:
            self.display.stop()
        self.display = Display(window_manager)

    def path(self, part):
        return os.path.join(self.home, "config", "%s-%s.txt" % (rp.HOME_HOST, part))

    def write_set(self, place):
        """place: (left, top, width, height), written as the program writes it."""
        left, top, width, height = place
        for part, value in zip(SUFFIXES, (top, left, height, width)):
            with open(self.path(part), "w") as f:
                f.write(str(value))

    def saved(self):
        values = {}
        for part in SUFFIXES:
            with open(self.path(part)) as f:
                values[part] = int(f.read())
        return (values["left"], values["top"], values["width"], values["height"])

    def start(self, label, environment=None):
        program = rp.Program(self.home, os.path.join(rp.ARTIFACTS, "wm-%s-%d.log"
                                                     % (label, len(self.programs))),
                             environment)
        self.programs.append(program)
        return program

    def open_and_close(self, label):
        """One start, the page shown, a close: the place it saved."""
        loaded = self.server.count("/loaded")
        program = self.start(label)
        window = program.window()
        rp.wait_for(lambda: self.server.count("/loaded") > loaded, rp.PAGE_TIMEOUT,
                    "%s: the home page to load" % label)
        rp.send_delete_window(window)
        self.assertEqual(program.wait_exit(rp.PAGE_TIMEOUT), 0, "%s: exit status" % label)
        return self.saved()

    def net_wm_state(self, window):
        return subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"],
                              capture_output=True, text=True, timeout=10).stdout


class PlacementTests(WindowManagerTest):
    """A saved place comes back, and is saved again, as it was."""

    # (left, top, width, height): partly off the left edge, off the top edge,
    # off the bottom right corner, and as large as the screen.
    PLACES = [(-250, 100, 800, 500), (300, -40, 800, 500), (1000, 600, 800, 500),
              (0, 0, 1440, 900)]

    def check_places(self, window_manager, expected_after):
        self.on_display(window_manager)
        for place in self.PLACES:
            with self.subTest(window_manager=window_manager, place=place):
                self.write_set(place)
                first = self.open_and_close("%s-first" % window_manager)
                self.assertEqual(first, expected_after(place))
                # What the first run saved comes back and is saved unchanged.
                self.assertEqual(self.open_and_close("%s-second" % window_manager), first)

    def test_openbox_keeps_every_place(self):
        self.check_places("openbox", lambda place: place)

    def test_fluxbox_keeps_every_place(self):
        self.check_places("fluxbox", lambda place: place)

    def test_metacity_pulls_the_window_onto_the_screen(self):
        # Metacity keeps a window's frame wholly on the screen, whatever the
        # program asks: the place moved there is what is saved. Its title bar
        # is 37 pixels tall here, and a window as large as the screen keeps
        # its size, its frame reaching below the screen.
        def onto_the_screen(place):
            left, top, width, height = place
            return (min(max(left, 0), 1440 - width), min(max(top, 0), 900 - 37 - height),
                    width, height) if width < 1440 else place
        self.check_places("metacity", onto_the_screen)

    def test_no_window_manager_keeps_every_place(self):
        self.check_places(None, lambda place: place)


class FullscreenTests(WindowManagerTest):
    """A page's fullscreen is not saved as the window's place."""

    PLACE = (100, 80, 900, 600)

    def click_fullscreen(self, window):
        before = self.server.count("/fullscreen?on=1")
        wx, wy, _, _ = rp.geometry(window)
        rp.run("xdotool", "mousemove", "--sync", str(wx + FULLSCREEN_BUTTON[0]),
               str(wy + rp.TOOLBAR + FULLSCREEN_BUTTON[1]), "click", "1")
        rp.wait_for(lambda: self.server.count("/fullscreen?on=1") > before, rp.PAGE_TIMEOUT,
                    "the page to go fullscreen")
        rp.wait_for(lambda: "FULLSCREEN" in self.net_wm_state(window), rp.PAGE_TIMEOUT,
                    "the window manager to make the window fullscreen")
        rp.wait_geometry(lambda: window, (0, 0, 1440, 900), "the window fills the screen")

    def fullscreen_run(self, window_manager, leave):
        self.on_display(window_manager)
        self.write_set(self.PLACE)
        loaded = self.server.count("/loaded")
        program = self.start("fullscreen-%s" % window_manager)
        window = program.window()
        rp.wait_for(lambda: self.server.count("/loaded") > loaded, rp.PAGE_TIMEOUT,
                    "the home page to load")
        self.click_fullscreen(window)
        if leave:
            before = self.server.count("/fullscreen?on=0")
            rp.run("xdotool", "key", "Escape")
            rp.wait_for(lambda: self.server.count("/fullscreen?on=0") > before,
                        rp.PAGE_TIMEOUT, "Escape to leave the page's fullscreen")
            rp.wait_for(lambda: "FULLSCREEN" not in self.net_wm_state(window),
                        rp.PAGE_TIMEOUT, "the window to leave fullscreen")
            rp.wait_for(lambda: rp.geometry(window)[2:] == self.PLACE[2:], rp.PAGE_TIMEOUT,
                        "the window back at its own size")
        rp.send_delete_window(window)
        self.assertEqual(program.wait_exit(rp.PAGE_TIMEOUT), 0, "exit status")
        self.assertEqual(self.saved(), self.PLACE)
        # And the next start is back at that place, not filling the screen.
        self.assertEqual(self.open_and_close("after-fullscreen-%s" % window_manager),
                         self.PLACE)

    def test_closed_while_fullscreen(self):
        for window_manager in ("openbox", "metacity", "fluxbox"):
            with self.subTest(window_manager=window_manager):
                self.fullscreen_run(window_manager, leave=False)

    def test_escape_leaves_fullscreen(self):
        self.fullscreen_run("openbox", leave=True)


class DesktopIdentityTests(WindowManagerTest):
    """What the desktop knows the program by."""

    def test_window_class_and_icon(self):
        self.on_display("openbox")
        program = self.start("identity")
        window = program.window()
        wm_class = rp.run("xprop", "-id", str(window), "WM_CLASS")
        self.assertEqual(wm_class.strip(),
                         'WM_CLASS(STRING) = "tambourin", "com.hollyhock.Tambourin"')
        # Run from its build tree, the window shows the icon file staged
        # beside it: an SVG drawn 128 pixels square.
        icon = rp.run("xprop", "-id", str(window), "_NET_WM_ICON")
        self.assertIn("Icon (128 x 128):", icon.splitlines()[0] if icon else "")

    def test_installed_layout(self):
        if not BUILD_DIR:
            self.skipTest("TAMBOURIN_BUILD_DIR is not set")
        prefix = tempfile.mkdtemp(prefix="tambourin-install-")
        try:
            rp.run("cmake", "--install", BUILD_DIR, "--prefix", prefix, timeout=120)
            found = set()
            for root, _, files in os.walk(prefix):
                for name in files:
                    found.add(os.path.relpath(os.path.join(root, name), prefix))
            self.assertEqual(found, {
                "bin/tambourin",
                "share/applications/com.hollyhock.Tambourin.desktop",
                "share/icons/hicolor/scalable/apps/com.hollyhock.Tambourin.svg",
                "share/tambourin/NavBackButton.png",
                "share/tambourin/NavBackButtonPushed2.png",
                "share/tambourin/NavForwardButton2.png",
                "share/tambourin/NavForwardButtonPushed2.png",
                "share/tambourin/ToolbarHomepageButton.png",
                "share/tambourin/ToolbarHomepageButtonPushed.png",
            })
            entry_path = os.path.join(prefix, "share/applications/com.hollyhock.Tambourin.desktop")
            validate = subprocess.run(["desktop-file-validate", entry_path],
                                      capture_output=True, text=True, timeout=30)
            self.assertEqual((validate.returncode, validate.stdout + validate.stderr), (0, ""))
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(entry_path)
            keys = dict(entry["Desktop Entry"])
            self.assertEqual(keys["Type"], "Application")
            self.assertEqual(keys["Name"], "Tambourin")
            self.assertEqual(keys["Exec"], "tambourin")
            self.assertEqual(keys["Icon"], "com.hollyhock.Tambourin")
            self.assertEqual(keys["StartupWMClass"], "com.hollyhock.Tambourin")
            with open(os.path.join(
                    prefix, "share/icons/hicolor/scalable/apps/com.hollyhock.Tambourin.svg")) as f:
                self.assertIn("<svg", f.read(200))
        finally:
            shutil.rmtree(prefix, ignore_errors=True)


class DisplayLossTests(WindowManagerTest):
    def test_the_x_server_going_away(self):
        self.on_display("openbox")
        self.write_set((-250, 100, 800, 500))
        before = {part: open(self.path(part), "rb").read() for part in SUFFIXES}
        loaded = self.server.count("/loaded")
        program = self.start("display-loss")
        window = program.window()
        rp.wait_for(lambda: self.server.count("/loaded") > loaded, rp.PAGE_TIMEOUT,
                    "the home page to load")
        rp.run("xdotool", "windowmove", str(window), "40", "50")
        time.sleep(0.5)
        self.display.xvfb.kill()
        self.assertEqual(program.wait_exit(rp.PAGE_TIMEOUT), 1, "exit status")
        lines = [line for line in program.output().splitlines()
                 if line.startswith("tambourin:")]
        self.assertEqual(lines, ["tambourin: lost the display %s; ending without saving the "
                                 "window's place (the place saved before is kept)"
                                 % os.environ["DISPLAY"]])
        after = {part: open(self.path(part), "rb").read() for part in SUFFIXES}
        self.assertEqual(after, before)
        self.assertEqual(sorted(os.listdir(os.path.join(self.home, "config"))),
                         sorted(["mimeapps.list"] + ["%s-%s.txt" % (rp.HOME_HOST, part)
                                                     for part in SUFFIXES]))

    def test_an_end_without_the_display_leaves_no_folder_of_the_run(self):
        """A run that stands a private folder in for an unusable data folder,
        and one in for a session bus whose folder is gone, and whose sandbox
        made its folders: whether the X server goes away under it or there is
        none at the start, nothing of what it made stays."""
        self.on_display(None)
        root = tempfile.mkdtemp(prefix="tambourin-lost-")
        try:
            runtime = os.path.join(root, "runtime")
            tmp = os.path.join(root, "tmp")
            os.makedirs(runtime, mode=0o700)
            os.makedirs(tmp)
            with open(os.path.join(root, "file"), "w") as f:
                f.write("x")
            environment = {"XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp,
                           "XDG_DATA_HOME": os.path.join(root, "file", "data"),
                           "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/gone/bus" % root}
            loaded = self.server.count("/loaded")
            program = self.start("display-loss-folders", environment)
            program.window()
            rp.wait_for(lambda: self.server.count("/loaded") > loaded, rp.PAGE_TIMEOUT,
                        "the home page to load")
            # While it runs: its private folder, the bus's stand-in, the
            # sandbox's two folders.
            self.assertEqual(len([n for n in os.listdir(runtime)
                                  if n.startswith("tambourin-")]), 1)
            self.assertEqual(len(os.listdir(tmp)), 1)
            self.assertEqual(len(os.listdir(os.path.join(runtime, ".flatpak"))), 2)
            self.display.xvfb.kill()
            self.assertEqual(program.wait_exit(rp.PAGE_TIMEOUT), 1, "exit status")
            self.assertEqual([n for n in os.listdir(runtime) if n.startswith("tambourin-")], [])
            self.assertEqual(os.listdir(tmp), [])
            self.assertEqual(os.listdir(os.path.join(runtime, ".flatpak")), [])

            program = self.start("no-display-folders", dict(environment, DISPLAY=None))
            self.assertEqual(program.wait_exit(rp.PAGE_TIMEOUT), 1, "exit status")
            self.assertIn("tambourin: cannot open the display", program.output())
            self.assertEqual([n for n in os.listdir(runtime) if n.startswith("tambourin-")], [])
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
