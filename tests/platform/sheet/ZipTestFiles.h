/*
 * Turns a map from part names to bytes into an archive on disk. A test gets the map from
 * xlsxParts() or odsParts(), changes or adds entries as it likes, and passes it to makeZip().
 * claimSize() comes last if it is used, since it edits the bytes of a finished archive.
 */
#pragma once

// Small .xlsx and .ods files made in code for the readers' tests: the parts a spreadsheet
// program writes, reduced to what the readers look at, with any part replaced.

#include <QFile>
#include <QMap>
#include <QString>
#include <QtEndian>

#include "platform/sheet/ZipArchive.h"

namespace ziptest {

using Parts = QMap<QString, QByteArray>;

// Serves both to write the parts and to find the namespace in them again, so its spelling has to
// match the one the readers expect.
inline const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The parts go in by the sorted order of the map's keys, and commit() follows once all of them
// have been handed over.
inline void makeZip(const QString& path, const Parts& parts) {
    sheet::ZipArchive zip(path, sheet::ZipArchive::Mode::Create);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) zip.replace(it.key(), it.value());
    zip.commit();
}

// An .xlsx of one sheet whose <sheetData> holds `rows`; style 1 shows a date.
inline Parts xlsxParts(const QByteArray& rows) {
    // The rows are pasted in unescaped and must be well-formed XML. The parts hang together by
    // index and id: the sheet's rId1 leads through the relationships to worksheets/sheet1.xml, a
    // cell with s="1" uses the second xf, whose numFmtId 14 is a date, and a shared cell with
    // value 0 shows SI.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/styles.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + kMain +
             "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
             "</styleSheet>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + kMain +
             "\"><si><t>SI</t></si></sst>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain +
             "\"><sheetData>" + rows + "</sheetData></worksheet>"},
    };
}

// Declared once on the root element, so the rows a test passes in can use these prefixes without
// declaring them.
inline const QByteArray kOdsNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

// An .ods of one sheet whose <table:table> holds `rows`.
inline Parts odsParts(const QByteArray& rows) {
    // As for xlsxParts(), the rows are raw XML, and they stand directly inside the single table.
    return {
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("content.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + kOdsNamespaces +
             "><office:body><office:spreadsheet><table:table table:name=\"Foglio1\">" + rows +
             "</table:table></office:spreadsheet></office:body></office:document-content>"},
    };
}

// Makes the zip's directory (and the entry's own header) claim `size` bytes unpacked for the
// entry `name`, whatever it really holds.
inline bool claimSize(const QString& path, const QByteArray& name, quint32 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    int patched = 0;
    // An entry's size is recorded twice: in the local header before its data and in the central
    // directory at the end. The two records keep the size, the name's length and the name at
    // different offsets, hence one tuple for each.
    for (const auto& [signature, sizeAt, nameLengthAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04", 4), 22, 26, 30},
          std::tuple{QByteArray("PK\x01\x02", 4), 24, 28, 46}}) {
        // Moves from one signature to the next, four bytes being the length of a signature. The
        // same bytes may also occur inside packed data, and the comparison of names passes over
        // such a match.
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 4)) {
            const quint16 nameLength =
                qFromLittleEndian<quint16>(bytes.constData() + at + nameLengthAt);
            if (bytes.mid(at + nameAt, nameLength) != name) continue;
            // Overwrites four bytes in place, little-endian as zip stores numbers, so the offsets
            // of the entries remain valid.
            qToLittleEndian<quint32>(size, bytes.data() + at + sizeAt);
            ++patched;
        }
    }
    // readAll() leaves the position at the end; without going back, the patched copy would be
    // appended to the old bytes.
    file.seek(0);
    file.write(bytes);
    // Two means one local header and one directory record. A name that is not in the archive gives
    // 0, and so false.
    return patched == 2;
}

}  // namespace ziptest
