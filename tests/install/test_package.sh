#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with `make deb` in a build folder of its own, checks its fields,
# contents and lintian's verdict, installs it with apt-get (as root, where apt is there and no tolmaris
# package is installed already; else unpacks it with dpkg -x), starts the installed program
# once, removes the package and checks that nothing of it and all of the user's data stayed.
#   test_package.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
installed_by_test=
cleanup() {
  [ -z "$installed_by_test" ] || apt-get purge -y -qq tolmaris >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps file lintian appstreamcli desktop-file-validate; do
  command -v $tool >/dev/null || fail "$tool missing (scripts/install-deps.sh test installs it)"
done

# The tests' own environment is not the package's, and an outer make's jobs are not ours.
unset ASAN_OPTIONS UBSAN_OPTIONS MAKEFLAGS MFLAGS MAKELEVEL
start=$SECONDS
rm -f "$build"/tolmaris_*.deb
make -C "$src" deb DEBBUILD="$(realpath -m "$build")" JOBS="$(nproc)" >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log"; fail "make deb"; }
echo "make deb: $((SECONDS - start)) s"
version=$(sed -n 's/^project(Tolmaris VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb="$build/tolmaris_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tolmaris ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture"
[ "$(field Section)" = video ] || fail "Section"
depends=$(field Depends)
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
done
# Built without sanitizers and with nothing of the build machine's but Debian's libraries.
[[ $depends != *asan* && $depends != *ubsan* ]] || fail "Depends names a sanitizer: $depends"
[ "$(field Recommends)" = "fonts-ipafont-gothic, fonts-nanum, qt6-wayland" ] || fail "Recommends $(field Recommends)"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$tmp/contents"
for f in /usr/bin/Tolmaris /usr/share/applications/Tolmaris.desktop \
  /usr/share/metainfo/org.tolmaris.Tolmaris.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/tolmaris.png /usr/share/icons/hicolor/scalable/apps/tolmaris.svg \
  /usr/share/man/man1/Tolmaris.1.gz /usr/share/doc/tolmaris/README.md \
  /usr/share/doc/tolmaris/copyright /usr/share/doc/tolmaris/changelog.gz; do
  grep -qx "$f" "$tmp/contents" || fail "the package lacks $f"
done
# Nothing of the staging folder may show in what was written at install time.
mkdir "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
! grep -rl "_CPack_Packages\|$build" "$tmp/x/usr/share" || fail "a staging path in the package"
file "$tmp/x/usr/bin/Tolmaris" | grep -q ', stripped' || fail "the executable is not stripped"

entry="$tmp/x/usr/share/applications/Tolmaris.desktop"
report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=/usr/bin/Tolmaris' "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx 'TryExec=/usr/bin/Tolmaris' "$entry" || fail "TryExec: $(grep ^TryExec= "$entry")"
metainfo="$tmp/x/usr/share/metainfo/org.tolmaris.Tolmaris.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 || { cat "$tmp/appstream.log"; fail "appstream"; }
grep -q '<launchable type="desktop-id">Tolmaris.desktop</launchable>' "$metainfo" || fail "launchable"

lintian_rc=0
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || lintian_rc=$?
cat "$tmp/lintian.log"
! grep -q '^E: ' "$tmp/lintian.log" || fail "lintian reports errors"
[ $lintian_rc -eq 0 ] || fail "lintian failed ($lintian_rc)"

# The installed program starts, with its data folder where TOLMARIS_HOME says; the user's
# data folder stays when the package goes.
home="$tmp/home"
mkdir "$home"
screenshot() {
  TOLMARIS_HOME="$home" QT_QPA_PLATFORM=offscreen "$1" --screenshot "$tmp/shot.png" || fail "the installed program failed"
  [ -s "$tmp/shot.png" ] || fail "no screenshot"
  [ -f "$home/Tolmaris.ini" ] || fail "no data file in TOLMARIS_HOME"
}
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null &&
  ! dpkg-query -W -f='${Status}' tolmaris 2>/dev/null | grep -q "ok installed"; then
  export DEBIAN_FRONTEND=noninteractive
  installed_by_test=1
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$(realpath "$deb")" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get install"; }
  dpkg-query -L tolmaris | sort >"$tmp/installed"
  grep -qx /usr/bin/Tolmaris "$tmp/installed" || fail "dpkg does not list /usr/bin/Tolmaris"
  screenshot /usr/bin/Tolmaris
  cp "$home/Tolmaris.ini" "$tmp/data-before"
  apt-get remove -y -qq -o DPkg::Lock::Timeout=600 tolmaris >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get remove"; }
  installed_by_test=
  status=$(dpkg-query -W -f='${db:Status-Status}' tolmaris 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "after removal the package is '$status'"
  while read -r f; do
    [ -d "$f" ] || [ ! -e "$f" ] || fail "left behind: $f"
  done <"$tmp/installed"
  [ ! -e /usr/share/doc/tolmaris ] || fail "left behind: /usr/share/doc/tolmaris"
  cmp -s "$home/Tolmaris.ini" "$tmp/data-before" || fail "the user's data file changed at removal"
  echo "package: apt-get install, start and remove: ok"
else
  # No apt, not root, or a tolmaris package of the machine's own: leave the machine alone.
  screenshot "$tmp/x/usr/bin/Tolmaris"
  echo "package: unpacked and started (not installed: not root, no apt, or tolmaris installed)"
fi
