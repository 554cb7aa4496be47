#!/usr/bin/python3
"""The real program against pages that try to take the machine's memory or disk.

The test build bounds what a site may store and what a web process may use
lower than the program's own bounds (the build's TAMBOURIN_TEST_* settings),
so that a page can pass them quickly:

- a page with no click fills IndexedDB, local storage and the Cache API, from
  the top page and from same-site frames: each is told no (a quota error), and
  the data folder stays within the bound after the program ends;
- a page that allocates past the memory limit has its web process ended, with
  one line, and is reloaded as after a crash, until the crash budget is spent;
- a page that filled much of its process and is left through the toolbar
  gives that memory back.
"""

import json
import os
import shutil
import sys
import tempfile
import threading
import unittest
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_program_tests import (ARTIFACTS, HOME_PORT, PRODUCT_PATH, PRODUCT_PORT, XTRA, Program,
                               QuietHandler, close_server, geometry, make_home_folders, pss_kib,
                               run, send_delete_window, serve, wait_for, web_processes)

SITE_BOUND_MIB = int(os.environ.get("TAMBOURIN_TEST_SITE_STORAGE_MIB", "8"))
MEMORY_LIMIT_MIB = int(os.environ.get("TAMBOURIN_TEST_WEB_MEMORY_MIB", "768"))
# Each store is asked for this many times the site's bound, one MiB at a time.
FLOOD_MIB = 4 * SITE_BOUND_MIB
FRAMES = 4
# The engine gives local storage a fixed allowance of its own (5 M characters
# a site, kept as UTF-16), which its journal may double on disk.
LOCAL_STORAGE_MIB = 21

# Writes one store, one MiB at a time, until it is refused or has written
# FLOOD_MIB; then reports how far it got and why it stopped.
FLOOD_SCRIPT = """<script>
var FLOOD = %d, WHO = %s;
function report(store, written, error) {
  return fetch('/report?who=' + WHO + '&store=' + store + '&mib=' + written +
               '&error=' + encodeURIComponent(error), {cache: 'no-store'});
}
function chunk(i) {
  var b = new Uint8Array(1024 * 1024), x = i * 2654435761 + WHO.length;
  for (var k = 0; k < b.length; k += 4) { x = (x * 1103515245 + 12345) >>> 0; b[k] = x & 255; }
  return b;
}
function floodIndexedDB() {
  return new Promise(function (done) {
    var open = indexedDB.open('flood-' + WHO, 1);
    open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
    open.onerror = function () { done(report('indexeddb', 0, open.error ? open.error.name : 'open')); };
    open.onsuccess = function () {
      var db = open.result, i = 0;
      (function next() {
        if (i >= FLOOD) { done(report('indexeddb', i, 'none')); return; }
        var t = db.transaction('s', 'readwrite');
        t.objectStore('s').put(chunk(i), i);
        t.oncomplete = function () { i++; next(); };
        t.onabort = function () {
          done(report('indexeddb', i, t.error ? t.error.name : 'aborted'));
        };
      })();
    };
  });
}
function floodLocalStorage() {
  var s = 'x'.repeat(512 * 1024), i = 0;
  try {
    for (; i < FLOOD; i++) localStorage.setItem(WHO + i, s + i);
    return report('localstorage', i, 'none');
  } catch (e) {
    return report('localstorage', i, e.name);
  }
}
async function floodCache() {
  var i = 0;
  try {
    var cache = await caches.open('flood-' + WHO);
    for (; i < FLOOD; i++) await cache.put('/c/' + WHO + '/' + i, new Response(chunk(i)));
    return report('cache', i, 'none');
  } catch (e) {
    return report('cache', i, e.name);
  }
}
floodIndexedDB().then(floodLocalStorage).then(floodCache);
</script>"""


def flood_page(who, frames=0):
    body = FLOOD_SCRIPT % (FLOOD_MIB, json.dumps(who))
    body += "".join('<iframe src="/frame?n=%d"></iframe>' % n for n in range(frames))
    return ("<!doctype html><html><body>%s</body></html>" % body).encode()


