#!/usr/bin/env bash
# The in-page terminal benchmarks on a private display.
# Usage: bench/terminal/run-page.sh [build-dir] [listing-MiB] [keys] [flood-seconds] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$here/../../tests/support/with-display.sh" node "$here/page_bench.mjs" "$@"
fi
exec node "$here/page_bench.mjs" "$@"
