#!/usr/bin/python3
"""End-to-end tests of the real tambourin program under Xvfb.

The program under test is a build whose home host and product host are the
two web servers this file starts on 127.0.0.1; no other address is contacted.
It is driven as a user would drive it: real pointer clicks through xdotool,
a resize and a move of its window, and a close through WM_DELETE_WINDOW.
Its default browser is a script that records the addresses it is given.

The tests share one home folder and run in order: the first start walks the
toolbar and the page, the close saves the window's place, and the second
start must come back there with the site's cookie.
"""

import ctypes
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

EXE = os.environ["TAMBOURIN_EXE"]
ARTIFACTS = os.environ.get("TAMBOURIN_ARTIFACTS", os.path.join(os.getcwd(), "artifacts"))
HOME_PORT = int(os.environ.get("TAMBOURIN_HOME_PORT", "47311"))
PRODUCT_PORT = int(os.environ.get("TAMBOURIN_PRODUCT_PORT", "47312"))
HOME_HOST = "127.0.0.1:%d" % HOME_PORT
PRODUCT_PATH = "/software/hollyhock/tambourin"

TOOLBAR = 35
# Toolbar controls in window coordinates: (left, top, width, height).
BACK = (9, 6, 27, 23)
FORWARD = (35, 6, 27, 23)
HOME = (69, 6, 28, 23)
XTRA = (106, 6, 42, 23)

# Where the home page puts its targets, in page coordinates.
LINK_TO_PAGE2 = (150, 100)
BLANK_LINK = (150, 300)
POPUP_BUTTON = (150, 450)
LINK_GREEN = b"\x33\xaa\x77"

ELSEWHERE = "http://%s/elsewhere?a=b%%2Fc" % HOME_HOST
# The page asks for the popup in a form that the engine canonicalises before
# the program sees it: the scheme in lower case, the dot segments resolved.
# The default browser gets the engine's form.
POPUP_AS_WRITTEN = "HTTP://%s/a/../popup" % HOME_HOST
POPUP = "http://%s/popup" % HOME_HOST

PAGE_TIMEOUT = 20
WINDOW_TIMEOUT = 30

# Reports itself to the server at every showing, from the cache or not.
REPORT = """<script>
window.addEventListener('pageshow', function () {
  fetch('/loaded?page=%s&t=' + Date.now() + Math.random(), {cache: 'no-store'});
});
</script>"""

HOME_PAGE = """<!doctype html><html><head><title>home</title>
<style>
body { margin: 0; font: 16px sans-serif; }
a.block, button { position: absolute; left: 0; width: 400px; height: 120px;
                  display: block; margin: 0; border: 0; }
#page2 { top: 40px; background: #33aa77; }
#blank { top: 240px; background: #a73; }
#popup { top: 390px; background: #37a; }
</style></head><body>
<a class="block" id="page2" href="/page2">to page 2</a>
<a class="block" id="blank" target="_blank" href="%s">elsewhere</a>
<button id="popup" onclick="window.open('%s')">pop up</button>
%s
</body></html>""" % (ELSEWHERE, POPUP_AS_WRITTEN, REPORT % "home")

PAGE2 = """<!doctype html><html><head><title>page 2</title></head>
<body style="background:#ddd">Page two%s</body></html>""" % (REPORT % "page2")

PRODUCT_PAGE = """<!doctype html><html><head><title>product</title></head>
<body>Tambourin by Hollyhock</body></html>"""


class Requests:
    """Every request the two servers saw: (port, path, Cookie header)."""

    def __init__(self):
        self._lock = threading.Lock()
        self._seen = []

    def add(self, port, path, cookie):
        with self._lock:
            self._seen.append((port, path, cookie))

    def all(self):
        with self._lock:
            return list(self._seen)

    def paths(self, port):
        return [path for p, path, _ in self.all() if p == port]

    def count(self, port, predicate):
        return sum(1 for path in self.paths(port) if predicate(path))


def make_handler(port, requests):
    class Handler(QuietHandler):
        def send_page(self, status, body, headers=()):
            self.answer(status, body.encode("utf-8"), headers=headers)

        def do_GET(self):
            requests.add(port, self.path, self.headers.get("Cookie"))
            if port == PRODUCT_PORT:
                if self.path == PRODUCT_PATH:
                    self.send_page(200, PRODUCT_PAGE)
                else:
                    self.send_page(404, "not here")
            elif self.path == "/":
                self.send_page(200, HOME_PAGE,
                               [("Set-Cookie", "session=abc; Max-Age=86400; Path=/")])
            elif self.path == "/page2":
                self.send_page(200, PAGE2)
            elif self.path.startswith("/loaded?"):
                self.send_page(200, "")
            else:
                self.send_page(404, "not here")

    return Handler


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """A test server's handler: it logs nothing and answers whole bodies."""

    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        """`body` (bytes) with its length, kept in no cache."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program hung up, as after a refused download


def serve(port, handler):
    """A web server on 127.0.0.1:`port`, answering from threads of its own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def close_server(server):
    server.shutdown()
    server.server_close()