# Allocates filled buffers 64 MiB at a time up to twice the limit, and says
# how far it got; every load starts again from nothing.
HOG_PAGE = """<!doctype html><html><body><script>
var hold = [], n = 0;
function step() {
  if (n * 64 >= %d) return;
  var b = new Uint8Array(64 * 1024 * 1024); b.fill(n + 1); hold.push(b); n++;
  fetch('/held?mib=' + n * 64, {cache: 'no-store'}).then(function () { setTimeout(step, 0); });
}
fetch('/hog-loaded', {cache: 'no-store'}).then(step);
</script></body></html>""" % (2 * MEMORY_LIMIT_MIB)


# Holds a third of the limit, more than the quarter past which a page that is
# left gives its process back, and says when it has it all.
HOLDING_PAGE = """<!doctype html><html><body><script>
var hold = [];
for (var n = 0; n < %d; n++) { var b = new Uint8Array(1024 * 1024); b.fill(n); hold.push(b); }
fetch('/holding', {cache: 'no-store'});
</script></body></html>""" % (MEMORY_LIMIT_MIB // 3)


def web_process_mib(root):
    """The Pss of tambourin's web processes, in MiB."""
    return sum(pss_kib(pid) for pid in web_processes(root)) / 1024.0


class Site:
    def __init__(self, pages):
        self.pages = pages
        self.lock = threading.Lock()
        self.reports = []
        self.paths = []
        self.servers = [serve(port, self.handler()) for port in (HOME_PORT, PRODUCT_PORT)]

    def close(self):
        for server in self.servers:
            close_server(server)

    def count(self, path):
        with self.lock:
            return sum(1 for p in self.paths if p == path)

    def stores_reported(self):
        with self.lock:
            return list(self.reports)

    def handler(self):
        site = self

        class Handler(QuietHandler):
            def do_GET(self):
                parts = urlsplit(self.path)
                query = {k: v[0] for k, v in parse_qs(parts.query).items()}
                with site.lock:
                    site.paths.append(parts.path)
                    if parts.path == "/report":
                        site.reports.append(query)
                page = site.pages.get(parts.path)
                if callable(page):
                    page = page(query)
                self.answer(200 if page is not None or parts.path != "/favicon.ico" else 404,
                            page or b"")

        return Handler


def folder_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_blocks * 512
            except OSError:
                pass
    return total


def setUpModule():
    # One home for the whole file: the accessibility bus that the first start
    # leaves on the display keeps its socket in this home's cache folder.
    global HOME_FOLDER
    os.makedirs(ARTIFACTS, exist_ok=True)
    HOME_FOLDER = make_home_folders(tempfile.mkdtemp(prefix="tambourin-limits-"))


def tearDownModule():
    shutil.rmtree(HOME_FOLDER, ignore_errors=True)


class LimitTest(unittest.TestCase):
    def setUp(self):
        self.home = HOME_FOLDER
        # Each test starts with no stored data.
        shutil.rmtree(os.path.join(self.home, "data", "tambourin"), ignore_errors=True)
        self.site = None
        self.program = None

    def tearDown(self):
        try:
            if self.program is not None:
                print("---- %s ----\n%s" % (self.id(), self.program.output()))
                self.program.stop()
        finally:
            if self.site is not None:
                self.site.close()

    def start(self, pages, name):
        self.site = Site(pages)
        self.program = Program(self.home, os.path.join(ARTIFACTS, "limits-%s.log" % name))
        self.window = self.program.window()

    def own_lines(self):
        return [line for line in self.program.output().splitlines()
                if line.startswith("tambourin:")]


class StoredDataTests(LimitTest):
    def test_a_flood_of_stored_data_is_refused_and_the_folder_stays_within_the_bound(self):
        who = ["top"] + ["frame%d" % n for n in range(FRAMES)]
        self.start({"/": flood_page("top", FRAMES),
                    "/frame": lambda q: flood_page("frame" + q.get("n", "?"))}, "storage")
        # Every writer reports each of its three stores once.
        wait_for(lambda: len(self.site.stores_reported()) >= 3 * len(who), 90,
                 "three reports from each of %d writers" % len(who))
        reports = self.site.stores_reported()
        for store in ("indexeddb", "localstorage", "cache"):
            for writer in who:
                found = [r for r in reports if r["who"] == writer and r["store"] == store]
                self.assertEqual(len(found), 1, "%s %s: %s" % (writer, store, found))
                # Told no before it wrote all it asked for, with a quota error.
                self.assertLess(int(found[0]["mib"]), FLOOD_MIB, found[0])
                self.assertEqual(found[0]["error"], "QuotaExceededError", found[0])
        # What the site wrote in all, as its pages saw it, is within its bound,
        # but for the writes under way when the bound was reached: the engine
        # weighs each against what has landed, so each writer may land one
        # more 1 MiB write (seen: five writers, 10 MiB against 8).
        in_flight = len(who)
        written = sum(int(r["mib"]) for r in reports if r["store"] != "localstorage")
        self.assertLessEqual(written, SITE_BOUND_MIB + in_flight, reports)

        send_delete_window(self.window)
        self.assertEqual(self.program.wait_exit(20), 0)
        data = os.path.join(self.home, "data", "tambourin")
        local = folder_bytes(os.path.join(data, "localstorage"))
        stored = folder_bytes(data) - local
        # The databases' journals and the engine's own files (cookies) come on
        # top of what the site wrote.
        self.assertLess(stored, (SITE_BOUND_MIB + in_flight + 4) * 1024 * 1024,
                        "%d bytes under data/tambourin besides local storage" % stored)
        # Local storage has the engine's own fixed allowance, journal included.
        self.assertLess(local, LOCAL_STORAGE_MIB * 1024 * 1024,
                        "%d bytes of local storage" % local)


class MemoryTests(LimitTest):
    def test_a_page_past_the_memory_limit_is_ended_and_counted_as_a_crash(self):
        self.start({"/": HOG_PAGE.encode(), "/held": b"", "/hog-loaded": b""}, "memory")
        ended = ("the page used more than %d MiB of memory; its web process was ended"
                 % MEMORY_LIMIT_MIB)
        # Three reloads a minute, then no more: four loads, four ends.
        wait_for(lambda: "tambourin: %s; not reloading it any more" % ended
                 in self.program.output(), 120, "the crash budget spent")
        lines = self.own_lines()
        self.assertEqual(lines.count("tambourin: %s; reloading the page" % ended), 3, lines)
        self.assertEqual(lines.count("tambourin: %s; not reloading it any more" % ended), 1,
                         lines)
        self.assertEqual(self.site.count("/hog-loaded"), 4)
        self.assertEqual(self.program.process.poll(), None)

    def test_a_large_page_left_through_the_toolbar_gives_its_memory_back(self):
        self.start({"/": HOLDING_PAGE.encode(), "/holding": b"", PRODUCT_PATH: b"product"},
                   "left")
        wait_for(lambda: self.site.count("/holding") == 1, 30, "the page holding its memory")
        held = web_process_mib(self.program.process.pid)
        self.assertGreater(held, MEMORY_LIMIT_MIB / 3, "the page's process before it was left")
        wx, wy, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(wx + XTRA[0] + XTRA[2] // 2),
            str(wy + XTRA[1] + XTRA[3] // 2), "click", "1")
        wait_for(lambda: self.site.count(PRODUCT_PATH) == 1, 20, "the product page asked for")
        left = [line for line in self.own_lines() if "the page being left held" in line]
        self.assertEqual(len(left), 1, self.own_lines())
        # The product page's own process is all that is left.
        wait_for(lambda: web_process_mib(self.program.process.pid) < MEMORY_LIMIT_MIB / 4, 10,
                 "the web processes under a quarter of the limit")
        self.assertEqual(self.site.count("/"), 1)


if __name__ == "__main__":
    unittest.main()
