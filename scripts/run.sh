#!/usr/bin/env bash
# Sets up the machine, builds the release preset and runs the main job: the
# machine host serving the simulated machine of the default description in
# the background, then the programs on top of it: the device listing, the
# configuration program (lists the boards and writes kvcfg.ini and prompt.ini
# through the driver), the board library enabling the boards from the written
# kvcfg.ini and showing their tick counters grow, and, when a display is
# available, Sigdesk and Cardbench (which enables the boards from the same
# kvcfg.ini).
# Stop the host with: build/release/bin/kvmachine --stop
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=build/release/bin
description="${1:-config/default-machine.ini}"
echo "== the machine"
"$bin/kvmachine" --print "$description"
# A host left running by an earlier run is stopped first.
"$bin/kvmachine" --stop >/dev/null 2>&1 || true
"$bin/kvmachine" --detach "$description"

echo
echo "== board devices, through their board-information controls"
"$bin/kvmachine" --devices
echo
echo "== configuration program"
"$bin/kvconfig" --write --mode 2 --spy 0 --gain 0
# The host-port board (Board1) has its span 0 cabled to its span 2: spans 0
# and 1 become the ISDN user side, 2 and 3 stay the network side, so that a
# call placed on channel 120 (span 0) arrives on channel 180 (span 2).
sed -i '/^\[Board1\]/,/^\[/ s/^PcmSSx\[\([01]\)\]=2/PcmSSx[\1]=0/' "$bin/kvcfg.ini"
echo
echo "kvcfg.ini and prompt.ini are in $bin."
echo
echo "== board library: the boards enabled from kvcfg.ini, ticking"
(cd "$bin" && ./kvboards --rounds 3) || echo "The board library did not enable the boards (see above)."
if [ -n "${DISPLAY:-}" ] && [ -x "$bin/sigdesk" ]; then
  (cd "$bin" && nohup ./sigdesk >/dev/null 2>&1 &)
  echo "Sigdesk started."
fi
if [ -n "${DISPLAY:-}" ] && [ -x "$bin/cardbench" ]; then
  (cd "$bin" && nohup ./cardbench >/dev/null 2>&1 &)
  echo "Cardbench started."
fi
echo "The machine host runs in the background; stop it with: $bin/kvmachine --stop"
