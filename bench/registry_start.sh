#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up cost of registry exports: the program's --screenshot start with no export, with one
# big UTF-16LE export (a whole hive, as regedit writes it) and with many small exports.
# Usage: bench/registry_start.sh ./build-rel/Tolmaris [megabytes] [files] [KB per small file]
set -eu
BIN=$(readlink -f "$1")
MB=${2:-50}
FILES=${3:-300}
SMALL=${4:-20}
WORK=$(mktemp -d /tmp/tolmaris-regbench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK" "$MB" "$FILES" "$SMALL" <<'PY'
import os, sys
work, mb, files, small = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
head = "Windows Registry Editor Version 5.00\r\n\r\n"
rec = ('[HKEY_CURRENT_USER\\Software\\Canopus\\MTV1000\\TVRUTIL\\Scheduler]\r\n'
       '"directory"="D:\\\\Video"\r\n\r\n')

def key(i):
    return ('[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor%d\\Product\\Settings\\Key%d]\r\n' % (i % 97, i) +
            '"Name"="Value number %d with some text"\r\n' % i +
            '"Count"=dword:%08x\r\n' % i +
            '"Blob"=hex:' + ",".join("%02x" % ((i + j) & 255) for j in range(24)) + ',\\\r\n  ' +
            ",".join("%02x" % (j & 255) for j in range(24)) + '\r\n' +
            '@="default %d"\r\n\r\n' % i)

def write(dirname, name, size):
    os.makedirs(dirname, exist_ok=True)
    parts = [head, rec]
    total = len(head) + len(rec)
    i = 0
    while total * 2 < size:
        k = key(i)
        parts.append(k)
        total += len(k)
        i += 1
    with open(os.path.join(dirname, name), "wb") as f:
        f.write(b"\xff\xfe" + "".join(parts).encode("utf-16-le"))

os.makedirs(os.path.join(work, "none", "Registry"))
write(os.path.join(work, "one", "Registry"), "capture.reg", 0)
write(os.path.join(work, "big", "Registry"), "hive.reg", mb * 1000 * 1000)
for n in range(files):
    write(os.path.join(work, "many", "Registry"), "part%04d.reg" % n, small * 1000)
PY

echo "export: $(stat -c %s "$WORK/big/Registry/hive.reg") bytes"
for run in 1 2 3 4 5; do
    for setup in none one big many; do
        home="$WORK/$setup"
        rm -f "$home/Tolmaris.ini" "$home/TolmarisBak.ini"
        printf '\r\n[Setting]\r\nSSTab=1\r\n' >"$home/Tolmaris.ini"
        TOLMARIS_HOME="$home" QT_QPA_PLATFORM=offscreen /usr/bin/time -f "$setup %e s %M KB" \
            "$BIN" --screenshot "$WORK/shot.png" 2>&1 >/dev/null | grep -E "^$setup " || true
    done
done
