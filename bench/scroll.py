#!/usr/bin/python3
"""How smoothly and how cheaply tambourin scrolls a timeline, next to other browsers.

Run by `bench/run.sh scroll` under Xvfb and a private D-Bus session bus. The
page is the start-up benchmark's heavy one (150 posts with pictures), served
on 127.0.0.1. A second after its load event it scrolls itself down at a fixed
speed from requestAnimationFrame for five seconds, notes the time of every
frame and posts the times here. For each contender, started in turn and
interleaved with the others:

  fps          frames per second during the scroll, by the page's own clock
  on screen    changes of the X screen per second during the scroll: the
               frames that reached the screen
  long         the number of frames that took over 50 ms, and their summed time
  p95          the 95th-percentile frame time
  cpu          CPU time of the browser's whole process tree during the scroll,
               as a share of one core
  memory       unique memory (USS: private pages) of the whole tree, and its
               Pss, read right after the scroll
  load, window from exec to the page's load event and to its window's mapping

Medians are printed with their ratio to the bare reference (one GTK window
holding one sandboxed WebKitGTK view), and written as a Markdown table.
`--variant NAME:VAR=VALUE,...` adds a contender that is the bare reference
(tambourin when NAME starts with "tambourin") with those environment settings
(how engine switches were compared), and
`--tambourin-env VAR=VALUE,...` starts tambourin with settings of its own.
"""

import argparse
import ctypes
import http.server
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
from bench import MapWatcher, contenders, descendants, environment, stop  # noqa: E402

SCROLL_MS = 5000
SPEED = 1.2  # pixels per millisecond
LONG_MS = 50.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

SCROLLER = """<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var times = [], start = null;
    function step(now) {
      if (start === null) {
        start = now;
        fetch('/scroll-start', {cache: 'no-store'});
      }
      times.push(now);
      window.scrollTo(0, (now - start) * %(speed)s);
      if (now - start < %(duration)d) {
        requestAnimationFrame(step);
      } else {
        fetch('/scroll-end', {method: 'POST', cache: 'no-store', body: JSON.stringify(times)});
      }
    }
    requestAnimationFrame(step);
  }, 1000);
});
</script>""" % {"speed": SPEED, "duration": SCROLL_MS}


def tree_cpu_seconds(root):
    """User and system time of every process now in the tree."""
    total = 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / CLOCK_TICKS


def tree_threads_cpu(root):
    """CPU ticks of every thread now in the tree, by (process name, thread name)."""
    found = {}
    for pid in descendants(root):
        try:
            with open("/proc/%d/comm" % pid) as f:
                process = f.read().strip()
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat.rsplit(")", 1)[1].split()
            key = (process, name.rstrip("0123456789$-"))
            found[key] = found.get(key, 0) + int(fields[11]) + int(fields[12])
    return found


def tree_memory_mib(root):
    """(USS, Pss) of the whole tree, in MiB."""
    uss = pss = 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Private_Clean", "Private_Dirty"):
                        uss += int(rest.split()[0])
                    elif key == "Pss":
                        pss += int(rest.split()[0])
        except OSError:
            continue
    return uss / 1024.0, pss / 1024.0


