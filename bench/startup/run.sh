#!/usr/bin/env bash
# Start-up to the page's ready report: the median of 10 runs, printed beside the splash's
# minimum time on screen (1,500 ms). Usage: bench/startup/run.sh [build-dir]
set -euo pipefail
build=${1:-build}
probe="$build/bench/bench-startup-probe"
[ -x "$probe" ] || { echo "build $probe first: cmake --build $build --target bench-startup-probe" >&2; exit 1; }
run_all() {
  home=$(mktemp -d)
  times=()
  for i in $(seq 10); do
    line=$(HOME="$home" ORVEL_SHARED_SIGNIN=0 "$probe" 2>&1 >/dev/null | grep -m1 'bench: ready after' || true)
    [ -n "$line" ] || { echo "run $i: no ready report" >&2; continue; }
    times+=("$(echo "$line" | sed -E 's/.*after ([0-9.]+) ms.*/\1/')")
  done
  rm -rf "$home"
  printf '%s\n' "${times[@]}" | sort -n > /tmp/ov-startup-times.$$
  n=$(wc -l < /tmp/ov-startup-times.$$)
  median=$(awk -v n="$n" 'NR==int((n+1)/2){a=$1} NR==int(n/2)+1{b=$1} END{printf "%.1f", (a+b)/2}' /tmp/ov-startup-times.$$)
  rm -f /tmp/ov-startup-times.$$
  echo "runs: $n"
  echo "start to ready, median: $median ms (goal under 400 ms)"
  echo "splash minimum: 1500 ms; ratio ready/splash minimum: $(awk -v m="$median" 'BEGIN{printf "%.3f", m/1500}')"
}
if [ -z "${DISPLAY:-}" ]; then
  export -f run_all
  export probe
  exec "$(dirname "$0")/../../tests/support/with-display.sh" bash -c run_all
fi
run_all
