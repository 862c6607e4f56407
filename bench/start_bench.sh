#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the real program's start on a big catalogue: 20,000 recordings in four folders, each
# with a log entry, against `find` printing size and date of the same files, interleaved in one
# run (medians of RUNS rounds; wall-clock time, and CPU time, which a busy machine disturbs
# less), with the minor page faults and the peak memory (maximum resident set) of each start.
# The unchanged start is timed again with a comment line, a key given twice and an empty value
# in "DATA". Also counts the system calls of an unchanged start and the peak memory of a start
# with a data file of 100,000 records.
#
#   bench/start_bench.sh [PATH-TO-Tolmaris ...]     (default: a Release build in build-release)
#
# Several programs are timed in the same rounds, one after the other, each against the same
# `find`: the way to compare two builds on a busy machine.
#
# Environment: RUNS (default 5), FILES (default 20000), MEMRECORDS (default 100000),
# KEEP=1 keeps the temporary folder.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-5}
FILES=${FILES:-20000}
MEMRECORDS=${MEMRECORDS:-100000}
FOLDERS=4

for tool in strace /usr/bin/time iconv; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh bench installs it)" >&2; exit 1; }
done

binaries=()
if [ $# -ge 1 ]; then
    for b in "$@"; do binaries+=("$(realpath "$b")"); done
else
    cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF >/dev/null
    cmake --build "$here/build-release" -j"$(nproc)" --target Tolmaris >/dev/null
    binaries=("$here/build-release/Tolmaris")
fi

work=$(mktemp -d /tmp/tolmaris-bench.XXXXXX)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=Asia/Tokyo
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"

# shellcheck source=bench/bench_home.sh
. "$here/bench/bench_home.sh"

# One --screenshot start; prints wall-clock and CPU (user + system) milliseconds, minor page
# faults and peak resident kilobytes.
start_ms() { # home
    TOLMARIS_HOME=$1 /usr/bin/time -f '%e %U %S %R %M' -o "$work/t.txt" "$binary" --screenshot "$1/shot.png" >/dev/null 2>&1
    awk '{ printf "%d %d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4, $5 }' "$work/t.txt"
}

find_ms() {
    local dirs=()
    for ((f = 0; f < FOLDERS; f++)); do dirs+=("$work/full/d/$(folder_name $f)"); done
    /usr/bin/time -f '%e %U %S' -o "$work/t.txt" find "${dirs[@]}" -type f -printf '%s %TY-%Tm-%Td %TH:%TM\n' >/dev/null
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' "$work/t.txt"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

echo "Setting up $FILES recordings in $work ..."
make_home "$work/empty" 0
make_home "$work/full" 1

# The data file an unchanged start reads: the one a start without data file writes.
binary=${binaries[0]}
cp "$work/full/initial.ini" "$work/full/Tolmaris.ini"
start_ms "$work/full" >/dev/null
cp "$work/full/Tolmaris.ini" "$work/full/written.ini"
records=$(iconv -f CP932 -t UTF-8 "$work/full/written.ini" | grep -ac '^[0-9]*=D:' || true)
[ "$records" -ge "$FILES" ] || { echo "the first start saved $records records, not $FILES" >&2; exit 1; }
# The same data file with a comment line, a key given twice and an empty value in "DATA".
LC_ALL=C awk '{ print } /^\[DATA\]/ { d = 1 } d && /^2=/ { print ";a note\r" } d && /^4=/ { again = $0 }
    d && /^6=/ { print again; print "Empty=\r" }' "$work/full/written.ini" >"$work/full/odd.ini"

# Per program b and measure: T_ wall ms, C_ CPU ms, F_ minor faults, M_ peak KB, one word per round.
declare -A T C F M
record() { # key t c f m
    T[$1]+="$2 " C[$1]+="$3 " F[$1]+="$4 " M[$1]+="$5 "
}
for ((r = 0; r < RUNS; r++)); do
    read -r t c < <(find_ms)
    T[find]+="$t " C[find]+="$c "
    for ((b = 0; b < ${#binaries[@]}; b++)); do
        binary=${binaries[$b]}
        cp "$work/empty/initial.ini" "$work/empty/Tolmaris.ini"
        record "$b.empty" $(start_ms "$work/empty")
        cp "$work/full/initial.ini" "$work/full/Tolmaris.ini"
        record "$b.nodata" $(start_ms "$work/full")
        cp "$work/full/written.ini" "$work/full/Tolmaris.ini"
        record "$b.data" $(start_ms "$work/full")
        cp "$work/full/odd.ini" "$work/full/Tolmaris.ini"
        record "$b.odd" $(start_ms "$work/full")
    done
done

median() { printf '%s\n' $@ | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
per_file() { awk -v a="$1" -v b="$2" -v n="$FILES" 'BEGIN { printf "%.2f", (a - b) / n }'; }
ratio() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { printf "%.2f", (a - b) / f }'; }
mb() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) / 1024 }'; }

# System calls of one unchanged start, less those of a start without recordings.
count_calls() { # home ini
    cp "$2" "$1/Tolmaris.ini"
    TOLMARIS_HOME=$1 strace -c -f -o "$work/strace.txt" "$binary" --screenshot "$1/shot.png" >/dev/null 2>&1
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}
# Peak memory: a data file of MEMRECORDS records against one without any.
peak_kb() { # home ini
    cp "$2" "$1/Tolmaris.ini"
    TOLMARIS_HOME=$1 /usr/bin/time -f %M -o "$work/time.txt" "$binary" --screenshot "$1/shot.png" >/dev/null 2>&1
    tail -1 "$work/time.txt"
}
{
    iconv -f CP932 -t UTF-8 "$work/empty/initial.ini" | tr -d '\r'
    printf '\n[DATA]\n'
    seq -f "%06g" 0 $((MEMRECORDS - 1)) | awk '{
        printf "%d=D:\\Rec,\"Programme title number %s.mpg\",2024/01/01 21:00:00,再生済み,00:30,[12] 中央放送,1048576\n", NR-1, $1 }'
    printf 'Count=%d\n' "$MEMRECORDS"
} | cp932 >"$work/empty/big.ini"

find_m=$(median ${T[find]})
find_c=$(median ${C[find]})
echo
echo "find, size and date of $FILES files: $find_m ms wall, $find_c ms CPU ($RUNS interleaved runs, medians)"
for ((b = 0; b < ${#binaries[@]}; b++)); do
    binary=${binaries[$b]}
    calls_data=$(count_calls "$work/full" "$work/full/written.ini")
    cp "$work/strace.txt" "$work/strace-data.txt"
    calls_empty=$(count_calls "$work/empty" "$work/empty/initial.ini")
    mem_base=$(peak_kb "$work/empty" "$work/empty/initial.ini")
    mem_big=$(peak_kb "$work/empty" "$work/empty/big.ini")
    declare -A m=()
    for k in empty nodata data odd; do
        m[t$k]=$(median ${T[$b.$k]}) m[c$k]=$(median ${C[$b.$k]})
        m[f$k]=$(median ${F[$b.$k]}) m[m$k]=$(median ${M[$b.$k]})
    done

    echo
    echo "## $binary"
    echo
    echo "| measure ($RUNS interleaved runs, median) | wall ms | CPU ms | minor faults | peak RSS MB |"
    echo "|---|---|---|---|---|"
    echo "| start without recordings | ${m[tempty]} | ${m[cempty]} | ${m[fempty]} | $(mb "${m[mempty]}" 0) |"
    echo "| start without data file | ${m[tnodata]} | ${m[cnodata]} | ${m[fnodata]} | $(mb "${m[mnodata]}" 0) |"
    echo "| start with the unchanged data file | ${m[tdata]} | ${m[cdata]} | ${m[fdata]} | $(mb "${m[mdata]}" 0) |"
    echo "| the same with a comment, a key twice and an empty value in DATA | ${m[todd]} | ${m[codd]} | ${m[fodd]} | $(mb "${m[modd]}" 0) |"
    echo
    echo "| target | wall | CPU | limit |"
    echo "|---|---|---|---|"
    echo "| (no data file - no recordings) / find | $(ratio "${m[tnodata]}" "${m[tempty]}" "$find_m") | $(ratio "${m[cnodata]}" "${m[cempty]}" "$find_c") | 1.3 |"
    echo "| (unchanged data file - no recordings) / find | $(ratio "${m[tdata]}" "${m[tempty]}" "$find_m") | $(ratio "${m[cdata]}" "${m[cempty]}" "$find_c") | 1.3 |"
    echo "| (odd lines in DATA - no recordings) / find | $(ratio "${m[todd]}" "${m[tempty]}" "$find_m") | $(ratio "${m[codd]}" "${m[cempty]}" "$find_c") | 1.3 |"
    echo "| peak memory, start without data file over the start without recordings (MB) | $(mb "${m[mnodata]}" "${m[mempty]}") | | 60 |"
    echo "| peak memory, unchanged start over the start without recordings (MB) | $(mb "${m[mdata]}" "${m[mempty]}") | | 60 |"
    echo "| peak memory, odd lines in DATA over the start without recordings (MB) | $(mb "${m[modd]}" "${m[mempty]}") | | 60 |"
    echo "| minor faults per recording, unchanged start over the start without recordings | $(per_file "${m[fdata]}" "${m[fempty]}") | | |"
    echo "| system calls per recording, unchanged start ($calls_data in all, $calls_empty without recordings) | $(per_file "$calls_data" "$calls_empty") | | 2 |"
    echo "| peak memory, $MEMRECORDS-record data file ($(($(stat -c %s "$work/empty/big.ini") / 1024)) KB) over none (MB) | $(mb "$mem_big" "$mem_base") | | 150 |"
    echo
    echo "runs, wall ms: find ${T[find]}| empty ${T[$b.empty]}| no data ${T[$b.nodata]}| data ${T[$b.data]}| odd ${T[$b.odd]}"
    echo "runs, CPU ms: find ${C[find]}| empty ${C[$b.empty]}| no data ${C[$b.nodata]}| data ${C[$b.data]}| odd ${C[$b.odd]}"
    echo "runs, minor faults: empty ${F[$b.empty]}| no data ${F[$b.nodata]}| data ${F[$b.data]}| odd ${F[$b.odd]}"
    echo "runs, peak RSS KB: empty ${M[$b.empty]}| no data ${M[$b.nodata]}| data ${M[$b.data]}| odd ${M[$b.odd]}"
    echo "peak RSS (KB), data file only: without data $mem_base, with $MEMRECORDS records $mem_big"
    echo "busiest system calls of the unchanged start:"
    awk 'NR > 2 && $NF != "total" && $1 !~ /^-/' "$work/strace-data.txt" | sort -k4 -n -r | head -8
done
