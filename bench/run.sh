#!/usr/bin/env bash
# Builds tambourin for a home host on 127.0.0.1 and the bare reference browser,
# installs Debian's surf and chromium when they are missing, and compares the
# four under Xvfb. The table goes to stdout and to bench/RESULTS.md.
#   bench/run.sh [--runs N]
# With `new-windows` it measures instead what pages that ask for new windows
# cost tambourin (bench/new_windows.py); the table goes to bench/NEW-WINDOWS.md.
#   bench/run.sh new-windows
# With `memory` it measures what a page that keeps allocating costs, and what
# leaving it gives back (bench/memory.py); the table goes to bench/MEMORY.md.
#   bench/run.sh memory
# With `scroll` it measures how smoothly and at what cost each scrolls a timeline
# (bench/scroll.py); the table goes to bench/SCROLL.md.
#   bench/run.sh scroll [--runs N] [--variant NAME:VAR=VALUE,...]
# TAMBOURIN_BENCH_PORT moves the home host off 47311 (for a second build tree).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
port="${TAMBOURIN_BENCH_PORT:-47311}"
mode="start-up"
if [ "${1:-}" = "new-windows" ] || [ "${1:-}" = "memory" ] || [ "${1:-}" = "scroll" ]; then
  mode="$1"
  shift
fi

missing=()
packages=(cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth dbus python3)
case "$mode" in
  start-up|scroll) packages+=(surf chromium) ;;
  *) packages+=(xdotool) ;;
esac
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The product host is another site than the home host, as the real ones are:
# the engine gives a page of another site a web process of its own.
cmake -S "$here" -B "$build" -DTAMBOURIN_BUILD_TESTS=OFF -DTAMBOURIN_BUILD_BENCH=ON \
      -DTAMBOURIN_HOME_HOST=127.0.0.1:$port -DTAMBOURIN_PRODUCT_HOST=localhost:$((port + 1)) \
      >/dev/null
cmake --build "$build" -j"$(nproc)" --target tambourin bare_webview >/dev/null

if [ "$mode" = "new-windows" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24 -noreset" dbus-run-session -- \
    python3 "$here/bench/new_windows.py" --tambourin "$build/bin/tambourin" --port "$port" \
      --markdown "$here/bench/NEW-WINDOWS.md" "$@"
fi

if [ "$mode" = "memory" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24 -noreset" dbus-run-session -- \
    python3 "$here/bench/memory.py" --tambourin "$build/bin/tambourin" --port "$port" \
      --markdown "$here/bench/MEMORY.md" "$@"
fi

if [ "$mode" = "scroll" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24 -noreset" dbus-run-session -- \
    python3 "$here/bench/scroll.py" --tambourin "$build/bin/tambourin" \
      --bare "$build/bin/bare_webview" --markdown "$here/bench/SCROLL.md" \
      --port "$port" --logs "$build" "$@"
fi

exec xvfb-run -a -s "-screen 0 1440x900x24 -noreset" dbus-run-session -- \
  python3 "$here/bench/bench.py" --tambourin "$build/bin/tambourin" \
    --bare "$build/bin/bare_webview" --markdown "$here/bench/RESULTS.md" \
    --port "$port" --logs "$build" "$@"
