#!/usr/bin/python3
"""The real program's web sandbox on desktops whose buses it cannot bind as named.

Each case gives the program a session bus of the test's own (a dbus-daemon
started with the case's runtime folder, so that the accessibility bus it
starts on demand keeps its socket there, and names it on the display's root
window):
- a runtime folder whose name holds a "+": the window must open, the home
  page load with the sandbox on, and nothing be said;
- an accessibility bus whose runtime folder was removed before the program
  started: the same, and one line says that accessibility is off;
- a session bus that takes connections but never answers: the same, within
  the program's bound on the wait, with one line;
- five starts and ends leave no folder of the sandbox launcher in the
  runtime folder, and a folder of another live process there survives.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import unittest

from damaged_desktop_tests import DEFAULT_PLACE, DesktopTest
from run_program_tests import PAGE_TIMEOUT


class BusTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.daemons = []

    def tearDown(self):
        for daemon in self.daemons:
            try:
                os.kill(daemon, signal.SIGTERM)
            except ProcessLookupError:
                pass
        # The accessibility bus's launcher names itself on the root window;
        # the next case must not find this one's.
        subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], capture_output=True,
                       timeout=15)
        super().tearDown()

    def session_bus(self, runtime, socket=None):
        """A session bus started for `runtime` (listening on `socket`, an
        address, when given), with its accessibility bus started on it;
        returns the session bus's address and the accessibility bus's."""
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        where = ["--address=" + socket] if socket else []
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"] + where, env=env, capture_output=True, text=True,
                             timeout=15, check=True).stdout.split()
        address, pid = out[0], int(out[1])
        self.daemons.append(pid)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        reply = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress"], env=env, capture_output=True,
                               text=True, timeout=15, check=True).stdout
        # The launcher is a child of the daemon, which ends it as it ends.
        a11y = reply.split('"')[1]
        return address, a11y

    def check_opens(self, environment, name):
        self.start(environment, name)
        self.wait_place(DEFAULT_PLACE, "the default place")
        self.wait_home_page()
        self.assert_sandboxed()

    def test_runtime_folder_with_a_plus(self):
        runtime = os.path.join(self.root, "run+time")
        # The session bus in the runtime folder, as a desktop's session
        # manager puts it; addresses spell the folder's "+" as an escape.
        session, a11y = self.session_bus(
            runtime, "unix:path=%s/bus" % runtime.replace("+", "%2b"))
        self.assertIn("run%2btime/bus", session)
        self.assertIn("run%2btime/at-spi/", a11y)
        self.check_opens({"XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": session},
                         "plus")
        # Both buses are reached: nothing is lost, nothing said.
        self.assertEqual(self.own_lines(), [])
        self.close_box()
        self.assertEqual(os.listdir(os.path.join(runtime, ".flatpak")), [])

    def test_accessibility_bus_of_a_removed_runtime_folder(self):
        first = os.path.join(self.root, "first-user")
        session, a11y = self.session_bus(first)
        self.assertIn(first + "/at-spi/", a11y)
        shutil.rmtree(first)
        second = os.path.join(self.root, "second-user")
        os.makedirs(second, mode=0o700)
        self.check_opens({"XDG_RUNTIME_DIR": second, "DBUS_SESSION_BUS_ADDRESS": session},
                         "gone")
        lines = self.own_lines()
        self.assertEqual(lines, ["tambourin: the accessibility bus cannot be reached (its folder "
                                 "%s/at-spi is gone); accessibility is off for this run" % first])
        self.close_box()
        # The folder that stood in for the bus is gone with the program.
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("tambourin-")], [])

    def test_a_session_bus_that_never_answers(self):
        """A socket that takes every connection and never says a word, as a
        stopped bus does: the toolkit's accessibility bridge (left on here),
        the program and the engine would each wait for it without end."""
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        path = os.path.join(runtime, "bus")
        listener = socket.socket(socket.AF_UNIX)
        try:
            listener.bind(path)
            listener.listen(64)
            address = "unix:path=" + path
            self.start({"XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": address,
                        "NO_AT_BRIDGE": None}, "silent")
            self.wait_place(DEFAULT_PLACE, "the default place")
            self.wait_home_page()
            self.assert_sandboxed()
            self.assertEqual(self.own_lines(), [
                "tambourin: the session bus %s does not answer within 1000 ms; pages run "
                "without the desktop's services, and accessibility is off for this run"
                % address])
            # SIGTERM ends it as the close box does.
            self.program.process.send_signal(signal.SIGTERM)
            self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0)
            self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("tambourin-")],
                             [])
        finally:
            listener.close()


class LeftoverTests(DesktopTest):
    def test_starts_leave_no_sandbox_folders(self):
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        flatpak = os.path.join(runtime, ".flatpak")
        os.makedirs(flatpak, mode=0o700)
        # Decoys: a folder of another live process, made the way the engine
        # makes its own, and one that names the program's pid but whose
        # sandboxed child is that other process.
        other = subprocess.Popen(["sleep", "120"])
        try:
            decoy = "webkit-%d-21" % other.pid
            os.makedirs(os.path.join(flatpak, decoy))
            with open(os.path.join(flatpak, decoy, "bwrapinfo.json"), "w") as f:
                json.dump({"child-pid": other.pid}, f)
            kept = {decoy}
            for start in range(5):
                self.start({"XDG_RUNTIME_DIR": runtime}, "start-%d" % start)
                self.wait_home_page()
                self.assert_sandboxed()
                own = "webkit-%d-" % self.program.process.pid
                made = [n for n in os.listdir(flatpak) if n.startswith(own)]
                self.assertEqual(len(made), 2, "the engine's two folders: %s" % made)
                impostor = own + "999"
                os.makedirs(os.path.join(flatpak, impostor))
                with open(os.path.join(flatpak, impostor, "bwrapinfo.json"), "w") as f:
                    json.dump({"child-pid": other.pid}, f)
                kept.add(impostor)
                if start % 2:
                    self.program.process.send_signal(signal.SIGTERM)
                    self.assertEqual(self.program.wait_exit(PAGE_TIMEOUT), 0)
                else:
                    self.close_box()
                self.assertEqual(set(os.listdir(flatpak)), kept, "after start %d" % start)
            self.assertIsNone(other.poll(), "the other process still runs")
        finally:
            other.kill()
            other.wait(10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
