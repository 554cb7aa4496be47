"""What the program's benches share: a quiet web server on 127.0.0.1, the
program's window found and clicked, its web processes, bounded waits."""

import http.server
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import descendants  # noqa: E402


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """A bench server's handler: it logs nothing and answers whole bodies."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        """`body` (bytes) as an HTML page with its length, kept in no cache."""
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)


def serve(port, handler):
    """A web server on 127.0.0.1:`port`, answering from threads of its own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def web_processes(root):
    """The engine's web processes in the tree below `root`, by pid."""
    return {pid for pid in descendants(root) if open_comm(pid).startswith("WebKitWebProces")}


def window_origin():
    """Where the Tambourin window stands, once it is shown (for 30 s at most)."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tambourin$"],
                               capture_output=True, text=True, timeout=15).stdout.split()
        for window in found:
            out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                 capture_output=True, text=True, timeout=15).stdout
            values = dict(line.split("=", 1) for line in out.split() if "=" in line)
            if int(values.get("WIDTH", 0)) >= 300:
                return int(values["X"]), int(values["Y"])
        time.sleep(0.1)
    sys.exit("bench: the Tambourin window did not appear")


def click(origin, point):
    subprocess.run(["xdotool", "mousemove", str(origin[0] + point[0]), str(origin[1] + point[1]),
                    "click", "1"], check=True, timeout=15)


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def publish(table, markdown):
    """Prints the bench's table, and writes it to `markdown` when one is named."""
    print(table)
    if markdown:
        with open(markdown, "w") as f:
            f.write(table)
