#!/usr/bin/env bash
# Start-up to the page's ready report: the median of 10 runs, printed beside its goal
# (400 ms), the splash's minimum time on screen (1,500 ms) and what the webview engine
# alone takes for the same two windows with pages of one line (the engine floor), with
# where the time went: the shell's own steps, the engine's start of the page, and the
# page's own steps.
# The runs share a private session bus, as on a desktop: without one, every start would
# launch a bus of its own for the accessibility bridge and the engine. One run of each
# program is made first and not counted, so the accessibility bus is up, as it is on a
# desktop.
# Usage: bench/startup/run.sh [build-dir]
set -euo pipefail
build=${1:-build}
probe="$build/bench/bench-startup-probe"
floor="$build/bench/bench-startup-engine-floor"
for p in "$probe" "$floor"; do
  [ -x "$p" ] || { echo "build $p first: cmake --build $build --target $(basename "$p")" >&2; exit 1; }
done
run_all() {
  home=$(mktemp -d)
  out=$(mktemp)
  HOME="$home" ORVEL_SHARED_SIGNIN=0 "$probe" >/dev/null 2>&1 || true
  HOME="$home" "$floor" >/dev/null 2>&1 || true
  load_start=$(cut -d' ' -f1 /proc/loadavg)
  for i in $(seq 10); do
    rm -rf "$home" && mkdir -p "$home"
    HOME="$home" ORVEL_SHARED_SIGNIN=0 "$probe" 2>&1 >/dev/null | grep '^bench:' >>"$out" || true
    rm -rf "$home" && mkdir -p "$home"
    HOME="$home" "$floor" 2>&1 >/dev/null | grep '^bench:' >>"$out" || true
  done
  load_end=$(cut -d' ' -f1 /proc/loadavg)
  rm -rf "$home"
  python3 - "$out" "$load_start" "$load_end" <<'EOF'
import json, re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
runs, floors, cur = [], [], {}
for line in lines:
    if m := re.match(r'bench: ready after ([0-9.]+) ms', line):
        cur = {'ready': float(m[1])}
        runs.append(cur)
    elif m := re.match(r'bench: main after ([0-9.]+) ms, setup done after ([0-9.]+) ms', line):
        cur['main'], cur['setup'] = float(m[1]), float(m[2])
    elif line.startswith('bench: page '):
        page = json.loads(line[len('bench: page '):])
        marks = dict(page['marks'])
        origin = page['origin_after_start_ms']
        cur['origin'] = origin
        cur['page_start'] = origin + marks.get('ov:start', float('nan'))
        cur['page_tab'] = origin + marks.get('ov:tab', float('nan'))
    elif m := re.match(r'bench: floor main after ([0-9.]+) ms, setup done after ([0-9.]+) ms, page origin after ([0-9.]+) ms', line):
        floors.append({'main': float(m[1]), 'setup': float(m[2]), 'origin': float(m[3])})
    elif m := re.match(r'bench: floor ready after ([0-9.]+) ms', line):
        if floors:
            floors[-1]['ready'] = float(m[1])
runs = [r for r in runs if 'page_tab' in r]
floors = [f for f in floors if 'ready' in f]
if not runs:
    sys.exit('no run reported ready')
med = lambda rows, key: statistics.median(r[key] for r in rows)
print(f'runs: {len(runs)} (engine floor: {len(floors)}); machine load average (1 min) {sys.argv[2]} at start, {sys.argv[3]} at end')
steps = [
    ('process start to main: loading the libraries (the engine\'s and ours)', 0, med(runs, 'main')),
    ('main to setup done: the shell\'s setup, the engine\'s first webviews', med(runs, 'main'), med(runs, 'setup')),
    ('setup done to the page\'s start of navigation: the engine starting the page\'s process', med(runs, 'setup'), med(runs, 'origin')),
    ('the page\'s document and scripts (the widget\'s among them)', med(runs, 'origin'), med(runs, 'page_start')),
    ('the page\'s own start: listeners, shells, the first tab', med(runs, 'page_start'), med(runs, 'page_tab')),
    ('the first tab to the ready report reaching the shell', med(runs, 'page_tab'), med(runs, 'ready')),
]
print('                    ours   engine floor')
floor_steps = [0, 0, 0, 0, 0, 0]
if floors:
    fm, fs, fo, fr = (med(floors, k) for k in ('main', 'setup', 'origin', 'ready'))
    floor_steps = [fm, fs - fm, fo - fs, fr - fo, None, None]
for (name, a, b), f in zip(steps, floor_steps):
    fl = '' if not floors else ('      -' if f is None else f'{f:7.1f}')
    print(f'  {b - a:6.1f} ms  {fl} ms  {name}')
ready = med(runs, 'ready')
print(f'start to ready, median: {ready:.1f} ms (goal under 400 ms: {"met" if ready < 400 else "NOT met"})')
if floors:
    floor = med(floors, 'ready')
    print(f'engine floor (same windows, pages of one line), median: {floor:.1f} ms; ours beyond it: {ready - floor:.1f} ms')
print(f'splash minimum: 1500 ms; ratio ready/splash minimum: {ready / 1500:.3f}')
EOF
  rm -f "$out"
}
export -f run_all
export probe floor
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../../tests/support/with-display.sh" dbus-run-session -- bash -c run_all
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- bash -c run_all
fi
run_all
