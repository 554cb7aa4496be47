#!/usr/bin/python3
"""End-to-end tests of the real program against pages that abuse new windows.

The program runs under Xvfb against a web server of this file's own on
127.0.0.1, its default browser a script that records the addresses it is
given. Each test clicks a button of the home page as a user would and looks
at what the recording browser got, what the program printed, what the server
saw and which web processes the program runs.
"""

import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_program_tests as rp  # noqa: E402

HOST = rp.HOME_HOST
BURST = 1000

# Five blocks, one above the other; each click on one is one user click.
BURST_BUTTON = (200, 50)
LATE_BUTTON = (200, 170)
SINGLE_BUTTON = (200, 290)
PAGE2_LINK = (200, 410)
POST_FORM = (200, 530)

HOME_PAGE = """<!doctype html><html><head><title>new windows</title>
<style>
body { margin: 0; font: 16px sans-serif; }
.b { position: absolute; left: 0; width: 400px; height: 100px; display: block;
     margin: 0; border: 0; background: #37a; }
</style></head><body>
<button class="b" style="top: 0" onclick="burst()">burst</button>
<button class="b" style="top: 120px" onclick="late()">late</button>
<button class="b" style="top: 240px" onclick="single()">single</button>
<a class="b" style="top: 360px" href="/page2">page 2</a>
<form method="post" action="/posted" target="_blank"><input type="hidden" name="card" value="1234">
<button class="b" style="top: 480px">post</button></form>
<script>
var clicks = 0;
function burst() {
  clicks++;
  for (var i = 0; i < %d; i++) window.open('/burst?click=' + clicks + '&i=' + i);
}
function late() {
  var w = window.open();
  var at = Date.now();
  setTimeout(function () { w.location = '/late?at=' + at; }, 6000);
}
function single() { window.open('/single?at=' + Date.now()); }
window.addEventListener('pageshow', function () {
  fetch('/loaded?page=home&t=' + Date.now() + Math.random(), {cache: 'no-store'});
});
</script>
</body></html>""" % BURST

PAGE2 = """<!doctype html><html><head><title>page 2</title></head><body>two<script>
window.addEventListener('pageshow', function () {
  fetch('/loaded?page=page2&t=' + Date.now() + Math.random(), {cache: 'no-store'});
});
</script></body></html>"""


def make_handler(requests):
    class Handler(rp.QuietHandler):
        def do_GET(self):
            requests.add(rp.HOME_PORT, self.path, self.headers.get("Cookie"))
            page = {"/": HOME_PAGE, "/page2": PAGE2}.get(self.path.split("?")[0])
            if self.path.startswith("/loaded?"):
                page = ""
            self.answer(200 if page is not None else 404,
                        (page if page is not None else "not here").encode("utf-8"))

        do_POST = do_GET  # recorded like the rest; the body is never read

    return Handler


