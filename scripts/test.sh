#!/usr/bin/env bash
# Sets up the machine, builds the dev preset (sanitizers) and runs every test.
# Extra arguments go to ctest (for example: -L kernel).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

werror=OFF
if [ "${CI:-}" = "true" ]; then
  werror=ON
fi
jobs=$(nproc)

# In CI the sources must keep the project's format (.clang-format), and the
# second compiler must build everything too, warnings as errors.
if [ "${CI:-}" = "true" ]; then
  git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run --Werror
  echo "format: ok"
  cmake --preset clang -DKV_WERROR=ON -DKV_BUILD_TESTS=ON >/dev/null
  cmake --build --preset clang -j "$jobs"
  echo "clang build: ok"
  # Short fuzzing runs of the MSU translator (a long one: see sigdesk/README.md),
  # the machine description parser (from the shipped descriptions), the
  # profile functions and the driver's configuration intake.
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target sigdesk_translator_fuzz description_fuzz profile_fuzz cfg_intake_fuzz
  fuzz() { # <target> <seconds> <max length> [seed files...]
    local corpus
    corpus=$(mktemp -d)
    [ $# -gt 3 ] && cp "${@:4}" "$corpus"
    build/fuzz/bin/"$1" -max_total_time="$2" -max_len="$3" "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
  }
  fuzz sigdesk_translator_fuzz 20 600
  fuzz description_fuzz 10 2000 config/default-machine.ini sim/machine/fuzz/seeds/*.ini
  fuzz profile_fuzz 10 600
  fuzz cfg_intake_fuzz 20 8192
fi

cmake --preset dev -DKV_WERROR=$werror >/dev/null
cmake --build --preset dev -j "$jobs"

# GUI tests need a display; a private virtual one is started when none is set.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}"

ctest --preset dev -j "$jobs" "$@"

