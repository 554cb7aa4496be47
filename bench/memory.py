#!/usr/bin/python3
"""What a page that keeps allocating costs tambourin, and what leaving it gives back.

Run by `bench/run.sh memory` under Xvfb and a private D-Bus session bus. The
home page is served here on 127.0.0.1; it allocates memory in steps of 64 MiB
(ArrayBuffers filled with data, long strings, or DOM nodes) and tells the
server after each step how much it holds, up to a cap of its own, so that no
run can take the machine. Two scenarios, each from a fresh start:

  hog    the page allocates up to --cap MiB: the process tree's Pss at its
         peak, whether the web process was ended (and what tambourin said),
         then "Xtra" is clicked and the tree is read 10 s later
  left   the page allocates --held MiB (well under any limit) and keeps it;
         "Xtra" takes the view to the product page, and the tree is read at
         the click and 10 s later: what leaving the page gives back

Every wait is bounded; a whole run takes about a minute and a half.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import environment, stop, tree_pss_mib  # noqa: E402
from driving import (QuietHandler, click, publish, serve, wait_until,  # noqa: E402
                     web_processes, window_origin)

XTRA_BUTTON = (127, 17)  # the "Xtra" button's middle, window coordinates
STEP_MIB = 64

ALLOCATE = {
    # Filled, so that every page is really touched.
    "buffers": "var b = new Uint8Array(STEP); b.fill(n & 255); return b;",
    # Two-byte strings of distinct content, flattened by indexing into them.
    "strings": "var parts = []; for (var i = 0; i < STEP / 2 / 65536; i++) {"
               " var s = String.fromCharCode(256 + (n + i) % 1000).repeat(32768) + n + ':' + i;"
               " s.charCodeAt(s.length - 1); parts.push(s); } return parts;",
    # Nodes with text, in a detached tree: about 1 KiB each.
    "dom": "var root = document.createElement('div'); for (var i = 0; i < STEP / 1024; i++) {"
           " var d = document.createElement('div'); d.textContent = n + ' ' + i + 'x'.repeat(400);"
           " d.setAttribute('data-i', i); root.appendChild(d); } return root;",
}

PAGE = """<!doctype html><html><head><meta charset=utf-8><title>Palavera</title></head>
<body><p id=held>0</p><script>
var STEP = %d * 1024 * 1024, CAP = %d, hold = [], n = 0;
function allocate(n) { %s }
function step() {
  if ((n + 1) * %d > CAP) { fetch('/held?done=1&mib=' + n * %d, {cache: 'no-store'}); return; }
  hold.push(allocate(n)); n++;
  document.getElementById('held').textContent = n * %d;
  fetch('/held?mib=' + n * %d, {cache: 'no-store'}).then(function () { setTimeout(step, 0); });
}
step();
</script></body></html>"""

PRODUCT = b"<!doctype html><html><body><h1>Tambourin</h1></body></html>"


class Site:
    def __init__(self):
        self.lock = threading.Lock()
        self.page = b""
        self.held = 0
        self.done = threading.Event()
        self.product = threading.Event()
        self.homes = 0

    def serve(self, mode, cap):
        with self.lock:
            self.page = (PAGE % (STEP_MIB, cap, ALLOCATE[mode], STEP_MIB, STEP_MIB, STEP_MIB,
                                 STEP_MIB)).encode()
            self.held = 0
            self.homes = 0
            self.done.clear()
            self.product.clear()


def make_handler(site):
    class Handler(QuietHandler):
        def do_GET(self):
            body, status = b"", 200
            if self.path == "/":
                with site.lock:
                    body = site.page
                    site.homes += 1
            elif self.path.startswith("/held"):
                query = dict(p.split("=", 1) for p in self.path.split("?", 1)[1].split("&"))
                with site.lock:
                    site.held = max(site.held, int(query["mib"]))
                if "done" in query:
                    site.done.set()
            elif self.path.startswith("/software/"):
                body = PRODUCT
                site.product.set()
            else:
                status = 404
            self.answer(status, body)

    return Handler


def run_scenario(args, site, name, cap, lines, log_lines):
    site.serve(args.mode, cap)
    scratch = tempfile.mkdtemp(prefix="tambourin-bench-memory-")
    env = environment(scratch)
    log_path = os.path.join(scratch, "tambourin.log")
    log = open(log_path, "wb")
    process = subprocess.Popen([args.tambourin], env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        origin = window_origin()
        if not wait_until(lambda: site.held > 0, 30):
            sys.exit("bench: the page never started allocating")
        first = web_processes(process.pid)
        peak, started = 0.0, time.monotonic()
        # Until the page reaches its cap, its web process is replaced, or a
        # minute has passed.
        while time.monotonic() - started < 60:
            peak = max(peak, tree_pss_mib(process.pid))
            if site.done.is_set() or first - web_processes(process.pid):
                break
            time.sleep(0.1)
        ended = bool(first - web_processes(process.pid))
        held = site.held
        time.sleep(2)
        peak = max(peak, tree_pss_mib(process.pid))
        before_click = tree_pss_mib(process.pid)
        click(origin, XTRA_BUTTON)
        if not site.product.wait(20):
            sys.exit("bench: the product page was never asked for")
        time.sleep(10)
        later = tree_pss_mib(process.pid)
        if process.poll() is not None:
            sys.exit("bench: tambourin ended during the run")
        lines.append("| %s | %s %d MiB | %.0f MiB | %s | %.0f MiB | %.0f MiB | %d |"
                     % (name, args.mode, held, peak, "yes" if ended else "no", before_click,
                        later, site.homes))
    finally:
        stop(process)
        log.close()
        with open(log_path, "rb") as f:
            log_lines.extend(line for line in f.read().decode("utf-8", "replace").splitlines()
                             if line.startswith("tambourin:"))
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tambourin", required=True)
    parser.add_argument("--port", type=int, default=47311,
                        help="the home host's port tambourin was built for")
    parser.add_argument("--mode", choices=sorted(ALLOCATE), default="buffers")
    parser.add_argument("--cap", type=int, default=2800,
                        help="MiB the hog page allocates at most")
    parser.add_argument("--held", type=int, default=1024,
                        help="MiB the page that is left holds")
    parser.add_argument("--scenarios", default="hog,left")
    parser.add_argument("--markdown", help="write the results here")
    args = parser.parse_args()

    site = Site()
    servers = []
    for port in (args.port, args.port + 1):
        servers.append(serve(port, make_handler(site)))
    lines, log_lines = [], []
    try:
        for name in args.scenarios.split(","):
            run_scenario(args, site, name, args.cap if name == "hog" else args.held, lines,
                         log_lines)
    finally:
        for server in servers:
            server.shutdown()

    table = "\n".join(
        ["| scenario | page holds | peak Pss | web process ended | Pss at the Xtra click "
         "| Pss 10 s after | home page loads |", "|---|---|---|---|---|---|---|"] + lines +
        ["", "stderr: " + ("; ".join(log_lines) or "nothing"), ""])
    publish(table, args.markdown)


if __name__ == "__main__":
    main()
