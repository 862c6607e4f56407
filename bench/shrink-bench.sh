#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A shrink's size, quality, speed and manners on the disk of FOLDER.
# Usage: bench/shrink-bench.sh [FOLDER] [SECONDS OF VIDEO]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-bench/shrink}
seconds=${2:-60}
command -v pv >/dev/null && command -v ffmpeg >/dev/null || ./scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF -DTOLMARIS_GUI=OFF -DTOLMARIS_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target shrink_bench >/dev/null
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
./build-bench/bench/shrink_bench "$folder" "$seconds"
