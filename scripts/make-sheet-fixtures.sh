#!/bin/sh
# Writes the hand-made workbooks the spreadsheet import tests read (the
# Excel 97-2003 workbook of formulas comes from
# scripts/make-xls-formula-fixture.py): an
# OpenDocument and a Gnumeric workbook, an .xlsx with the cell kinds
# openxlsx does not write, and damaged files. The .xlsx written by R comes
# from scripts/make-sheet-fixtures.R.
# Run from the top of the tree: sh scripts/make-sheet-fixtures.sh
set -eu
out="$(pwd)/tests/fixtures/sheets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(pwd)/scripts/workbook-parts.sh"

# ---- OpenDocument: an annual sheet (repeated cells and rows, a gap, text,
# a typed "NA"), and a dated sheet under header rows with a repeated tail.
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
   <table:table table:name="Annual">
    <table:table-column table:number-columns-repeated="4"/>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>year</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>name</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="1990"><text:p>1990</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="1.5"><text:p>1.5</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>two<text:s text:c="2"/>words</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="7" table:number-columns-repeated="1"><text:p>7</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="float" office:value="1991"><text:p>1991</text:p></table:table-cell>
     <table:table-cell/>
     <table:table-cell office:value-type="string"><text:p>NA</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="8"><text:p>8</text:p></table:table-cell>
    </table:table-row>
    <table:table-row table:number-rows-repeated="2">
     <table:table-cell office:value-type="float" office:value="1992"><text:p>1992</text:p></table:table-cell>
     <table:table-cell office:value-type="percentage" office:value="0.25" table:number-columns-repeated="1"><text:p>25%</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>same</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="9"><text:p>9</text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="16000"/>
    </table:table-row>
    <table:table-row table:number-rows-repeated="1048000">
     <table:table-cell table:number-columns-repeated="1024"/>
    </table:table-row>
   </table:table>
   <table:table table:name="Dated">
    <table:table-header-rows>
     <table:table-row>
      <table:table-cell office:value-type="string"><text:p>day</text:p></table:table-cell>
      <table:table-cell office:value-type="string"><text:p>sales</text:p></table:table-cell>
     </table:table-row>
    </table:table-header-rows>
    <table:table-row>
     <table:table-cell office:value-type="date" office:date-value="2020-02-28"><text:p>28/02/20</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="3" table:number-columns-repeated="1"><text:p>3</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="date" office:date-value="2020-02-29T00:00:00"><text:p>29/02/20</text:p></table:table-cell>
     <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="date" office:date-value="2020-03-01"><text:p>01/03/20</text:p></table:table-cell>
     <table:table-cell office:value-type="float" office:value="-4.5e-3"><text:p>-0.0045</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document-content>
XML
ods_zip "$out/workbook.ods"
# The same with content.xml cut short.
head -c 900 content.xml > content.cut && mv content.cut content.xml
ods_zip "$out/bad_xml.ods"

# ---- Gnumeric: a monthly sheet with text dates, and a sheet whose first
# column holds serial dates under a date style.
mkdir -p "$work/gnm"
cd "$work/gnm"
cat > workbook.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
 <gnm:Sheets>
  <gnm:Sheet>
   <gnm:Name>Monthly</gnm:Name>
   <gnm:Cells>
    <gnm:Cell Row="0" Col="0" ValueType="60">obs</gnm:Cell>
    <gnm:Cell Row="0" Col="1" ValueType="60">m1 money</gnm:Cell>
    <gnm:Cell Row="0" Col="2" ValueType="60">ok</gnm:Cell>
    <gnm:Cell Row="1" Col="0" ValueType="60">2000M11</gnm:Cell>
    <gnm:Cell Row="1" Col="1" ValueType="40">12.5</gnm:Cell>
    <gnm:Cell Row="1" Col="2" ValueType="20">TRUE</gnm:Cell>
    <gnm:Cell Row="2" Col="0" ValueType="60">2000M12</gnm:Cell>
    <gnm:Cell Row="2" Col="1" ValueType="50">#DIV/0!</gnm:Cell>
    <gnm:Cell Row="2" Col="2" ValueType="20">FALSE</gnm:Cell>
    <gnm:Cell Row="3" Col="0" ValueType="60">2001M01</gnm:Cell>
    <gnm:Cell Row="3" Col="1" ValueType="30">14</gnm:Cell>
    <gnm:Cell Row="3" Col="2" ValueType="20">TRUE</gnm:Cell>
   </gnm:Cells>
  </gnm:Sheet>
  <gnm:Sheet>
   <gnm:Name>Serial</gnm:Name>
   <gnm:Styles>
    <gnm:StyleRegion startCol="0" startRow="1" endCol="0" endRow="3"><gnm:Style Format="yyyy-mm-dd"/></gnm:StyleRegion>
    <gnm:StyleRegion startCol="1" startRow="0" endCol="1" endRow="3"><gnm:Style Format="0.00"/></gnm:StyleRegion>
   </gnm:Styles>
   <gnm:Cells>
    <gnm:Cell Row="0" Col="0" ValueType="60">when</gnm:Cell>
    <gnm:Cell Row="0" Col="1" ValueType="60">v</gnm:Cell>
    <gnm:Cell Row="1" Col="0" ValueType="40">36526</gnm:Cell>
    <gnm:Cell Row="1" Col="1" ValueType="40">1</gnm:Cell>
    <gnm:Cell Row="2" Col="0" ValueType="40">36527</gnm:Cell>
    <gnm:Cell Row="2" Col="1" ValueType="40">2</gnm:Cell>
    <gnm:Cell Row="3" Col="0" ValueType="40" ValueFormat="d-mmm-yyyy">36528</gnm:Cell>
    <gnm:Cell Row="3" Col="1" ValueType="40">3</gnm:Cell>
   </gnm:Cells>
  </gnm:Sheet>
 </gnm:Sheets>
