#!/usr/bin/env bash
# Builds and runs every test: unit tests, page-script tests, the end-to-end tests of the
# real application on a private display, and the unit tests and the hostile-input table of
# the real application again under AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
failed=()

step() {
  echo
  echo "== $*"
}

step "format"
if command -v clang-format >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror || failed+=("format (make format)")
else
  failed+=("format: clang-format is missing")
fi

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_WERROR=$werror >/dev/null &&
  cmake --build build -j "$jobs" || { echo "build failed"; exit 1; }

step "unit and end-to-end tests"
ctest --test-dir build --output-on-failure -j 4 --timeout 900 || failed+=("ctest")

step "page-script tests"
if ls tests/js/*.test.js >/dev/null 2>&1; then
  node --test tests/js/ || failed+=("node --test")
fi

step "unit tests, and the application under hostile input, under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOV_SANITIZE=ON -DOV_WERROR=$werror >/dev/null &&
  cmake --build build-asan -j "$jobs" || failed+=("sanitizer build")
if [ -d build-asan ]; then
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j 4 -LE display --timeout 900 || failed+=("sanitizer ctest")
  # The end-to-end tests labelled "sanitizer" run the real application on a display.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j 4 -L sanitizer --timeout 900 || failed+=("sanitizer end-to-end")
fi

# Every other panel build: it builds, starts, and its families' own tests pass there
# (the tests labelled "panel").
for panel in file-manager system-monitor remote-desktop; do
  step "the $panel panel build"
  dir=build-$panel
  if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_WERROR=$werror -DORVEL_PANEL=$panel >/dev/null &&
    cmake --build "$dir" -j "$jobs"; then
    ctest --test-dir "$dir" --output-on-failure -j 4 -L panel --timeout 900 || failed+=("$panel ctest")
  else
    failed+=("$panel build")
  fi
done

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
