#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that one purpose needs, and only the missing ones.
#   install-deps.sh [run|test|bench|fuzz|deb|all]...   (no purpose: all)
# `run` is building and running the program; the others add theirs to it.
set -euo pipefail

run=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-nanum
  # a native window in a Wayland session
  qt6-wayland
  # reading a recording's length and picture from the file itself
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)
# `make deb`: dpkg-shlibdeps computes the package's dependencies, and CPack finds the
# executables to give it with `file`.
deb=(
  dpkg-dev file
)
# The test suite, including the install test and the package test.
test=(
  libgtest-dev libgmock-dev
  desktop-file-utils appstream lintian
  "${deb[@]}"
  xvfb xauth
  # the Wayland test runs the program under a headless compositor
  weston
  # the stalling file system of the slow-copy test
  fuse3 libfuse3-dev
  # the tests make real MPEG files with it (so does `make demo` when it is there)
  ffmpeg
)
bench=(
  libbenchmark-dev
  strace time pv
  ffmpeg
)
fuzz=(
  clang libclang-rt-14-dev
)

purposes=("$@")
[ ${#purposes[@]} -eq 0 ] && purposes=(all)
packages=("${run[@]}")
for purpose in "${purposes[@]}"; do
  case $purpose in
    run) ;;
    deb) packages+=("${deb[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    all) packages+=("${deb[@]}" "${test[@]}" "${bench[@]}" "${fuzz[@]}") ;;
    *) echo "usage: $0 [run|test|bench|fuzz|deb|all]..." >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
