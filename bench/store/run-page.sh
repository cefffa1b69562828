#!/usr/bin/env bash
# The in-page store install benchmark on a private display.
# Usage: bench/store/run-page.sh [build-dir] [MiB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec "$here/../../tests/support/with-display.sh" node "$here/install_page.mjs" "$@"
fi
exec node "$here/install_page.mjs" "$@"
