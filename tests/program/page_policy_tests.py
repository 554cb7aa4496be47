#!/usr/bin/python3
"""The real program: where a page may send the window, and what the user may
save from the page's context menu.

- The window shows web pages only: a page that sends it to the toolkit's own
  files, to local files or to another program's scheme, by link, script, form
  or server redirect, stays where it is, and the program says so in one line.
- "Download Linked File" and "Save Image As" from the context menu save what
  the user picked under a fresh name in the download folder.
"""

import os
import sys
import time
import unittest
import zlib
import struct

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# One home for the whole file, made and removed as the hostile pages' is.
from hostile_page_tests import (HostilePageTest, SERVED, USER_FILE, block, blocks,  # noqa: E402
                                page, setUpModule, tearDownModule)
from run_program_tests import HOME_HOST, HOME_PORT, PAGE_TIMEOUT, TOOLBAR, run, wait_for  # noqa: E402

INSPECTOR = "resource:///org/webkit/inspector/UserInterface/Main.html"

# Each block tries to send the window elsewhere; the last one tells the
# server that the page is still the one shown.
POLICY_PAGE = page(
    blocks('<a style="%%s" href="%s">inspector</a>' % INSPECTOR,
           '<a style="%s" href="file:///etc/passwd">passwd</a>',
           '<a style="%s" href="/to-inspector">redirect</a>',
           '<form action="%s" style="margin:0"><button style="%%s">form</button></form>'
           % INSPECTOR,
           '<a style="%s" href="tambourin-test:thing">custom</a>',
           '<button style="%s" onclick="fetch(\'/alive?\' + Date.now())">alive</button>')
    # With no click at all, the page sends the window to the inspector.
    + "<script>setTimeout(function () { location = '%s'; }, 200);"
      "setTimeout(function () { fetch('/loaded-policy'); }, 700);</script>" % INSPECTOR)
ALIVE = 5


def png():
    """A 2 x 2 green picture."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    raw = b"".join(b"\x00" + b"\x33\xaa\x77" * 2 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


PICTURE = png()
MENU_PAGE = page(
    blocks('<a style="%s" href="/dl-menu">linked file</a>',
           '<img style="%s" src="/picture.png">')
    + "<script>fetch('/loaded-menu');</script>")


class NavigationPolicyTests(HostilePageTest):
    def alive(self):
        """Clicks the page's last block: only the page itself answers it."""
        count = lambda: self.site.requests.count(HOME_PORT, lambda p: p.startswith("/alive?"))
        before = count()
        self.click_page(block(ALIVE))
        wait_for(lambda: count() > before, PAGE_TIMEOUT, "the page still shown and answering")

    def test_the_window_goes_to_web_pages_only(self):
        self.site.pages["/"] = POLICY_PAGE
        self.site.redirects["/to-inspector"] = INSPECTOR
        self.start("policy")
        self.wait_request("/loaded-policy")
        refusals = lambda: self.output_lines("refused to open")
        wait_for(lambda: len(refusals()) >= 1, PAGE_TIMEOUT, "the script's navigation refused")
        self.alive()
        # A link to the inspector, a redirect to it, a form sent there and
        # another program's scheme: each is refused with one line, and the
        # page stays.
        for n, (link, what) in enumerate(((0, INSPECTOR), (2, INSPECTOR), (3, INSPECTOR),
                                          (4, "tambourin-test:thing"))):
            self.click_page(block(link))
            wait_for(lambda: len(refusals()) >= n + 2, PAGE_TIMEOUT, "%s refused" % what)
            self.assertIn(what, refusals()[-1])
            self.alive()
        # A link to a local file the engine refuses itself, before any
        # navigation is asked for: the page stays.
        self.click_page(block(1))
        time.sleep(0.5)
        self.alive()
        self.assertEqual(self.site.count("/to-inspector"), 1)
        time.sleep(0.5)
        self.assertEqual(len(refusals()), 5, "one line for each refused navigation")
        self.assertEqual(self.output_lines("web process ended"), [])
        self.assertEqual(self.site.count("/loaded-policy"), 1, "the page was never left")
        self.close_and_check_saved()