def make_home_folders(home):
    """Makes `home` with the desktop folders a start expects; returns it."""
    for sub in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, sub))
    return home


def descendants(root):
    """(pid, command name) of every process below `root`, from one reading of /proc.
    A process's parent is read from its stat, which names the parent process
    whichever of its threads started it."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    found, todo, seen = [], list(children.get(root, [])), {root}
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        found.append((pid, names[pid]))
        todo.extend(children.get(pid, []))
    return found


def web_processes(root):
    """The engine's web processes below `root`, by pid."""
    return sorted(pid for pid, name in descendants(root) if name.startswith("WebKitWebProces"))


def pss_kib(pid):
    """The process's proportional share of memory in KiB; 0 once it is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            return next((int(line.split()[1]) for line in f if line.startswith("Pss:")), 0)
    except OSError:
        return 0


def run(*args, timeout=15):
    return subprocess.run(list(args), check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def wait_for(condition, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %ss waiting for %s" % (timeout, what))
        time.sleep(interval)


def geometry(window):
    """(x, y, width, height) of an X window, from xdotool."""
    out = run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))


def wait_geometry(window, expected, what):
    """Waits until the window that `window()` finds is at `expected` (x, y, w, h)."""
    last = []

    def matches():
        last[:] = [geometry(window())]
        return last[0] == expected
    try:
        wait_for(matches, PAGE_TIMEOUT, what)
    except AssertionError as failure:
        raise AssertionError("%s: the window is at %s, expected %s"
                             % (what, last[0] if last else failure, expected)) from None


def visible_windows(name_regex):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                            capture_output=True, text=True, timeout=15)
    return [int(w) for w in result.stdout.split()]


def large_visible_windows():
    """Visible windows at least 100 x 100: the top-level windows a user sees."""
    found = []
    for w in visible_windows(""):
        try:
            g = geometry(w)
        except subprocess.CalledProcessError:
            continue
        if g[2] >= 100 and g[3] >= 100:
            found.append(w)
    return found


def tambourin_window():
    for w in visible_windows("^Tambourin$"):
        try:
            g = geometry(w)
        except subprocess.CalledProcessError:
            continue
        if g[2] >= 100 and g[3] >= 100:
            return w
    return None


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(window):
    """What a window manager sends when the user closes a window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = display
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def screenshot(path):
    run("import", "-window", "root", path, timeout=30)


def region_pixels(path, x, y, w, h):
    return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "rgb:-"], check=True, capture_output=True, timeout=30).stdout


def crop_to(path, out, x, y, w, h):
    run("convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", out, timeout=30)