class DamageWatcher:
    """Notes every moment the X screen's contents change.

    There is no compositing manager: every browser draws straight onto the
    screen, so a change of the root window's contents is a frame that reached
    the screen, whatever the browser's own clock said. Changes less than
    MERGE_MS apart count as one frame.
    """

    MERGE_MS = 4.0

    def __init__(self):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        self.damage = damage = ctypes.CDLL("libXdamage.so.1")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not self.display or not damage.XDamageQueryExtension(
                self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit("bench: no X display with the DAMAGE extension")
        self.notify = base.value  # XDamageNotify is the extension's first event
        # DamageReportNonEmpty: one event each time the damage goes from none
        # to some; it is cleared again at once.
        self.handle = damage.XDamageCreate(self.display, x11.XDefaultRootWindow(self.display), 3)
        x11.XFlush(self.display)
        self.lock = threading.Lock()
        self.times = []
        threading.Thread(target=self.watch, daemon=True).start()

    def watch(self):
        event = (ctypes.c_long * 24)()
        while True:
            self.x11.XNextEvent(self.display, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] != self.notify:
                continue
            now = time.monotonic()
            self.damage.XDamageSubtract(self.display, self.handle, 0, 0)
            self.x11.XFlush(self.display)
            with self.lock:
                self.times.append(now)

    def frames_per_second(self, start, end):
        with self.lock:
            times = [t for t in self.times if start <= t <= end]
            self.times = [t for t in self.times if t > end]
        frames, last = 0, None
        for t in times:
            if last is None or (t - last) * 1000 > self.MERGE_MS:
                frames += 1
            last = t
        return frames / (end - start) if end > start else float("nan")


class Scroll:
    """What one run's page reported, and the tree's CPU time at its ends."""

    def __init__(self):
        self.lock = threading.Lock()
        self.root = None
        self.cpu_start = self.cpu_end = None
        self.threads_start = self.threads_end = None
        self.started = 0.0
        self.ended = 0.0
        self.times = None
        self.done = threading.Event()

    def reset(self, root):
        with self.lock:
            self.root = root
            self.cpu_start = self.cpu_end = None
            self.times = None
            self.done.clear()

    def start(self):
        with self.lock:
            if self.root is not None and self.cpu_start is None:
                self.cpu_start = tree_cpu_seconds(self.root)
                self.threads_start = tree_threads_cpu(self.root)
                self.started = time.monotonic()

    def end(self, times):
        with self.lock:
            if self.root is not None and self.cpu_start is not None and self.times is None:
                self.cpu_end = tree_cpu_seconds(self.root)
                self.threads_end = tree_threads_cpu(self.root)
                self.ended = time.monotonic()
                self.times = times
                self.done.set()


def make_handler(site, scroll):
    base = bench.make_handler(site)

    class Handler(base):
        def do_GET(self):
            if self.path.split("?", 1)[0] == "/scroll-start":
                scroll.start()
                self.send(b"", "text/plain")
            else:
                super().do_GET()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(min(length, 1 << 20))
            if self.path.split("?", 1)[0] == "/scroll-end":
                try:
                    times = [float(t) for t in json.loads(body)]
                except ValueError:
                    times = []
                scroll.end(times)
            self.send(b"", "text/plain")

    return Handler


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, max(0, math.ceil(share * len(ordered)) - 1))]


def frame_figures(times):
    frames = [b - a for a, b in zip(times, times[1:])]
    span = times[-1] - times[0] if len(times) > 1 else float("nan")
    long_frames = [f for f in frames if f > LONG_MS]
    return {
        "fps": len(frames) / span * 1000.0 if frames else 0.0,
        "long": len(long_frames),
        "long_ms": sum(long_frames),
        "p95": percentile(frames, 0.95),
    }


def run_once(command, env, site, scroll, watcher, damage, log):
    site.expect("heavy")
    watcher.reset()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    scroll.reset(process.pid)
    try:
        if not site.loaded.wait(60):
            raise RuntimeError("%s never reported its page's load" % command[0])
        loaded = site.loaded_at - start
        window = watcher.mapped_at - start if watcher.mapped.wait(10) else float("nan")
        if not scroll.done.wait(SCROLL_MS / 1000.0 + 30):
            raise RuntimeError("%s never finished its scroll" % command[0])
        uss, pss = tree_memory_mib(process.pid)
        if process.poll() is not None:
            raise RuntimeError("%s ended during the run" % command[0])
        figures = frame_figures(scroll.times)
        span = scroll.ended - scroll.started
        figures["shown"] = damage.frames_per_second(scroll.started, scroll.ended)
        figures["threads"] = {
            key: (ticks - scroll.threads_start.get(key, 0)) / CLOCK_TICKS / span
            for key, ticks in scroll.threads_end.items()}
        figures.update(cpu=(scroll.cpu_end - scroll.cpu_start) / (scroll.ended - scroll.started),
                       uss=uss, pss=pss, load=loaded * 1000, window=window * 1000)
    finally:
        stop(process)
    return figures


def parse_settings(text):
    settings = {}
    for item in filter(None, text.split(",")):
        key, _, value = item.partition("=")
        settings[key] = value
    return settings


COLUMNS = [("fps", "frames/s", "%.1f"), ("shown", "on screen/s", "%.1f"), ("long", "frames > 50 ms", "%.0f"),
           ("long_ms", "their time", "%.0f ms"), ("p95", "p95 frame", "%.1f ms"),
           ("cpu", "CPU in scroll", "%.2f"), ("uss", "unique memory", "%.0f MiB"),
           ("pss", "Pss", "%.0f MiB"), ("load", "load event", "%.0f ms"),
           ("window", "window mapped", "%.0f ms")]