class NewWindowTests(unittest.TestCase):
    """One program run; the tests share it and run in order."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(rp.ARTIFACTS, exist_ok=True)
        cls.requests = rp.Requests()
        cls.server = rp.serve(rp.HOME_PORT, make_handler(cls.requests))
        cls.home, cls.browser_log = rp.make_home()
        cls.program = rp.Program(cls.home, os.path.join(rp.ARTIFACTS, "new-windows.log"))
        cls.window = cls.program.window()
        rp.wait_for(lambda: cls.shown("home") > 0, rp.PAGE_TIMEOUT, "the home page to show")

    @classmethod
    def tearDownClass(cls):
        output = cls.program.output()
        cls.program.stop()
        rp.close_server(cls.server)
        print("---- new-windows.log ----\n%s" % output)
        print("---- recorded ----\n%s" % "\n".join(rp.recorded(cls.browser_log)))
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def shown(cls, page):
        return cls.requests.count(rp.HOME_PORT,
                                  lambda p: p.startswith("/loaded?page=%s&" % page))

    def click_at(self, x, y):
        # No --sync: the pointer may already be there, and xdotool would wait
        # for a move that never comes. The server takes the events in order.
        wx, wy, _, _ = rp.geometry(self.window)
        rp.run("xdotool", "mousemove", str(wx + x), str(wy + y), "click", "1")

    def click_page(self, point):
        self.click_at(point[0], rp.TOOLBAR + point[1])

    def received(self):
        return rp.recorded(self.browser_log)

    def wait_received(self, count, what, timeout=rp.PAGE_TIMEOUT):
        rp.wait_for(lambda: len(self.received()) >= count, timeout, what)

    def go_home(self):
        before = self.shown("home")
        self.click_at(rp.HOME[0] + rp.HOME[2] // 2, rp.HOME[1] + rp.HOME[3] // 2)
        rp.wait_for(lambda: self.shown("home") > before, rp.PAGE_TIMEOUT,
                    "the home button to bring the home page back")

    def lines(self, pattern):
        return [line for line in self.program.output().splitlines() if re.search(pattern, line)]

    def fetched(self, prefix):
        return [p for p in self.requests.paths(rp.HOME_PORT) if p.startswith(prefix)]

    def test_1_hand_offs_start_no_web_process(self):
        before = rp.web_processes(self.program.process.pid)
        self.assertTrue(before, "no web process found under the program")
        for n in range(1, 4):
            self.click_page(SINGLE_BUTTON)
            self.wait_received(n, "hand-off %d of the single button" % n)
        time.sleep(2)  # a web process started for the hidden view would be up by now
        self.assertEqual(len(self.received()), 3)
        self.assertTrue(all(re.fullmatch(r"http://%s/single\?at=\d+" % re.escape(HOST), a)
                            for a in self.received()), self.received())
        self.assertEqual(rp.web_processes(self.program.process.pid), before,
                         "the hand-offs started a web process of their own")
        self.assertEqual(self.fetched("/single"), [])

    def test_2_one_click_of_a_burst_hands_on_its_first_address(self):
        start = len(self.received())
        first = "http://%s/burst?click=1&i=0" % HOST
        counted = r"refused (\d+) new-window requests?:"
        self.click_page(BURST_BUTTON)
        self.wait_received(start + 1, "the burst's first address")
        rp.wait_for(lambda: self.lines(counted), rp.PAGE_TIMEOUT, "the line counting the rest")
        self.assertEqual([re.search(counted, line).group(1) for line in self.lines(counted)],
                         [str(BURST - 1)])

        # The toolbar answers while the page asks on: a page still inside
        # its loop of requests has its web process ended for the home page,
        # before it has asked for all of them.
        self.go_home()
        ended = "the page does not let go"
        self.assertEqual(self.lines(ended), [], "a page that had stopped asking was ended")
        self.click_page(BURST_BUTTON)  # the reloaded page counts its clicks from one again
        clicked = time.monotonic()
        self.go_home()
        # Shown, not checked: speed is the bench's to measure.
        print("home page shown %.0f ms after the click into the burst"
              % (1000 * (time.monotonic() - clicked)))
        rp.wait_for(lambda: len(self.lines(counted)) >= 2, rp.PAGE_TIMEOUT,
                    "the line counting the second burst's refusals")
        time.sleep(2)  # room for a stray extra hand-off or line to show up
        self.assertEqual(self.received()[start:], [first, first])
        self.assertEqual(len(self.lines(counted)), 2, self.lines(counted))
        self.assertEqual(len(self.lines(ended)), 1, "the page inside its burst was not ended")
        self.assertLess(int(re.search(counted, self.lines(counted)[1]).group(1)), BURST - 1)
        self.assertEqual(self.fetched("/burst"), [])

    def test_3_blank_request_waits_for_its_address(self):
        start = len(self.received())
        clicked = time.monotonic()
        self.click_page(LATE_BUTTON)
        self.wait_received(start + 1, "the address named six seconds after the click",
                           timeout=rp.PAGE_TIMEOUT + 6)
        self.assertGreater(time.monotonic() - clicked, 5.5)
        self.assertRegex(self.received()[-1], r"^http://%s/late\?at=\d+$" % re.escape(HOST))
        self.assertEqual(self.fetched("/late"), [])

    def test_4_blank_request_of_a_page_left_is_reported(self):
        start = len(self.received())
        lost_before = len(self.lines("page that opened it was left"))
        self.click_page(LATE_BUTTON)
        time.sleep(1)
        before = self.shown("page2")
        self.click_page(PAGE2_LINK)
        rp.wait_for(lambda: self.shown("page2") > before, rp.PAGE_TIMEOUT, "page 2 to show")
        rp.wait_for(lambda: len(self.lines("page that opened it was left")) > lost_before,
                    rp.PAGE_TIMEOUT, "the line that reports the lost request")
        time.sleep(7)  # past the moment the page would have named the address
        self.assertEqual(self.received()[start:], [])
        self.assertEqual(len(self.lines("page that opened it was left")), lost_before + 1)
        self.assertEqual(self.fetched("/late"), [])

    def test_5_a_form_that_sends_data_is_not_handed_on(self):
        # The browser would get only the form's address, and ask for it
        # without the data: another request than the one the user sent.
        self.go_home()
        start = len(self.received())
        self.click_page(POST_FORM)
        rp.wait_for(lambda: self.lines("a form that sends data cannot be handed"),
                    rp.PAGE_TIMEOUT, "the line that reports the form's request")
        self.click_page(SINGLE_BUTTON)  # the next click's window still goes
        self.wait_received(start + 1, "the single button's address after the form")
        time.sleep(1)
        self.assertEqual(len(self.received()[start:]), 1, self.received()[start:])
        self.assertRegex(self.received()[-1], r"/single\?at=\d+$")
        self.assertEqual(self.fetched("/posted"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
