#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, and only the missing ones.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-nanum
  xvfb xauth
  strace time
  pv
  desktop-file-utils
)
# Reading a recording's length and picture from the file itself.
media_packages=(libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# The tests and `make demo` make real MPEG files with this command.
media_test_packages=(ffmpeg)
packages+=("${media_packages[@]}" "${media_test_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
