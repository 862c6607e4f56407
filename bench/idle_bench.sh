#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the program costs while nothing changes: started on FILES recordings (default 20,000)
# with the timer's refresh at its default five seconds and LOADRATE (default 1), it is left alone for WARMUP seconds,
# then its threads' wake-ups (the times each blocked, its voluntary context switches: being
# preempted by a busy machine is none) and CPU time are counted
# over SECONDS seconds, in all and per thread.
#
#   bench/idle_bench.sh [PATH-TO-Tolmaris]     (default: a Release build in build-release)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
FILES=${FILES:-20000}
FOLDERS=4
WARMUP=${WARMUP:-20}
SECONDS_=${SECONDS:-30}
LOADRATE=${LOADRATE:-1} # the program's own default

if [ $# -ge 1 ]; then
    binary=$(realpath "$1")
else
    cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF >/dev/null
    cmake --build "$here/build-release" -j"$(nproc)" --target Tolmaris >/dev/null
    binary=$here/build-release/Tolmaris
fi

work=$(mktemp -d /tmp/tolmaris-idle.XXXXXX)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    [ "${KEEP:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=Asia/Tokyo
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"

# shellcheck source=bench/bench_home.sh
. "$here/bench/bench_home.sh"

echo "Setting up $FILES recordings in $work ..."
make_home "$work/full" 1
# The media worker would read every file once; what is measured is the idle state after it.
iconv -f CP932 -t UTF-8 "$work/full/initial.ini" | tr -d '\r' |
    sed -e 's/^\[Setting\]$/[Setting]\nLearnFromFiles=0/' -e "s/^LoadRate=.*/LoadRate=$LOADRATE/" | cp932 >"$work/full/Tolmaris.ini"

TOLMARIS_HOME=$work/full "$binary" >/dev/null 2>&1 &
pid=$!
sleep "$WARMUP"
kill -0 "$pid" || { echo "the program ended" >&2; exit 1; }

# tid name switches cpu-ticks, one line per thread
sample() {
    for t in /proc/"$pid"/task/*; do
        local tid=${t##*/} name sw ticks
        name=$(tr ' ' _ <"$t/comm")
        sw=$(awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }' "$t/status")
        ticks=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$t/stat")
        echo "$tid $name $sw $ticks"
    done
}
# CPU of the whole process, threads that ended meanwhile included.
process_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' /proc/"$pid"/stat; }
sample >"$work/a.txt"
p0=$(process_ticks)
sleep "$SECONDS_"
p1=$(process_ticks)
sample >"$work/b.txt"
hz=$(getconf CLK_TCK)

echo
echo "Idle over $SECONDS_ s after $WARMUP s, $FILES recordings, LoadRate $LOADRATE, timer refresh every 5 s:"
echo
echo "| thread | wake-ups/s | CPU % of a core |"
echo "|---|---|---|"
join <(sort "$work/a.txt") <(sort "$work/b.txt") | awk -v s="$SECONDS_" -v hz="$hz" '
    { w = ($6 - $3) / s; c = ($7 - $4) * 100 / hz / s; W += w; C += c
      if (w > 0 || c > 0) printf "| %s | %.2f | %.2f |\n", $2, w, c }
    END { printf "| all | %.2f | %.2f |\n", W, C }'
born=$(join -v2 <(cut -d' ' -f1 "$work/a.txt" | sort) <(cut -d' ' -f1 "$work/b.txt" | sort) | wc -l)
awk -v a="$p0" -v b="$p1" -v s="$SECONDS_" -v hz="$hz" -v born="$born" 'BEGIN {
    printf "\nthe whole process, ended threads included: %.2f %% of a core; threads that appeared meanwhile: %d\n", (b - a) * 100 / hz / s, born }'
echo "limit: 2 wake-ups/s, 0.5 % of a core"