def report(results, names, runs, note):
    lines = ["| browser | " + " | ".join(title for _, title, _ in COLUMNS) + " |",
             "|---|" + "---|" * len(COLUMNS)]
    medians = {name: {key: statistics.median(r[key] for r in results[name])
                      for key, _, _ in COLUMNS} for name in names}
    base = medians["bare"]
    for name in names:
        cells = []
        for key, _, form in COLUMNS:
            value = medians[name][key]
            ratio = value / base[key] if base[key] else float("nan")
            cells.append((form % value) + (" (%.2f×)" % ratio if not math.isnan(ratio) else ""))
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    lines.append("")
    lines.append("Medians of %d interleaved runs; ratios to the bare reference. "
                 "CPU is the whole process tree's, in cores. %s" % (runs, note))
    return "\n".join(lines) + "\n"


def threads_report(results, names):
    lines = ["| browser | where the CPU went during the scroll (cores, median of runs) |",
             "|---|---|"]
    for name in names:
        keys = set()
        for run in results[name]:
            keys.update(run["threads"])
        shares = {key: statistics.median(run["threads"].get(key, 0.0) for run in results[name])
                  for key in keys}
        top = sorted((v, k) for k, v in shares.items() if v >= 0.01)[::-1][:12]
        lines.append("| %s | %s |" % (name, ", ".join("%s/%s %.2f" % (k[0], k[1], v)
                                                       for v, k in top)))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tambourin", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--markdown", help="write the table here")
    parser.add_argument("--logs", default=tempfile.gettempdir())
    parser.add_argument("--browsers", help="a comma-separated subset of the contenders")
    parser.add_argument("--variant", action="append", default=[],
                        help="NAME:VAR=VALUE,... the bare reference (or tambourin) with those "
                             "settings")
    parser.add_argument("--tambourin-env", default="",
                        help="VAR=VALUE,... settings tambourin is started with")
    parser.add_argument("--threads", action="store_true",
                        help="add where the CPU went, by process and thread name")
    parser.add_argument("--port", type=int, default=bench.PORT,
                        help="the home host's port tambourin was built for")
    args = parser.parse_args()
    bench.URL = "http://127.0.0.1:%d/" % args.port

    site = bench.Site()
    site.pages["heavy"] = site.pages["heavy"].replace(b"</body>", SCROLLER.encode() + b"</body>")
    scroll = Scroll()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             make_handler(site, scroll))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    watcher = MapWatcher()
    damage = DamageWatcher()

    scratch = tempfile.mkdtemp(prefix="tambourin-scroll-")
    try:
        found = contenders(args, os.path.join(scratch, "chromium"))
        extra_env = {"tambourin": parse_settings(args.tambourin_env)}
        for variant in args.variant:
            name, _, settings = variant.partition(":")
            found[name] = found["tambourin" if name.startswith("tambourin") else "bare"]
            extra_env[name] = parse_settings(settings)
        names = list(found)
        if args.browsers:
            names = [n for n in names if n in args.browsers.split(",")]
        if "bare" not in names:
            names.insert(0, "bare")
        envs = {}
        for name in names:
            envs[name] = environment(os.path.join(scratch, name))
            envs[name].update(extra_env.get(name, {}))
        results = {}
        loads = []
        log = open(os.path.join(args.logs, "bench-scroll.log"), "ab")
        # One run each that is not counted, so that every contender finds the
        # files it reads in the page cache and has made its profile.
        for name in names:
            run_once(found[name], envs[name], site, scroll, watcher, damage, log)
        for run in range(args.runs):
            for name in names:
                loads.append(os.getloadavg()[0])
                figures = run_once(found[name], envs[name], site, scroll, watcher, damage, log)
                results.setdefault(name, []).append(figures)
                print("%-14s run %d: %5.1f fps (%5.1f shown), %3d long (%5.0f ms), p95 %5.1f ms, cpu %.2f, "
                      "uss %4.0f MiB, load %5.0f ms, window %4.0f ms"
                      % (name, run + 1, figures["fps"], figures["shown"], figures["long"], figures["long_ms"],
                         figures["p95"], figures["cpu"], figures["uss"], figures["load"],
                         figures["window"]), flush=True)
        log.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        server.shutdown()

    note = "Load average during the runs: %.1f–%.1f (%d cores)." % (
        min(loads), max(loads), os.cpu_count())
    table = report(results, names, args.runs, note)
    if args.threads:
        table += "\n" + threads_report(results, names)
    print()
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table)


if __name__ == "__main__":
    main()