</gnm:Workbook>
XML
gzip -n -9 -c workbook.xml > "$out/workbook.gnumeric"
# A compressed file that ends early.
head -c 300 "$out/workbook.gnumeric" > "$out/truncated.gnumeric"

# ---- .xlsx with inline and rich-text strings, booleans, an error value,
# a formula's text result and dates counted from 1904.
mkdir -p "$work/xlsx"
cd "$work/xlsx"
xlsx_package_parts
cat > xl/workbook.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
 <workbookPr date1904="1"/>
 <sheets><sheet name="Kinds" sheetId="1" r:id="rId7"/><sheet name="Gone" sheetId="2" r:id="rId8"/></sheets>
</workbook>
XML
cat > xl/_rels/workbook.xml.rels <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>
 <Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
</Relationships>
XML
cat > xl/sharedStrings.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">
 <si><r><t>val</t></r><r><rPr><b/></rPr><t>ue</t></r><rPh sb="0" eb="1"><t>x</t></rPh></si>
</sst>
XML
cat > xl/styles.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
 <cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="2"/></cellXfs>
</styleSheet>
XML
cat > xl/worksheets/sheet1.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
 <sheetData>
  <row r="1"><c r="A1" t="inlineStr"><is><t>date</t></is></c><c r="B1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>flag</t></is></c><c r="D1" t="inlineStr"><is><t>label</t></is></c></row>
  <row r="2"><c r="A2" s="1"><v>43000</v></c><c r="B2" s="2"><v>1.5</v></c><c r="C2" t="b"><v>1</v></c><c r="D2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c></row>
  <row r="3"><c r="A3" s="1"><v>43001</v></c><c r="B3" t="e"><v>#N/A</v></c><c r="C3" t="b"><v>0</v></c><c r="D3" t="inlineStr"><is><t>cd</t></is></c></row>
  <row r="4"><c r="A4" s="1"><v>43002</v></c><c r="B4"><v>2.5E-1</v></c><c r="C4" t="b"><v>1</v></c><c r="D4" t="str"><v>ab</v></c></row>
 </sheetData>
</worksheet>
XML
xlsx_zip "$out/kinds.xlsx"

# ---- Excel 97-2003 (needs python3-xlwt): text months with a gap and a
# text column, and a sheet of date-formatted cells (one with a time of day).
/usr/bin/python3 - "$out/workbook.xls" <<'PY'
import datetime, sys, xlwt
wb = xlwt.Workbook()
m = wb.add_sheet("Monthly")
for c, v in enumerate(["obs", "price", "note"]):
    m.write(0, c, v)
rows = [("2019M11", 1.25, "low"), ("2019M12", None, "high"), ("2020M01", 3.5, "low")]
for r, (obs, price, note) in enumerate(rows, start=1):
    m.write(r, 0, obs)
    if price is not None:
        m.write(r, 1, price)
    m.write(r, 2, note)
d = wb.add_sheet("Dates")
style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
d.write(0, 0, "day")
d.write(0, 1, "count")
days = [datetime.datetime(2024, 2, 28), datetime.datetime(2024, 2, 29, 13, 30),
        datetime.datetime(2024, 3, 1)]
for r, (day, n) in enumerate(zip(days, [7, "NA", 9]), start=1):
    d.write(r, 0, day, style)
    d.write(r, 1, n)
wb.save(sys.argv[1])
PY
# The same cut short.
head -c 2000 "$out/workbook.xls" > "$out/truncated.xls"

# ---- Not a zip file at all, under a workbook's name.
printf 'PK\003\004 this is not really a zip archive\n' > "$out/bad_zip.xlsx"
