#!/bin/sh
# Installs the peers the bench scripts in bench/ measure against (R with
# data.table, PSPP) and the tools they use. Not needed to build or test.
set -eu
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  r-base-core r-cran-data.table pspp \
  xvfb xauth x11-utils libx11-dev libxtst-dev xdotool gcc
