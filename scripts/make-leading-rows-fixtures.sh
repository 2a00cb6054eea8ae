#!/bin/sh
# Writes the workbooks whose data start below empty rows: an .xlsx, an
# OpenDocument and a Gnumeric workbook, each with two empty rows above the
# header (written as each program writes them: no row at all, a row of
# empty cells, repeated empty rows) and an empty row inside the data. The
# Excel 97-2003 case is the sheet "Gaps" of formulas.xls
# (scripts/make-xls-formula-fixture.py). R's readxl must read the .xlsx
# as the tests expect (x = 1, NA, 3 and y = 2, NA, 4), and the .xls sheet
# too (x = 1, NA, 3, 5 and y = 2, NA, 4, 6).
# Run from the top of the tree: sh scripts/make-leading-rows-fixtures.sh
set -eu
out="$(pwd)/tests/fixtures/sheets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(pwd)/scripts/workbook-parts.sh"

# ---- .xlsx: row 1 absent, row 2 present with a styled empty cell.
mkdir -p "$work/xlsx"
cd "$work/xlsx"
xlsx_package_parts
cat > xl/workbook.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
 <sheets><sheet name="Below" sheetId="1" r:id="rId1"/></sheets>
</workbook>
XML
cat > xl/_rels/workbook.xml.rels <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>
XML
cat > xl/styles.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
 <cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="2"/></cellXfs>
</styleSheet>
XML
cat > xl/worksheets/sheet1.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
 <sheetData>
  <row r="2"><c r="A2" s="1"/></row>
  <row r="3"><c r="A3" t="inlineStr"><is><t>x</t></is></c><c r="B3" t="inlineStr"><is><t>y</t></is></c></row>
  <row r="4"><c r="A4"><v>1</v></c><c r="B4"><v>2</v></c></row>
  <row r="6"><c r="A6"><v>3</v></c><c r="B6"><v>4</v></c></row>
 </sheetData>
</worksheet>
XML
xlsx_zip "$out/leading.xlsx"

# ---- OpenDocument: two repeated empty rows, an empty row inside.
mkdir -p "$work/ods"
cd "$work/ods"
ods_package_parts
cat > content.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
 <office:body>
  <office:spreadsheet>
   <table:table table:name="Below">
    <table:table-column table:number-columns-repeated="2"/>
    <table:table-row table:number-rows-repeated="2">
     <table:table-cell table:number-columns-repeated="2"/>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>y</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell table:number-columns-repeated="2"/>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="4"><text:p>4</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document-content>
XML
ods_zip "$out/leading.ods"

# ---- Gnumeric: the cells start at row 3 (0-based 2).
mkdir -p "$work/gnm"
cd "$work/gnm"
cat > workbook.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
 <gnm:Sheets>
  <gnm:Sheet>
   <gnm:Name>Below</gnm:Name>
   <gnm:Cells>
    <gnm:Cell Row="2" Col="0" ValueType="60">x</gnm:Cell>
    <gnm:Cell Row="2" Col="1" ValueType="60">y</gnm:Cell>
    <gnm:Cell Row="3" Col="0" ValueType="40">1</gnm:Cell>
    <gnm:Cell Row="3" Col="1" ValueType="40">2</gnm:Cell>
    <gnm:Cell Row="5" Col="0" ValueType="40">3</gnm:Cell>
    <gnm:Cell Row="5" Col="1" ValueType="40">4</gnm:Cell>
   </gnm:Cells>
  </gnm:Sheet>
 </gnm:Sheets>
</gnm:Workbook>
XML
gzip -n -9 -c workbook.xml > "$out/leading.gnumeric"

# ---- The independent reader agrees.
cd "$out"
Rscript -e 'library(readxl)
for (w in list(list("leading.xlsx", 1, data.frame(x = c(1, NA, 3), y = c(2, NA, 4))),
               list("formulas.xls", 3, data.frame(x = c(1, NA, 3, 5), y = c(2, NA, 4, 6))))) {
  d <- as.data.frame(read_excel(w[[1]], sheet = w[[2]]))
  want <- w[[3]]
  if (!isTRUE(all.equal(d, want, check.attributes = FALSE))) stop(w[[1]], ": readxl reads it otherwise")
}'
