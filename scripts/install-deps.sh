#!/bin/sh
# Installs every Debian package that building, running and testing sikvo need.
set -eu
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config gettext \
  libglib2.0-dev libglib2.0-dev-bin libgtk-3-dev libgtksourceview-4-dev \
  libxml2-dev zlib1g-dev libarchive-dev libeigen3-dev libboost-math-dev libgmp-dev \
  libcurl4-openssl-dev libjson-glib-dev libreadline-dev libfreexl-dev libcmark-dev libpoppler-glib-dev \
  libopenmpi-dev openmpi-bin \
  gnuplot-x11 lp-solve python3 r-base-core r-cran-systemfit \
  texlive-latex-base texlive-latex-recommended poppler-utils \
  xvfb xauth imagemagick xdotool xterm \
  dbus-daemon at-spi2-core python3-pyatspi \
  libgtest-dev libgmock-dev googletest \
  clang libclang-rt-14-dev \
  fonts-dejavu-core ttf-bitstream-vera adwaita-icon-theme-full hicolor-icon-theme librsvg2-common \
  help2man librsvg2-bin desktop-file-utils appstream shared-mime-info libglib2.0-bin \
  lintian dpkg-dev file binutils \
  locales
# a decimal-comma locale for the tests of numbers typed in such a locale
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || true
fi
