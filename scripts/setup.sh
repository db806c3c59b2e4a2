#!/usr/bin/env bash
# Installs every Debian package the project needs, only those that are missing.
# Runs as root or through sudo. Packages come from the distribution's archive only.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  build-essential g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config git
  # the source format check and the driver's floors check
  clang-format-14 python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # reference queue of the ring benchmark
  libboost-dev
  # simulated DSP signal processing
  libspandsp-dev
  # GUI programs and their headless test display
  libwxgtk3.2-dev xvfb xauth fonts-wqy-zenhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
