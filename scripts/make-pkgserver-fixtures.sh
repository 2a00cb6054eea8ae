#!/bin/sh
# Remakes the binary parts of tests/fixtures/pkgserver: the database
# macro (stored by sikvocli) and the zip package tsdemo.zip.
# Usage: scripts/make-pkgserver-fixtures.sh BUILD_DIR
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
fx="$top/tests/fixtures/pkgserver"
bin="${1:-$top/build}/bin"
script=$(mktemp)
cat > "$script" <<EOS
nulldata 8
setobs 4 2020:1
series t = 0
loop i=1..8
  t[i] = i
endloop
series gdp = 100 + 2*t
series cpi = 50 + t/4
setinfo gdp --description="Gross output, index"
setinfo cpi --description="Consumer prices"
store "$fx/dbs/macro.bin" gdp cpi --database
EOS
"$bin/sikvocli" -b "$script" >/dev/null
rm -f "$script"
tmp=$(mktemp -d)
mkdir "$tmp/tsdemo"
cp "$top/tests/fixtures/packages/tsdemo.spk" "$top/tests/fixtures/packages/tsdemo.csv" "$tmp/tsdemo/"
(cd "$tmp" && python3 -c "
import zipfile
with zipfile.ZipFile('$fx/functions/tsdemo.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('tsdemo/tsdemo.spk'); z.write('tsdemo/tsdemo.csv')
")
rm -rf "$tmp"
