#!/usr/bin/python3
"""The real program under Xvfb with toolbar pictures that are not what it ships.

Each test runs a copy of tambourin in a folder of its own, whose
share/tambourin holds the six pictures with one of them replaced: by a FIFO
(which would block a reader forever), or by a small PNG file that names
20000 x 20000 pixels (over a gigabyte once decoded). The window must open at
once, the face be left empty with one stderr line naming the file and why,
clicks must not freeze the window, and the close box or SIGTERM must still
save the window's place and end the program with 0. The home server is the
test's own on 127.0.0.1, as in run_program_tests.py, whose helpers these tests
share.
"""

import os
import shutil
import signal
import struct
import tempfile
import time
import unittest
import zlib

from run_program_tests import (ARTIFACTS, EXE, HOME_HOST, HOME_PORT, PAGE_TIMEOUT, Program,
                               Requests, close_server, geometry, make_handler, make_home_folders,
                               run, send_delete_window, serve, wait_for)

BACK = (9, 6, 27, 23)
HOME = (69, 6, 28, 23)
PARTS = ("top", "left", "height", "width")


def black_png(width, height):
    """A one-bit black PNG of that size. Its rows of zeros compress about a
    thousandfold, so 20000 x 20000 pixels make a file of some 50 KB."""
    def chunk(name, data):
        return (struct.pack(">I", len(data)) + name + data
                + struct.pack(">I", zlib.crc32(name + data) & 0xFFFFFFFF))
    row = b"\0" * (1 + (width + 7) // 8)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


class DamagedPicturesTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.requests = Requests()
        cls.server = serve(HOME_PORT, make_handler(HOME_PORT, cls.requests))
        cls.root = tempfile.mkdtemp(prefix="tambourin-pictures-")
        cls.huge = black_png(20000, 20000)

    @classmethod
    def tearDownClass(cls):
        close_server(cls.server)
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.top = tempfile.mkdtemp(dir=self.root)
        self.home = make_home_folders(os.path.join(self.top, "home"))
        # The program's own layout: bin/tambourin and share/tambourin/*.png.
        os.makedirs(os.path.join(self.top, "bin"))
        self.exe = os.path.join(self.top, "bin", "tambourin")
        shutil.copy2(EXE, self.exe)
        self.pictures = os.path.join(self.top, "share", "tambourin")
        shutil.copytree(os.path.join(os.path.dirname(os.path.dirname(EXE)), "share", "tambourin"),
                        self.pictures)
        self.program = None

    def tearDown(self):
        if self.program is not None:
            output = self.program.output()
            self.program.stop()
            print("---- %s ----\n%s" % (os.path.basename(self.program.log_path), output))

    # Helpers -----------------------------------------------------------------

    def replace_with_fifo(self, name):
        path = os.path.join(self.pictures, name)
        os.remove(path)
        os.mkfifo(path)
        return path

    def replace_with_huge(self, name):
        path = os.path.join(self.pictures, name)
        with open(path, "wb") as f:
            f.write(self.huge)
        return path

    def start(self, label):
        self.program = Program(self.home, os.path.join(ARTIFACTS, "pictures-%s.log" % label),
                               exe=self.exe)
        started = time.monotonic()
        window = self.program.window()
        return window, time.monotonic() - started

    def lines_naming(self, path):
        return [line for line in self.program.output().splitlines() if path in line]

    def expect_one_line(self, path, why):
        lines = self.lines_naming(path)
        self.assertEqual(len(lines), 1, "one line naming %s, got:\n%s"
                         % (path, self.program.output()))
        self.assertEqual(lines[0], "tambourin: picture %s is not used: %s" % (path, why))

    def click(self, window, box, times=1):
        x, y, _, _ = geometry(window)
        # Away first: a move with --sync to where the pointer already is waits forever.
        run("xdotool", "mousemove", "0", "0")
        run("xdotool", "mousemove", "--sync", str(x + box[0] + box[2] // 2),
            str(y + box[1] + box[3] // 2))
        for _ in range(times):
            run("xdotool", "click", "1")

    def saved(self):
        values = {}
        for part in PARTS:
            with open(os.path.join(self.home, "config", "%s-%s.txt" % (HOME_HOST, part))) as f:
                values[part] = f.read()
        return values

    def expect_place_saved(self, window_place):
        x, y, w, h = window_place
        self.assertEqual(self.saved(), {"top": str(y), "left": str(x), "height": str(h),
                                        "width": str(w)})

    # The tests ---------------------------------------------------------------

    def test_a_fifo_as_a_normal_face(self):
        path = self.replace_with_fifo("NavBackButton.png")
        window, took = self.start("fifo-normal")
        self.assertLess(took, 20, "the window was slow to open")
        self.expect_one_line(path, "it is a FIFO, not a regular file")
        wait_for(lambda: "/" in self.requests.paths(HOME_PORT), PAGE_TIMEOUT, "the home page")
        # Releases on the empty well try the face again: no new line, no hang.
        self.click(window, BACK, times=3)
        place = geometry(window)
        os.kill(self.program.process.pid, signal.SIGTERM)
        self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0, "exit status after SIGTERM")
        self.expect_one_line(path, "it is a FIFO, not a regular file")
        self.expect_place_saved(place)

    def test_a_fifo_as_a_pressed_face(self):
        path = self.replace_with_fifo("NavBackButtonPushed2.png")
        window, _ = self.start("fifo-pressed")
        self.assertEqual(self.lines_naming(path), [], "a pressed face waits for its press")
        self.click(window, BACK, times=3)
        wait_for(lambda: self.lines_naming(path), PAGE_TIMEOUT, "the line naming the FIFO")
        # The window still answers: a move is taken in and the close box saves it.
        run("xdotool", "windowmove", str(window), "300", "150")
        wait_for(lambda: geometry(window)[:2] == (300, 150), PAGE_TIMEOUT, "the move")
        time.sleep(0.5)  # let GTK take in the last configure before the close
        place = geometry(window)
        send_delete_window(window)
        self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0, "exit status after the close")
        self.expect_one_line(path, "it is a FIFO, not a regular file")
        self.expect_place_saved(place)

    def test_a_picture_of_20000_by_20000_pixels(self):
        self.assertLess(len(self.huge), 200 * 1024)
        normal = self.replace_with_huge("ToolbarHomepageButton.png")
        pressed = self.replace_with_huge("ToolbarHomepageButtonPushed.png")
        window, took = self.start("huge")
        self.assertLess(took, 20, "the window was slow to open")
        why = "it is 20000 x 20000 pixels, more than 1024 on a side"
        self.expect_one_line(normal, why)
        wait_for(lambda: "/" in self.requests.paths(HOME_PORT), PAGE_TIMEOUT, "the home page")
        # Each press and release tries both faces again; none is decoded.
        started = time.monotonic()
        self.click(window, HOME, times=5)
        wait_for(lambda: self.lines_naming(pressed), PAGE_TIMEOUT, "the pressed face's line")
        self.assertLess(time.monotonic() - started, 10, "five clicks took too long")
        # Decoded, one face alone would take 1.2 GB (three bytes a pixel).
        peak = peak_kib(self.program.process.pid)
        print("peak memory of the program: %d KiB" % peak)
        self.assertLess(peak, 400 * 1024, "the program held %d KiB at its peak" % peak)
        send_delete_window(window)
        self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0, "exit status after the close")
        self.expect_one_line(normal, why)
        self.expect_one_line(pressed, why)


if __name__ == "__main__":
    unittest.main(verbosity=2)
