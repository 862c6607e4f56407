#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The slow copier's pace against `pv -L` at its four speeds, on the disk of FOLDER.
# Usage: bench/slowcopy-pace.sh [FOLDER] [SECONDS AT 20 MB/S] [SECONDS AT THE OTHER SPEEDS]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-bench/slowcopy-pace}
long=${2:-60}
short=${3:-15}
command -v pv >/dev/null || ./scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF -DTOLMARIS_GUI=OFF -DTOLMARIS_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target slowcopy_pace >/dev/null
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
./build-bench/bench/slowcopy_pace run "$folder" "$long" "$short"
