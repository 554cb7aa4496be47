#!/usr/bin/python3
"""How the real program has the engine paint, under Xvfb.

Xvfb's only GL is Mesa's software renderer, so the program must start the
engine painting with the CPU (its web process gets the engine's CPU painting
switch, and runs CPU painting workers and no GPU ones) and the page must still
paint. A user's own engine settings win: with the switch set either way, or
another painting setting, the program changes nothing; a setting that says
nothing of painting leaves the choice to the program. Each start is a fresh
home against the test's own server on 127.0.0.1; no timing is asserted.
"""

import http.server
import os
import shutil
import tempfile
import threading
import unittest

from run_program_tests import (ARTIFACTS, HOME_PORT, PAGE_TIMEOUT, TOOLBAR, Program,
                               geometry, region_pixels, screenshot, wait_for)

SWITCH = "WEBKIT_SKIA_ENABLE_CPU_RENDERING"
BLOCK = b"\x33\xaa\x77"
# A point inside the page's coloured block, in page coordinates.
BLOCK_POINT = (150, 100)

PAGE = b"""<!doctype html><html><head><title>home</title></head>
<body style="margin:0;background:#fff">
<div style="position:absolute;left:0;top:0;width:400px;height:300px;background:#33aa77"></div>
<script>
window.addEventListener('load', function () {
  fetch('/loaded?t=' + Date.now(), {cache: 'no-store'});
});
</script></body></html>"""


class Server:
    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, fmt, *args):
                pass

            def do_GET(self):
                body = PAGE if self.path == "/" else b""
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", HOME_PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        found += children
        todo += children
    return found


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def web_process(root):
    for pid in descendants(root):
        if comm(pid).startswith("WebKitWebProces"):
            return pid
    return None


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        entries = f.read().decode("utf-8", "replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


def thread_names(pid):
    names = set()
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.add(f.read().strip())
        except OSError:
            continue
    return names


class PaintingTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.server = Server()
        # One runtime folder for every start: the accessibility bus that the
        # first start leads the session bus to make stays there, and the
        # engine's sandbox binds it at each later start.
        cls.runtime = tempfile.mkdtemp(prefix="tambourin-runtime-")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.runtime, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tambourin-painting-")
        for sub in ("config", "data", "cache"):
            os.makedirs(os.path.join(self.home, sub))
        self.program = None

    def tearDown(self):
        self.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def stop(self):
        if self.program is not None:
            output = self.program.output()
            self.program.stop()
            print("---- %s ----\n%s" % (self.program.log_path, output))
            self.program = None

    def start(self, name, environment):
        self.stop()
        # The suite's own environment must not decide for the program.
        clean = {key: None for key in os.environ if key.startswith("WEBKIT_")}
        clean.update(environment)
        clean["XDG_RUNTIME_DIR"] = self.runtime
        log = os.path.join(ARTIFACTS, "painting-%s.log" % name)
        self.program = Program(self.home, log, clean)
        return self.program

    def engine(self):
        """The web process once it has painting threads: (environment, thread names)."""
        root = self.program.process.pid

        def painting():
            pid = web_process(root)
            if pid is None:
                return None
            names = thread_names(pid)
            if not any(n.startswith("Skia") for n in names):
                return None
            return environment_of(pid), names
        return wait_for(painting, PAGE_TIMEOUT, "the engine's web process to start painting")

    def assert_page_painted(self, name):
        window = self.program.window()
        x, y, _, _ = geometry(window)
        shot = os.path.join(ARTIFACTS, "painting-%s.png" % name)

        def painted():
            screenshot(shot)
            return region_pixels(shot, x + BLOCK_POINT[0], y + TOOLBAR + BLOCK_POINT[1],
                                 1, 1) == BLOCK
        wait_for(painted, PAGE_TIMEOUT, "the page's green block on the screen (see %s)" % shot,
                 interval=0.3)

    def test_a_software_renderer_has_the_engine_paint_with_the_cpu(self):
        self.start("software", {})
        environment, threads = self.engine()
        self.assertEqual(environment.get(SWITCH), "1")
        self.assertIn("SkiaCPUWorker", threads)
        self.assertNotIn("SkiaGPUWorker", threads, "GL painting workers: %s" % sorted(threads))
        self.assert_page_painted("software")
        self.assertEqual([line for line in self.program.output().splitlines()
                          if line.startswith("tambourin:")], [],
                         "nothing to tell the user")

    def test_the_users_own_settings_win(self):
        cases = [
            # (name, the user's settings, the switch the engine gets, GL workers)
            ("user-gpu", {SWITCH: "0"}, "0", True),
            ("user-cpu", {SWITCH: "1"}, "1", False),
            ("user-no-compositing", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, None, None),
            ("user-debug", {"WEBKIT_DEBUG": "Network"}, "1", False),
        ]
        for name, settings, switch, gl_workers in cases:
            with self.subTest(name):
                self.start(name, settings)
                self.assert_page_painted(name)
                pid = wait_for(lambda: web_process(self.program.process.pid), PAGE_TIMEOUT,
                               "the engine's web process")
                environment = environment_of(pid)
                self.assertEqual(environment.get(SWITCH), switch)
                for key, value in settings.items():
                    self.assertEqual(environment.get(key), value)
                if gl_workers is not None:
                    _, threads = self.engine()
                    self.assertEqual("SkiaGPUWorker" in threads, gl_workers, sorted(threads))


if __name__ == "__main__":
    unittest.main()
