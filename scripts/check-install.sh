#!/bin/sh
# Installs a build the way a user does and checks the installation from
# where it ends up, with nothing of the build tree in reach:
#
#   scripts/check-install.sh [BUILD_DIR] [--deb]
#
# A staged install (DESTDIR) puts every file under the stage; a prefix
# install, moved elsewhere afterwards, runs its programs, builds a program
# against the library through pkg-config, and gives valid launchers,
# metadata, man pages and file types. With --deb the Debian package is made
# and checked by lintian; when this machine may install packages (root, or
# sudo without a password) and no sikvo package is installed already, it is
# installed with apt-get, its sikvocli runs a script, and it is removed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
with_deb=no
if [ "${2:-}" = "--deb" ]; then with_deb=yes; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gui=no
if [ -x "$build/bin/sikvo" ]; then gui=yes; fi

fail() { echo "check-install: $*" >&2; exit 1; }
step() { echo "check-install: $*"; }

# ---- a staged install

step "staged install"
DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$tmp/opt" >"$tmp/stage.log"
[ ! -e "$tmp/opt" ] || fail "DESTDIR: files were installed into the prefix itself"
[ -x "$tmp/stage$tmp/opt/bin/sikvocli" ] || fail "DESTDIR: no bin/sikvocli under the stage"
while read -r f; do
    [ -e "$tmp/stage$f" ] || [ -L "$tmp/stage$f" ] || fail "DESTDIR: $f is not under the stage"
done <"$build/install_manifest.txt"

# ---- a prefix install, moved away from where it was installed

step "prefix install"
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"
mkdir "$tmp/elsewhere"
mv "$tmp/prefix" "$tmp/elsewhere/sikvo"
p="$tmp/elsewhere/sikvo"
home="$tmp/home"
mkdir "$home"
# What the programs see: the moved installation and the system, no more.
# (The MPI runner's hardware probe would look for an X server.)
run() { env -i PATH="$p/bin:/usr/bin:/bin" HOME="$home" LANG=C.UTF-8 HWLOC_COMPONENTS=-gl "$@"; }

programs="sikvocli sikvompi"
if [ $gui = yes ]; then programs="$programs sikvo sikvo_edit"; fi
for f in $programs; do
    [ -x "$p/bin/$f" ] || fail "bin/$f is not installed"
done

lib=$(find "$p" -name libsikvo.so.0 | head -n1)
[ -n "$lib" ] || fail "libsikvo.so.0 is not installed"

