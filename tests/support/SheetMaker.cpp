/*
 * Writes a minimal .xlsx, which is a zip of XML parts. The fixed parts are string literals that
 * refer to each other by path and id, and sheetXml() makes the one part that depends on the rows.
 * A change to a part's name, a relationship id or the order of the styles must be followed in the
 * parts that point at it.
 */
#include "SheetMaker.h"

#include <QDate>
#include <QXmlStreamWriter>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/ZipArchive.h"

namespace {

// Rows and columns are counted from 0 in the vectors and from 1 in the sheet, hence the + 1 in the
// references.
QByteArray sheetXml(const QVector<QVariantList>& rows) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("worksheet"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    w.writeStartElement(QStringLiteral("sheetData"));
    for (int r = 0; r < rows.size(); ++r) {
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("r"), QString::number(r + 1));
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // The cell is left out altogether; the ones after it keep their columns because each
            // carries its own reference.
            if (!v.isValid()) continue;
            w.writeStartElement(QStringLiteral("c"));
            // For example, rows[1][2] is the cell C2.
            w.writeAttribute(QStringLiteral("r"),
                             sheet::columnName(c + 1) + QString::number(r + 1));
            // Text is stored inside the cell, which spares the file a shared strings part.
            if (v.typeId() == QMetaType::QString) {
                w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                w.writeStartElement(QStringLiteral("is"));
                w.writeStartElement(QStringLiteral("t"));
                // Keeps blanks at the start and end of the text, which a reader may otherwise
                // drop.
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(v.toString());
                w.writeEndElement();
                w.writeEndElement();
            } else if (v.typeId() == QMetaType::QDate) {
                // Style 1 is the second xf in styles.xml, the one with a date format; without it
                // the cell would read as a plain number.
                w.writeAttribute(QStringLiteral("s"), QStringLiteral("1"));
                // A date is stored as its count of days from 30 December 1899: 1 January 2000
                // becomes 36526. This agrees with Excel's own numbering from 1 March 1900 on.
                w.writeTextElement(QStringLiteral("v"),
                                   QString::number(QDate(1899, 12, 30).daysTo(v.toDate())));
            } else {
                // A cell without a type attribute is a number, so the value's string form must be
                // a plain number.
                w.writeTextElement(QStringLiteral("v"), v.toString());
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace

void makeXlsx(const QString& path, const QVector<QVariantList>& rows) {
    sheet::ZipArchive zip(path, sheet::ZipArchive::Mode::Create);
    // Declares the content type of each part by its path; the Default entries cover the
    // relationship files and other XML.
    zip.replace(
        QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
        "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
        "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+"
        "xml\"/></Types>");
    // The entry point: a reader starts here to find the workbook.
    zip.replace(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // The sheet's r:id must match the id of the worksheet relationship in workbook.xml.rels.
    zip.replace(
        QStringLiteral("xl/workbook.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // Targets are relative to the xl folder, where the workbook lies.
    zip.replace(
        QStringLiteral("xl/_rels/workbook.xml.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>");
    // Cells choose a format by position in cellXfs, counted from 0: the first is the default, the
    // second the date.
    zip.replace(QStringLiteral("xl/styles.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs "
                "count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                "</cellXfs></styleSheet>");
    zip.replace(QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(rows));
    zip.commit();
}