class CrashBudgetTests(HostilePageTest):
    def test_a_page_that_spent_its_crash_budget_leaves_the_next_page_its_own(self):
        # The engine ends the web process when a server redirects the page to
        # a local file. The first page does that to itself three times, is
        # reloaded each time, and then offers a link; the page the user
        # clicks to has a budget of its own for its first crash.
        self.site.redirects["/to-file"] = "file:///etc/passwd"
        crashing = page("<script>fetch('/loaded-crashing');"
                        " setTimeout(function () { location = '/to-file'; }, 100);</script>")
        spent = page(blocks('<a style="%s" href="/next">next</a>')
                     + "<script>fetch('/loaded-spent');</script>")
        self.site.pages["/"] = lambda: crashing if self.site.count("/to-file") < 3 else spent
        self.site.pages["/next"] = page(blocks('<a style="%s" href="/to-file">crash</a>')
                                        + "<script>fetch('/loaded-next');</script>")
        self.start("crash-budget")
        self.wait_request("/loaded-spent")
        self.assertEqual(len(self.output_lines("reloading the page")), 3)
        self.click_page(block(0))
        self.wait_request("/loaded-next")
        self.click_page(block(0))
        self.wait_request("/loaded-next", before=1, what="the next page reloaded after its crash")
        self.assertEqual(len(self.output_lines("reloading the page")), 4)
        self.assertEqual(self.output_lines("not reloading it any more"), [])
        self.close_and_check_saved()


class ContextMenuDownloadTests(HostilePageTest):
    def menu(self, point, downs):
        """Opens the page's context menu at `point` and picks its item `downs` down."""
        self.click_window(point[0], TOOLBAR + point[1], button=3)
        time.sleep(0.7)
        run("xdotool", "key", "--delay", "80", *(["Down"] * downs + ["Return"]))

    def test_the_menus_download_items_save_what_the_user_picked(self):
        downloads = os.path.join(self.home, "Downloads")
        os.makedirs(downloads, exist_ok=True)
        for name in os.listdir(downloads):
            os.remove(os.path.join(downloads, name))
        with open(os.path.join(downloads, "important.txt"), "wb") as f:
            f.write(USER_FILE)
        self.site.pages["/"] = MENU_PAGE
        self.site.files["/picture.png"] = ("image/png", PICTURE)
        self.start("menu")
        self.wait_request("/loaded-menu")
        self.wait_request("/picture.png")

        # A link's items: Open Link, Open Link in New Window, Download Linked File.
        self.menu(block(0), 3)
        wait_for(lambda: os.path.exists(os.path.join(downloads, "important (1).txt")),
                 PAGE_TIMEOUT, "the linked file saved under a fresh name")
        # An image's items: Open Image in New Window, Save Image As.
        self.menu(block(1), 2)
        wait_for(lambda: os.path.exists(os.path.join(downloads, "picture.png")), PAGE_TIMEOUT,
                 "the picture saved")
        wait_for(lambda: len(self.output_lines("downloaded ")) >= 2, PAGE_TIMEOUT,
                 "two finished downloads reported")
        with open(os.path.join(downloads, "important.txt"), "rb") as f:
            self.assertEqual(f.read(), USER_FILE, "the user's file was changed")
        with open(os.path.join(downloads, "important (1).txt"), "rb") as f:
            self.assertEqual(f.read(), SERVED)
        with open(os.path.join(downloads, "picture.png"), "rb") as f:
            self.assertEqual(f.read(), PICTURE)
        self.assertEqual(self.output_lines("refused a download"), [])
        self.assertEqual(len(self.output_lines("downloaded http://%s/dl-menu to " % HOME_HOST)), 1)
        self.assertEqual(
            len(self.output_lines("downloaded http://%s/picture.png to " % HOME_HOST)), 1)
        self.close_and_check_saved()


if __name__ == "__main__":
    unittest.main(verbosity=2)
