#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# As a new user would: clones the source tree, runs nothing but `make install` into a temporary
# prefix, checks the desktop entry and that what it names is there, starts the installed program
# once, then runs `make uninstall` and checks that only the user's data stayed.
#   test_install.sh SOURCE_DIR
# The clone holds what is committed: changes not yet committed are not in it.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $src is not a git checkout, so there is nothing to clone"
  exit 77
fi
[ -z "$(git -C "$src" status --porcelain --untracked-files=no)" ] ||
  echo "note: uncommitted changes in $src are not part of the clone"
git clone --quiet --no-hardlinks "$src" "$tmp/src" || fail "git clone"

# The tests' own environment is not a new user's, and an outer make's jobs are not ours.
unset ASAN_OPTIONS UBSAN_OPTIONS MAKEFLAGS MFLAGS MAKELEVEL
# A compiler cache only saves time across runs; it cannot stand in for a target not built.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$tmp"
fi
prefix="$tmp/pre fix"   # a space, as a home folder may have
start=$SECONDS
make -C "$tmp/src" install PREFIX="$prefix" BUILD="$tmp/build" JOBS="$(nproc)" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "make install in a fresh clone"; }
echo "make install: $((SECONDS - start)) s"

entry="$prefix/share/applications/Tolmaris.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing (scripts/install-deps.sh test installs it)"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Name)" = "Tolmaris" ] || fail "Name"
[ -n "$(value Comment)" ] || fail "English comment"
[ -n "$(value 'Comment\[ja\]')" ] || fail "Japanese comment"
[ "$(value Categories)" = "AudioVideo;Video;Qt;" ] || fail "Categories"
exec_line=$(value Exec)
[ "$exec_line" = "\"$prefix/bin/Tolmaris\"" ] || fail "Exec is '$exec_line'"
binary="$prefix/bin/Tolmaris"
[ "$(value TryExec)" = "$binary" ] || fail "TryExec"
[ -x "$binary" ] || fail "no executable at $binary"
icon=$(value Icon)
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "icon $size missing"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon missing"
# The About window opens it.
cmp -s "$tmp/src/README.md" "$prefix/share/doc/tolmaris/README.md" || fail "README.md not installed"

# The installed program starts, with its data folder where TOLMARIS_HOME says.
home="$tmp/home"
mkdir "$home"
TOLMARIS_HOME="$home" QT_QPA_PLATFORM=offscreen "$binary" --screenshot "$tmp/shot.png" || fail "the installed program failed"
[ -s "$tmp/shot.png" ] || fail "no screenshot"
[ -f "$home/Tolmaris.ini" ] || fail "no data file in TOLMARIS_HOME"
[ ! -e "$prefix/bin/Tolmaris.ini" ] || fail "data file beside the installed executable"

# Uninstall removes what was installed and leaves the user's data under the prefix alone.
mkdir -p "$prefix/share/Tolmaris"
echo kept >"$prefix/share/Tolmaris/Tolmaris.ini"
make -C "$tmp/src" uninstall PREFIX="$prefix" BUILD="$tmp/build" >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log"; fail "make uninstall"; }
left=$(cd "$prefix" && find . -type f | sort)
[ "$left" = "./share/Tolmaris/Tolmaris.ini" ] || fail "after uninstall: $left"
echo "make install from a fresh clone, start and make uninstall: ok"
