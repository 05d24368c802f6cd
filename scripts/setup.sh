#!/usr/bin/env bash
# Installs what building, playing and testing need on Debian 12 or Ubuntu:
# only the packages that are missing, through sudo when not root.
set -euo pipefail

packages=(
  g++ cmake pkg-config make
  libsdl1.2-compat-dev libsdl-mixer1.2-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-apps imagemagick python3
  dpkg-dev file desktop-file-utils g++-arm-linux-gnueabihf qemu-user
  clang libclang-rt-14-dev valgrind time
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
