#!/usr/bin/env bash
# Start-up to the page's ready report: the median of 10 runs, printed beside its goal
# (400 ms) and the splash's minimum time on screen (1,500 ms), with where the time went:
# the shell's own steps, the engine's start of the page, and the page's own steps.
# Usage: bench/startup/run.sh [build-dir]
set -euo pipefail
build=${1:-build}
probe="$build/bench/bench-startup-probe"
[ -x "$probe" ] || { echo "build $probe first: cmake --build $build --target bench-startup-probe" >&2; exit 1; }
run_all() {
  home=$(mktemp -d)
  out=$(mktemp)
  load_start=$(cut -d' ' -f1 /proc/loadavg)
  for i in $(seq 10); do
    rm -rf "$home" && mkdir -p "$home"
    HOME="$home" ORVEL_SHARED_SIGNIN=0 "$probe" 2>&1 >/dev/null | grep '^bench:' >>"$out" || true
  done
  load_end=$(cut -d' ' -f1 /proc/loadavg)
  rm -rf "$home"
  python3 - "$out" "$load_start" "$load_end" <<'EOF'
import json, re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
runs, cur = [], {}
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
runs = [r for r in runs if 'page_tab' in r]
if not runs:
    sys.exit('no run reported ready')
med = lambda key: statistics.median(r[key] for r in runs)
steps = [
    ('process start to main: loading the libraries (the engine\'s and ours)', 0, med('main')),
    ('main to setup done: the shell\'s setup, the engine\'s first webviews', med('main'), med('setup')),
    ('setup done to the page\'s start of navigation: the engine starting the page\'s process', med('setup'), med('origin')),
    ('the page\'s document and scripts (the widget\'s among them)', med('origin'), med('page_start')),
    ('the page\'s own start: listeners, shells, the first tab', med('page_start'), med('page_tab')),
    ('the first tab to the ready report reaching the shell', med('page_tab'), med('ready')),
]
print(f'runs: {len(runs)}; machine load average (1 min) {sys.argv[2]} at start, {sys.argv[3]} at end')
for name, a, b in steps:
    print(f'  {b - a:6.1f} ms  {name}')
ready = med('ready')
print(f'start to ready, median: {ready:.1f} ms (goal under 400 ms: {"met" if ready < 400 else "NOT met"})')
print(f'splash minimum: 1500 ms; ratio ready/splash minimum: {ready / 1500:.3f}')
EOF
  rm -f "$out"
}
if [ -z "${DISPLAY:-}" ]; then
  export -f run_all
  export probe
  exec "$(dirname "$0")/../../tests/support/with-display.sh" bash -c run_all
fi
run_all
