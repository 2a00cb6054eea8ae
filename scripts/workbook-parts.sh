# The parts every workbook written by the sheet fixture scripts shares.
# Sourced from the top of the tree by make-sheet-fixtures.sh and
# make-leading-rows-fixtures.sh; each function works in the current folder.

# The package parts of an .xlsx whose first worksheet is sheet1.xml, with
# the folders for its workbook and worksheets.
xlsx_package_parts() {
    mkdir -p _rels xl/_rels xl/worksheets
    cat > '[Content_Types].xml' <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
 <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
 <Default Extension="xml" ContentType="application/xml"/>
 <Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
 <Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
</Types>
XML
    cat > _rels/.rels <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>
XML
}

# The .xlsx of the current folder zipped into $1.
xlsx_zip() {
    rm -f "$1"
    zip -q -X -r "$1" '[Content_Types].xml' _rels xl
}

# The mimetype and manifest of an OpenDocument spreadsheet whose cells are
# in content.xml.
ods_package_parts() {
    mkdir -p META-INF
    printf 'application/vnd.oasis.opendocument.spreadsheet' > mimetype
    cat > META-INF/manifest.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
XML
}

# The OpenDocument spreadsheet of the current folder zipped into $1, its
# mimetype first and stored.
ods_zip() {
    rm -f "$1"
    zip -q -X -0 "$1" mimetype
    zip -q -X -r "$1" META-INF content.xml
}