class Program:
    """One run of tambourin in a given home, its output in a log file."""

    def __init__(self, home, log_path, environment=None, exe=EXE):
        """`environment` changes the variables after the defaults; None removes one.
        `exe` is the program to run: a copy elsewhere reads the pictures beside it."""
        self.log_path = log_path
        env = dict(os.environ)
        env.update(HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   NO_AT_BRIDGE="1")
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        # Nothing on the way to 127.0.0.1 but the test's servers.
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                      "ALL_PROXY"):
            env.pop(proxy, None)
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen([exe], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def window(self):
        def found():
            if self.process.poll() is not None:
                raise AssertionError("tambourin ended with status %d before its window "
                                     "appeared" % self.process.returncode)
            return tambourin_window()
        return wait_for(found, WINDOW_TIMEOUT, "a window titled exactly 'Tambourin'")

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("tambourin did not end within %ss" % timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.log.close()

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def make_home():
    """A fresh home folder whose default browser records the addresses it is
    given, one a line; returns the folder and the record's path."""
    home = tempfile.mkdtemp(prefix="tambourin-home-")
    for sub in ("config", "data/applications", "cache"):
        os.makedirs(os.path.join(home, sub))
    browser_log = os.path.join(home, "browser.txt")
    recorder = os.path.join(home, "record.sh")
    with open(recorder, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % browser_log)
    os.chmod(recorder, 0o755)
    with open(os.path.join(home, "data/applications/recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                % recorder)
    with open(os.path.join(home, "config/mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                "x-scheme-handler/https=recorder.desktop\n")
    return home, browser_log


def recorded(browser_log):
    """The addresses the recording browser was given so far."""
    if not os.path.exists(browser_log):
        return []
    with open(browser_log) as f:
        return f.read().splitlines()


class ProgramTests(unittest.TestCase):
    """The program's main road, in order, over one home folder."""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARTIFACTS, ignore_errors=True)
        os.makedirs(ARTIFACTS)
        cls.requests = Requests()
        cls.servers = []
        for port in (HOME_PORT, PRODUCT_PORT):
            cls.servers.append(serve(port, make_handler(port, cls.requests)))

        cls.home, cls.browser_log = make_home()

        cls.program = Program(cls.home, os.path.join(ARTIFACTS, "first-start.log"))
        cls.window = None

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        for server in cls.servers:
            close_server(server)
        # Shown by ctest when something failed.
        for name in sorted(os.listdir(ARTIFACTS)):
            if name.endswith(".log"):
                with open(os.path.join(ARTIFACTS, name), "rb") as f:
                    print("---- %s ----\n%s" % (name, f.read().decode("utf-8", "replace")))
        print("---- requests ----")
        for entry in cls.requests.all():
            print(entry)
        shutil.rmtree(cls.home, ignore_errors=True)

    # Helpers -----------------------------------------------------------------

    def win(self):
        if ProgramTests.window is None:
            ProgramTests.window = self.program.window()
        return ProgramTests.window

    def click_window(self, x, y):
        """A real click at window coordinates."""
        wx, wy, _, _ = geometry(self.win())
        run("xdotool", "mousemove", "--sync", str(wx + x), str(wy + y), "click", "1")

    def click_control(self, box):
        self.click_window(box[0] + box[2] // 2, box[1] + box[3] // 2)

    def click_page(self, point):
        self.click_window(point[0], TOOLBAR + point[1])

    def shown(self, page):
        return self.requests.count(HOME_PORT, lambda p: p.startswith("/loaded?page=%s&" % page))

    def wait_shown(self, page, before, what):
        wait_for(lambda: self.shown(page) > before, PAGE_TIMEOUT,
                 "%s: the %s page to show" % (what, page))

    def go_home(self):
        before = self.shown("home")
        self.click_control(HOME)
        self.wait_shown("home", before, "home button")

    def browser_received(self):
        return recorded(self.browser_log)

    def wait_geometry(self, expected, what):
        wait_geometry(self.win, expected, what)

    # The road ----------------------------------------------------------------

    def test_1_first_start_toolbar_and_page(self):
        window = self.win()
        self.wait_geometry((210, 100, 1020, 700),
                           "first start: 1020 x 700 centred on the 1440 x 900 screen")
        wait_for(lambda: "/" in self.requests.paths(HOME_PORT), PAGE_TIMEOUT,
                 "GET / on the home server")
        self.wait_shown("home", 0, "first start")

        # The page painted in a view that fills the window below the toolbar:
        # the link's block where the page put it, the page's white from the
        # toolbar's bottom edge to the window's far corner.
        rest = os.path.join(ARTIFACTS, "screen-rest.png")
        white = b"\xff\xff\xff"

        def painted():
            screenshot(rest)
            at = lambda x, y: region_pixels(rest, 210 + x, 100 + y, 1, 1)
            return (at(LINK_TO_PAGE2[0], TOOLBAR + LINK_TO_PAGE2[1]) == LINK_GREEN
                    and at(500, TOOLBAR) == white and at(1019, 699) == white
                    and at(500, TOOLBAR - 1) != white)
        wait_for(painted, PAGE_TIMEOUT, "the home page painted below the 35-pixel toolbar, "
                 "out to the window's corner (see %s)" % rest, interval=0.3)

        # The toolbar at rest, and the whole window as the README shows it.
        crop_to(rest, os.path.join(ARTIFACTS, "toolbar.png"), 210, 100, 1020, 700)
        well = (210 + HOME[0], 100 + HOME[1], HOME[2], HOME[3])
        rest_face = region_pixels(rest, *well)

        self.click_page(LINK_TO_PAGE2)
        self.wait_shown("page2", 0, "click on the link")

        before = self.shown("home")
        self.click_control(BACK)
        self.wait_shown("home", before, "back button")

        before = self.shown("page2")
        self.click_control(FORWARD)
        self.wait_shown("page2", before, "forward button")

        # The home button, held: its pressed face shows until the release.
        run("xdotool", "mousemove", "--sync", str(well[0] + HOME[2] // 2),
            str(well[1] + HOME[3] // 2))
        homes_before = self.requests.paths(HOME_PORT).count("/")
        shown_before = self.shown("home")
        run("xdotool", "mousedown", "1")
        held = os.path.join(ARTIFACTS, "screen-home-held.png")
        try:
            def pressed():
                screenshot(held)
                return region_pixels(held, *well) != rest_face
            wait_for(pressed, PAGE_TIMEOUT, "the home button's pressed face while held",
                     interval=0.2)
            crop_to(held, os.path.join(ARTIFACTS, "toolbar-home-held.png"),
                    210, 100, 1020, 700)
        finally:
            run("xdotool", "mouseup", "1")

        after = os.path.join(ARTIFACTS, "screen-home-released.png")

        def released():
            screenshot(after)
            return region_pixels(after, *well) == rest_face
        wait_for(released, PAGE_TIMEOUT, "the home button's rest face after the release",
                 interval=0.2)
        wait_for(lambda: self.requests.paths(HOME_PORT).count("/") > homes_before,
                 PAGE_TIMEOUT, "GET / again after the home button")
        self.wait_shown("home", shown_before, "home button")
        self.assertEqual(geometry(window)[:2], (210, 100))

    def test_2_xtra_opens_the_product_page(self):
        self.click_control(XTRA)
        wait_for(lambda: PRODUCT_PATH in self.requests.paths(PRODUCT_PORT), PAGE_TIMEOUT,
                 "GET %s on the product server" % PRODUCT_PATH)
        self.assertEqual(self.requests.paths(PRODUCT_PORT), [PRODUCT_PATH])

    def test_3_new_windows_go_to_the_default_browser(self):
        self.go_home()
        windows_before = sorted(large_visible_windows())
        requests_before = len(self.requests.all())

        self.click_page(BLANK_LINK)
        wait_for(lambda: len(self.browser_received()) >= 1, PAGE_TIMEOUT,
                 "the default browser to receive the target=_blank link")
        self.click_page(POPUP_BUTTON)
        wait_for(lambda: len(self.browser_received()) >= 2, PAGE_TIMEOUT,
                 "the default browser to receive the window.open address")
        # Room for a stray extra hand-over or load to show up before the checks.
        time.sleep(2)

        self.assertEqual(self.browser_received(), [ELSEWHERE, POPUP])
        later = [path for _, path, _ in self.requests.all()[requests_before:]]
        self.assertEqual(later, [], "the Tambourin window must keep its page")
        self.assertEqual(sorted(large_visible_windows()), windows_before,
                         "no new top-level window may appear")
        self.assertEqual(tambourin_window(), self.win())

    def test_4_window_stays_at_least_220_wide(self):
        x, y, _, _ = geometry(self.win())
        run("xdotool", "windowsize", str(self.win()), "150", "400")
        self.wait_geometry((x, y, 220, 400), "resized to 150 x 400")

    def test_5_close_saves_the_place(self):
        window = self.win()
        run("xdotool", "windowmove", str(window), "300", "150")
        run("xdotool", "windowsize", str(window), "900", "600")
        self.wait_geometry((300, 150, 900, 600), "moved and resized")
        time.sleep(1)  # let GTK take in the last configure before the close

        send_delete_window(window)
        self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0, "exit status after the close")

        config = os.path.join(self.home, "config")
        saved = {}
        for part in ("top", "left", "height", "width"):
            path = os.path.join(config, "%s-%s.txt" % (HOME_HOST, part))
            self.assertTrue(os.path.exists(path), "%s was not written" % path)
            with open(path, "rb") as f:
                saved[part] = f.read()
        self.assertEqual(saved, {"top": b"150", "left": b"300", "height": b"600",
                                 "width": b"900"})

    def test_6_second_start_comes_back_with_place_and_cookie(self):
        self.program.stop()
        seen_before = len(self.requests.all())
        ProgramTests.program = Program(self.home, os.path.join(ARTIFACTS, "second-start.log"))
        ProgramTests.window = None
        self.wait_geometry((300, 150, 900, 600), "second start")
        wait_for(lambda: any(p == HOME_PORT and path == "/"
                             for p, path, _ in self.requests.all()[seen_before:]),
                 PAGE_TIMEOUT, "GET / on the second start")
        home_requests = [(path, cookie) for p, path, cookie in self.requests.all()[seen_before:]
                         if p == HOME_PORT and path == "/"]
        self.assertIn("session=abc", home_requests[0][1] or "",
                      "the site's cookie must come back on the second start")

        send_delete_window(self.win())
        self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0,
                         "exit status after the second close")


if __name__ == "__main__":
    unittest.main(verbosity=2)
