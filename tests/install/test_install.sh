#!/usr/bin/env bash
# Installs into a temporary prefix, checks the desktop entry and that what it names is there,
# starts the installed program once, then uninstalls and checks that only the user's data
# stayed.   test_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$tmp/pre fix"   # a space, as a home folder may have
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
cp "$build/install_manifest.txt" "$tmp/manifest.txt"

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
cmp -s "$src/README.md" "$prefix/share/doc/tolmaris/README.md" || fail "README.md not installed"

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
cmake -DMANIFEST="$tmp/manifest.txt" -P "$src/cmake/uninstall.cmake" >/dev/null || fail "uninstall"
left=$(cd "$prefix" && find . -type f | sort)
[ "$left" = "./share/Tolmaris/Tolmaris.ini" ] || fail "after uninstall: $left"
echo "install, start and uninstall: ok"
