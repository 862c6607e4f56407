#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# F5 over a share that answers slowly: FILES recordings (default 5,000) on a FUSE file system
# whose every call takes DELAY_US microseconds (default 2,000), against `find` printing size
# and date of the same files through the same mount, in one run. Prints the times of the start
# (to its full list) and of F5, their ratios to find, and the longest time the window's event
# loop went unanswered during the first search and during F5.
#
#   bench/slowshare.sh [BUILD-FOLDER]   (default: a Release build in build-bench)
#
# Needs /dev/fuse and fuse3 (scripts/install-deps.sh test installs it).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
FILES=${FILES:-5000}
DELAY_US=${DELAY_US:-2000}
build=${1:-$here/build-bench}
if [ $# -lt 1 ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF -DTOLMARIS_GUI=ON \
        -DTOLMARIS_BENCH=ON >/dev/null
    cmake --build "$build" -j"$(nproc)" --target slowshare_refresh >/dev/null
fi
[ -e /dev/fuse ] || { echo "no /dev/fuse here" >&2; exit 1; }

work=$(mktemp -d /tmp/tolmaris-slowshare.XXXXXX)
cleanup() {
    fusermount3 -u -z "$work/mnt" 2>/dev/null || true
    [ -n "${fs:-}" ] && wait "$fs" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=Asia/Tokyo XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"

g++ -O2 -o "$work/holdfs" "$here/tests/support/holdfs.cpp" $(pkg-config --cflags --libs fuse3)
mkdir -p "$work/back/Video" "$work/mnt" "$work/home/Registry"
(cd "$work/back/Video" && seq -f "Prog_%05g.mpg" 1 "$FILES" | xargs truncate -s 1M &&
    seq -f "Prog_%05g.mpg" 1 "$FILES" | xargs touch -d "2024-01-01 21:00")
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n"directory"="D:\\\\Video"\r\n' \
    >"$work/home/Registry/capture.reg"
printf '[Drives]\r\nD:=%s\r\n' "$work/mnt" >"$work/home/Tolmaris.ini"

# No caching by the kernel: every look at a file asks the share, as over a network.
"$work/holdfs" "$work/back" "$work/mnt" "$work/hold" --delay-us="$DELAY_US" -o attr_timeout=0,entry_timeout=0,negative_timeout=0 &
fs=$!
for _ in $(seq 100); do grep -q " $work/mnt " /proc/self/mounts && break; sleep 0.1; done

start=$(date +%s%N)
find "$work/mnt/Video" -printf '%s %T@\n' >/dev/null
find_ms=$(( ($(date +%s%N) - start) / 1000000 ))
figures=$("$build/bench/slowshare_refresh" "$work/home")
f5_ms=$(sed -n 's/.*f5_ms \([0-9]*\).*/\1/p' <<<"$figures")
first_ms=$(sed -n 's/.*first_search_ms \([0-9]*\).*/\1/p' <<<"$figures")
echo "find ${find_ms} ms; $figures"
awk -v a="$first_ms" -v b="$find_ms" 'BEGIN { printf "start to its full list / find = %.2f\n", a / b }'
awk -v a="$f5_ms" -v b="$find_ms" 'BEGIN { printf "F5 / find = %.2f\n", a / b }'