step "no path of the build kept in the programs or the library"
for f in "$p"/bin/* "$(dirname "$lib")"/libsikvo.so.*; do
    [ -L "$f" ] && continue
    if strings -a "$f" | grep -F -e "$build" -e "$top" -e "$tmp/prefix" >"$tmp/paths"; then
        fail "$f names $(head -n1 "$tmp/paths")"
    fi
done
ldd "$p/bin/sikvocli" | grep -F "libsikvo.so.0 => $p/" >/dev/null ||
    fail "sikvocli does not find the installed libsikvo: $(ldd "$p/bin/sikvocli" | grep sikvo)"
readelf -d "$lib" | grep -F "Library soname: [libsikvo.so.0]" >/dev/null || fail "libsikvo has no soname"

step "the installed sikvocli runs a script on a sample dataset"
cd "$tmp"
cat >run.inp <<'EOF'
open longley.sdx
ols employed 0 gnp
store longley.sdxb
EOF
run sikvocli -b run.inp >run.out 2>&1 || { cat run.out; fail "sikvocli -b failed"; }
grep -F "Read datafile $p/share/sikvo/data/sikvo/longley.sdx" run.out >/dev/null ||
    { cat run.out; fail "sikvocli did not read the installed sample data"; }
grep -F "R-squared" run.out >/dev/null || { cat run.out; fail "sikvocli printed no model"; }

step "--version of each program"
for f in $programs; do
    run "$f" --version >version.out 2>&1 || { cat version.out; fail "$f --version failed"; }
    grep -F "2026c-git" version.out >/dev/null || { cat version.out; fail "$f --version printed no version"; }
done

if [ $gui = yes ]; then
    step "the installed sikvo shows its main window with a sample dataset"
    cat >gui.sh <<EOF
sikvo "$p/share/sikvo/data/sikvo/longley.sdx" >gui.out 2>&1 &
pid=\$!
i=0
while [ \$i -lt 120 ] && kill -0 \$pid 2>/dev/null; do
    if xdotool search --pid \$pid --onlyvisible --name '^sikvo' >/dev/null 2>&1; then break; fi
    sleep 0.25; i=\$((i + 1))
done
found=\$(xdotool search --pid \$pid --onlyvisible --name '^sikvo' 2>/dev/null | head -n1)
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
[ -n "\$found" ]
EOF
    run DISPLAY= "$top/scripts/xvfb-test" sh gui.sh || { cat gui.out; fail "sikvo showed no window"; }
fi

step "a program built against the library through pkg-config"
cat >client.cpp <<'EOF'
#include <cstdio>
#include "sikvo/libsikvo.h"

int main()
{
    libsikvo_init();
    std::printf("%.6f\n", student_critval(10, 0.025));
    libsikvo_cleanup();
    return 0;
}
EOF
pc=$(dirname "$lib")/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 -o client client.cpp $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs sikvo) \
    -Wl,-rpath,"$(dirname "$lib")" || fail "a program using sikvo.pc does not build"
# qt(0.975, 10) in R
[ "$(run ./client)" = "2.228139" ] || fail "the client program printed $(run ./client)"

step "launchers, metadata and man pages"
if [ $gui = yes ]; then
    for f in "$p"/share/applications/*.desktop; do
        desktop-file-validate "$f" || fail "$f is not valid"
    done
    [ -n "$(ls "$p"/share/applications/*.desktop)" ] || fail "no launchers installed"
    appstreamcli validate --no-net "$p"/share/metainfo/*.metainfo.xml || fail "the metainfo is not valid"
fi
for f in $programs; do
    page="$p/share/man/man1/$f.1.gz"
    [ -f "$page" ] || fail "no man page of $f"
    # the page says what --help says
    opt=$(run "$f" --help 2>/dev/null | grep -o -e '--[a-z][a-z-]*' | tail -n1)
    gzip -dc "$page" | sed 's/\\-/-/g; s/\\f[BRIP]//g' | grep -F -e "$opt" >/dev/null ||
        fail "the man page of $f lacks $opt of its --help"
done

if [ $gui = yes ]; then
    step "file types: each of the programs' files gets its type, icon and program"
    # (the install brought the caches of the file types and launchers up to date)
    cp "$home/sikvo/longley.sdxb" longley-values
    cp "$home/sikvo/longley.sdxb" "$p/share/sikvo/data/sikvo/longley.sdx" "$p/share/sikvo/functions/dbnomics/dbnomics.spk" \
        "$p/share/sikvo/db/rdatasets.bin" "$p/share/sikvo/scripts/sikvo/longley_ols.inp" .
    python3 -c 'import zipfile; zipfile.ZipFile("work.sikvo", "w").writestr("session.xml", "<session/>")'
    xdg() { run XDG_DATA_DIRS="$p/share:/usr/share" XDG_DATA_HOME="$home/none" "$@"; }
    # file, its type, the program that opens it
    while read -r file type app; do
        got=$(xdg gio info -a standard::content-type "$file" | sed -n 's/.*standard::content-type: //p')
        [ "$got" = "$type" ] || fail "$file has the type $got, not $type"
        icon=$(echo "$type" | tr / -)
        [ -f "$p/share/icons/hicolor/48x48/mimetypes/$icon.png" ] || fail "no 48x48 icon $icon"
        [ -f "$p/share/icons/hicolor/scalable/mimetypes/$icon.svg" ] || fail "no scalable icon $icon"
        xdg gio mime "$type" | grep -F "$app" >/dev/null || fail "$type is not opened by $app"
    done <<'EOF'
longley.sdx application/x-sikvo-data org.sikvo.sikvo.desktop
longley.sdxb application/x-sikvo-data-binary org.sikvo.sikvo.desktop
longley-values application/x-sikvo-data-binary org.sikvo.sikvo.desktop
work.sikvo application/x-sikvo-session org.sikvo.sikvo.desktop
rdatasets.bin application/x-sikvo-database org.sikvo.sikvo.desktop
dbnomics.spk application/x-sikvo-package org.sikvo.sikvo.desktop
longley_ols.inp text/x-tuvik-script org.sikvo.sikvo_edit.desktop
EOF
    for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
        ls "$p/share/icons/hicolor/$size/apps/sikvo."* >/dev/null 2>&1 || fail "no $size program icon"
    done
fi

[ $with_deb = yes ] || { step "all passed"; exit 0; }

# ---- the Debian package

step "the Debian package"
rm -f "$build"/sikvo_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log") || { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/sikvo_*.deb)
lintian --fail-on error "$deb" || fail "lintian reports errors"
sudo=
if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then sudo="sudo -n"; else step "cannot install packages here: skipped"; exit 0; fi
fi
if dpkg -s sikvo >/dev/null 2>&1; then
    step "a sikvo package is installed already: not installing $deb"
    exit 0
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get install failed"; }
mkdir "$tmp/debrun"
cp run.inp "$tmp/debrun/"
cd "$tmp/debrun"
status=0
env -i PATH=/usr/bin:/bin HOME="$home" /usr/bin/sikvocli -b run.inp >deb.out 2>&1 || status=$?
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q sikvo >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; fail "apt-get purge failed"; }
[ $status -eq 0 ] && grep -F "Read datafile /usr/share/sikvo/data/sikvo/longley.sdx" deb.out >/dev/null ||
    { cat deb.out; fail "the packaged sikvocli did not run the script"; }
step "all passed"
