#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a window manager, so windows get
# focus and maximise as on a desktop. Usage: with-display.sh COMMAND [ARGS...]
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with-display: Xvfb is not installed" >&2
  exit 1
fi
# Xvfb picks a free display itself and reports its number, so runs side by side never
# share one.
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' <"$numfile")"
rm -f "$numfile"
if [ "$display" = ":" ]; then
  echo "with-display: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY="$display"
wm=""
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.3
fi
"$@"
status=$?
[ -n "$wm" ] && kill "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $status
