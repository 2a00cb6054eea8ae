#!/bin/sh
# Makes the sample databases in share/db: the native database from R's data
# sets (scripts/make-sample-db.R), then a PcGive pair of its quarterly series
# written by sikvocli. Run from the top of the tree after a build:
#   scripts/make-sample-db.sh [path of sikvocli]
set -e
cli=${1:-build/bin/sikvocli}
Rscript scripts/make-sample-db.R
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/pcgive.inp" <<INP
open "$PWD/share/db/rdatasets.bin"
data austres johnsonjohnson ukgas
store "$PWD/share/db/quarterly.in7" --pcgive
INP
"$cli" -b "$tmp/pcgive.inp"
