#!/usr/bin/env bash
# Sets up the machine, builds the release preset and runs the main job: the
# simulated machine of the default description.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

exec build/release/bin/kvmachine "$@" config/default-machine.ini
