/*
 * Builds a list of named spreadsheet files, each with a file name, the command line it goes with
 * and a function that makes its bytes. Sheet content is written as XML text, wrapped into whole
 * parts in a map from part name to content, and packed by zipOf. The .xlsx shapes can change that
 * map between xlsxParts and zipOf, whereas ods does both steps in one call. Broken XML is
 * therefore made before packing, broken packed bytes by damageMember after it. No archive is built
 * until a shape's function is called.
 */
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include "SheetShapes.h"
#include "platform/sheet/ZipArchive.h"

// The .xlsx and .ods files are put together part by part here and packed by our own archive
// writer; the damaged ones are then broken in place, where a cut copy or a bad disk would.

namespace shapes {

namespace {

using Parts = QMap<QString, QByteArray>;

// Must stand above kStyles, which is built from it at start-up: the constants of one source file
// are initialised in the order they are written.
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// ZipArchive works on a path and the callers want bytes, hence the temporary folder, which goes
// when dir leaves scope. The map hands its parts over sorted by name, so equal parts arrive in
// equal order. An empty result means the file could not be opened again.
QByteArray zipOf(const Parts& parts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.zip"));
    {
        // The inner block ends the archive's life, so the reading below starts only once the
        // writer is gone.
        sheet::ZipArchive zip(path, sheet::ZipArchive::Mode::Create);
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) zip.replace(it.key(), it.value());
        zip.commit();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Reserving the full size spares repeated regrowing: 3 million copies of a 7-byte element, used
// further down, need 21 MB.
QByteArray times(const QByteArray& piece, int n) {
    QByteArray out;
    out.reserve(piece.size() * qsizetype(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// An ampersand or angle bracket in a text would otherwise break the XML around it.
QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// 24 headings, columns A to X. Tessera must stay first, since the archer shapes put 24288 in the
// first cell of a row.
const QStringList kArcherHeadings = {
    QStringLiteral("Tessera"),  QStringLiteral("Cognome"),   QStringLiteral("Nome"),
    QStringLiteral("Classe"),   QStringLiteral("Compagnia"), QStringLiteral("Capocaccia"),
    QStringLiteral("N. CC"),    QStringLiteral("Data CC"),   QStringLiteral("Nascita"),
    QStringLiteral("Sesso"),    QStringLiteral("Indirizzo"), QString::fromUtf8("Città"),
    QStringLiteral("CAP"),      QStringLiteral("Provincia"), QStringLiteral("Caposquadra"),
    QStringLiteral("N. CS"),    QStringLiteral("Data CS"),   QStringLiteral("Istruttore"),
    QStringLiteral("N. IS"),    QStringLiteral("Data IS"),   QStringLiteral("Email"),
    QStringLiteral("Telefono"), QStringLiteral("Scadenza"),  QStringLiteral("Tipo tessera")};
// 13 headings, columns A to M. The company rows are filled from the left by position, so a new
// order here needs the same change there.
const QStringList kCompanyHeadings = {
    QStringLiteral("Sigla"),    QStringLiteral("Denominazione"), QStringLiteral("Cognome"),
    QStringLiteral("Nome"),     QString::fromUtf8("Città"),      QStringLiteral("Telefono"),
    QStringLiteral("Fax"),      QStringLiteral("Tipo"),          QStringLiteral("Campo"),
    QStringLiteral("Palestra"), QStringLiteral("Corsi"),         QStringLiteral("Email"),
    QStringLiteral("URL")};
// The entrant shape's hand-written cells A2 and B2 rely on Stato being first and Tessera second.
const QStringList kEntrantHeadings = {
    QStringLiteral("Stato"),     QStringLiteral("Tessera"),    QStringLiteral("Cognome"),
    QStringLiteral("Nome"),      QStringLiteral("Compagnia"),  QStringLiteral("Classe"),
    QStringLiteral("Categoria"), QStringLiteral("Accoppiato"), QStringLiteral("Data"),
    QStringLiteral("Email"),     QStringLiteral("Telefono")};

// ---- .xlsx ----------------------------------------------------------------------------------

QString columnLetters(int column) {
    // Letters come out last first, in a base 26 without a zero, hence the column - 1 in both
    // places. For 28, 27 % 26 = 1 gives B and 27 / 26 = 1 goes round again for A, so AB; 26 gives
    // Z and stops, as 25 / 26 is 0.
    QString name;
    for (; column > 0; column = (column - 1) / 26) name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

// A row of inline texts from column A, empty texts left out.
QByteArray xlsxRow(int row, const QStringList& cells) {
    QByteArray out = "<row r=\"" + QByteArray::number(row) + "\">";
    for (int c = 0; c < cells.size(); ++c) {
        // Skipping shifts nothing, since each cell carries its own address: "a", "", "b" in row 2
        // become A2 and C2.
        if (cells[c].isEmpty()) continue;
        out += "<c r=\"" + columnLetters(c + 1).toLatin1() + QByteArray::number(row) +
               "\" t=\"inlineStr\"><is><t>" + escaped(cells[c]) + "</t></is></c>";
    }
    return out + "</row>";
}

// rootAttributes goes inside the root tag and must begin with a space. Both it and beforeData are
// put in as they come, unescaped, which is how the shapes get their odd markup in.
QByteArray worksheet(const QByteArray& beforeData, const QByteArray& rows,
                     const QByteArray& rootAttributes = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain + "\"" +
           rootAttributes + ">" + beforeData + "<sheetData>" + rows + "</sheetData></worksheet>";
}

// Cell format 1 shows dates, format 0 is plain; the rows written here name neither. The damaged
// shapes search this text for its fonts tags, letter for letter, and cut 60 bytes off its end, so
// an edit here can undo or move their damage.
const QByteArray kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + kMain +
    "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\"/>"
    "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
    "</cellStyles></styleSheet>";

// An .xlsx of one sheet, whose worksheet part is given whole: the parts and relationships a
// spreadsheet program needs to open it, the cell formats among them.
Parts xlsxParts(const QByteArray& sheetXml) {
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    // The parts find one another by name: the package relationships lead to the workbook, whose
    // rId1 leads to sheet1.xml. A part renamed here must be renamed in the content types and
    // relationships too. The jpeg default covers the ballast that some shapes add.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
             type +
             "sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"" +
             type +
             "styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
             type +
             "sharedStrings+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
             type + "worksheet+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"" +
             rel +
             "officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel +
             "worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rel +
             "styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             rel +
             "sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/styles.xml"), kStyles},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + kMain + "\"/>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    };
}

// The company register's short layout with a few plain companies.
QByteArray companyRows(int companies) {
    // Row 1 holds the headings, so company i goes to row i + 1: company 3 is 03ZZZZ in row 4. The
    // columns after the fifth stay empty.
    QByteArray rows = xlsxRow(1, kCompanyHeadings);
    for (int i = 1; i <= companies; ++i)
        rows += xlsxRow(i + 1, {QStringLiteral("%1ZZZZ").arg(i, 2, 10, QChar(u'0')),
                                QStringLiteral("Compagnia %1").arg(i), QStringLiteral("ROSSI"),
                                QStringLiteral("MARIO"), QStringLiteral("LUCCA")});
    return rows;
}

// A part of incompressible bytes that brings the file near 1 MB, so that its archive may unpack
// to 64 MB: what a file of that size is allowed, and what the parts made to hurt then fill.
QByteArray ballast(int kilobytes = 940) {
    // May start uninitialised because the loop fills all of it: whole kilobytes divide by 4, so no
    // tail is left over. The default gives 962,560 bytes.
    QByteArray bytes(kilobytes * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator random(7);
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        const quint32 word = random.generate();
        memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

// The archive with the compressed bytes of `name` overwritten in their middle, its directory
// left as it was: what a bad sector does to one part.
QByteArray damageMember(QByteArray zip, const QByteArray& name) {
    // Goes from one local header signature to the next until the name matches. A signature that
    // turns up by chance in packed data is tried as well, and the name test is what passes over
    // it. If no part has the name, the copy comes back unchanged.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0;
         at = zip.indexOf("PK\x03\x04", at + 4)) {
        // The packed size has to stand in this local header: were it 0, the loop below would
        // overwrite nothing.
        const quint32 packed = qFromLittleEndian<quint32>(zip.constData() + at + 18);
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 26);
        const quint16 extraLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 30, nameLength) != name) continue;
        // The packed bytes follow 30 fixed bytes, the name and the extra field: for xl/styles.xml,
        // 13 letters long, and no extra field, they start at at + 43.
        const qsizetype data = at + 30 + nameLength + extraLength;
        // Hits twelve bytes from one third in: 300 to 311 of 900. The second bound keeps the
        // damage to a short part out of the next header; of 6 bytes, 2 to 5 are hit.
        for (qsizetype i = packed / 3; i < packed / 3 + 12 && i < packed; ++i)
            zip[data + i] = char(0xFF);
        return zip;
    }
    return zip;
}

// ---- .ods -----------------------------------------------------------------------------------

const QByteArray kOdsNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";

// An empty text still makes a cell, unlike in xlsxRow: an .ods cell has no address, and its column
// follows from the cells before it. attributes must begin with a space.
QByteArray odsCell(const QString& text, const QByteArray& attributes = {}) {
    if (text.isEmpty()) return "<table:table-cell" + attributes + "/>";
    return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" +
           escaped(text) + "</text:p></table:table-cell>";
}

// One element stands for all the repeated rows, so the text stays small whatever the count.
QByteArray odsRow(const QStringList& cells, qint64 repeat = 1) {
    QByteArray out = "<table:table-row";
    if (repeat > 1) out += " table:number-rows-repeated=\"" + QByteArray::number(repeat) + "\"";
    out += ">";
    for (const QString& c : cells) out += odsCell(c);
    return out + "</table:table-row>";
}

// table is raw markup, so a caller can nest rows or add its own elements between the table's tags.
QByteArray ods(const QByteArray& table) {
    return zipOf({
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("content.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + kOdsNamespaces +
             "><office:body><office:spreadsheet><table:table table:name=\"Foglio1\">" + table +
             "</table:table></office:spreadsheet></office:body></office:document-content>"},
    });
}

// ---- the commands ---------------------------------------------------------------------------

const QStringList kArchers = {QStringLiteral("update-archers"), QStringLiteral("--keep-manual"),
                              QStringLiteral("--keep-missing")};
// Each argument is a string of its own, so an option and its value are two entries, as
// --competition and 1 below.
const QStringList kCompanies = {QStringLiteral("update-companies"),
                                QStringLiteral("--keep-manual")};
const QStringList kEntrants = {QStringLiteral("import-entrants"), QStringLiteral("--competition"),
                               QStringLiteral("1"), QStringLiteral("--reserved-as"),
                               QStringLiteral("waiting")};

// The numbers keep the names distinct, since an element that repeats an attribute is malformed XML
// and a parser may stop there. Each attribute brings its leading space, so the result can directly
// follow a tag name.
QByteArray attributes(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += " a" + QByteArray::number(i) + "=\"\"";
    return out;
}

// Elements that use the prefix n0 need n to be at least 1.
QByteArray namespaceDeclarations(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
    return out;
}

}  // namespace

std::vector<Shape> zipShapes() {
    std::vector<Shape> s;
    // The functions below capture this by value, as they do the loop's n, because they outlive
    // this call.
    auto xlsx = [](const QByteArray& sheetXml) { return zipOf(xlsxParts(sheetXml)); };

    // one cell far down the sheet: a million rows of nothing
    s.push_back({QStringLiteral("xlsx_archer_header_and_a_cell_in_row_1048576"),
                 QStringLiteral("arcieri.xlsx"), kArchers, [xlsx] {
                     // 1048576 is 2 to the 20th, the last row of an .xlsx sheet. The rows between
                     // are not written at all; the cell's address alone makes the gap.
                     return xlsx(worksheet({}, xlsxRow(1, kArcherHeadings) +
                                                   xlsxRow(1048576, {QStringLiteral("24288")})));
                 }});
    s.push_back({QStringLiteral("ods_archer_header_and_a_cell_in_row_1048576"),
                 QStringLiteral("arcieri.ods"), kArchers, [] {
                     // An .ods row has no number, so the gap is one repeated empty row: 1 +
                     // 1048574 + 1 = 1048576.
                     return ods(odsRow(kArcherHeadings) +
                                "<table:table-row table:number-rows-repeated=\"1048574\"/>" +
                                odsRow({QStringLiteral("24288")}));
                 }});

    // rows repeated up to the cell budget
    s.push_back(
        {QStringLiteral("ods_archer_row_repeated_999975_times"), QStringLiteral("arcieri.ods"),
         kArchers,
         [] { return ods(odsRow(kArcherHeadings) + odsRow({QStringLiteral("24288")}, 999975)); }});
    // This shape and the one before it hold 999,999 filled cells each: 24 headings and 999,975
    // rows of one cell there, 13 headings and 499,993 rows of two here. A heading added or removed
    // changes the sum.
    s.push_back({QStringLiteral("ods_company_row_repeated_499993_times"),
                 QStringLiteral("compagnie.ods"), kCompanies, [] {
                     return ods(
                         odsRow(kCompanyHeadings) +
                         odsRow({QStringLiteral("01ZZZZ"), QStringLiteral("Compagnia")}, 499993));
                 }});
    s.push_back({QStringLiteral("ods_100000_plain_company_rows"), QStringLiteral("compagnie.ods"),
                 kCompanies, [] {
                     QByteArray table = odsRow(kCompanyHeadings);
                     // Base 36 in five places keeps the codes distinct and six characters long: 35
                     // gives C0000Z, 99999 gives C0255R.
                     for (int i = 0; i < 100000; ++i)
                         table +=
                             odsRow({QStringLiteral("C%1").arg(i, 5, 36, QChar(u'0')).toUpper(),
                                     QStringLiteral("Compagnia %1").arg(i)});
                     return ods(table);
                 }});

    // XML shapes: attributes, namespaces, nesting, lengths
    for (int n : {40000, 160000})
        s.push_back({QStringLiteral("xlsx_row_with_%1_attributes").arg(n),
                     QStringLiteral("compagnie.xlsx"), kCompanies, [xlsx, n] {
                         // The attributes sit on an empty row, so no company comes with them. The
                         // two sizes are a factor of 4 apart: work that grows with the square of
                         // the count grows sixteenfold.
                         return xlsx(worksheet({}, xlsxRow(1, kCompanyHeadings) + "<row r=\"2\"" +
                                                       attributes(n) + "/>"));
                     }});
    s.push_back({QStringLiteral("ods_cell_with_40000_attributes"), QStringLiteral("compagnie.ods"),
                 kCompanies, [] {
                     return ods(odsRow(kCompanyHeadings) + "<table:table-row>" +
                                odsCell(QStringLiteral("01ZZZZ"), attributes(40000)) +
                                "</table:table-row>");
                 }});
    s.push_back({QStringLiteral("xlsx_50000_namespace_declarations_then_20000_prefixed_elements"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [xlsx] {
                     // Declared on the root, the prefixes stay in scope for all the elements, each
                     // of which uses n0 twice. n0 is declared first, so a search from the newest
                     // back passes nearly 50000 entries each time, about 2 billion in all.
                     return xlsx(
                         worksheet("<sheetPr>" + times("<n0:x n0:a=\"1\"/>", 20000) + "</sheetPr>",
                                   xlsxRow(1, kCompanyHeadings), namespaceDeclarations(50000)));
                 }});
    s.push_back({QStringLiteral("xlsx_50000_nested_elements_each_declaring_a_prefix"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [xlsx] {
                     // The opening tags all come before the closing ones, so 50000 declarations of
                     // x are in force at the deepest point. The XML stays well formed.
                     return xlsx(worksheet("<sheetPr>" + times("<e xmlns:x=\"urn:x\">", 50000) +
                                               times("</e>", 50000) + "</sheetPr>",
                                           xlsxRow(1, kCompanyHeadings)));
                 }});
    s.push_back({QStringLiteral("xlsx_unclosed_extension_element_100000_times"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [xlsx] {
                     QByteArray sheetXml = worksheet({}, xlsxRow(1, kCompanyHeadings));
                     // Without the root's closing tag the extension list lands inside the
                     // worksheet, after the complete rows, and the text ends with every ext still
                     // open.
                     sheetXml.chop(QByteArray("</worksheet>").size());
                     return xlsx(sheetXml + "<extLst>" +
                                 times("<ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
                                       "xmlns:x14=\"http://schemas.microsoft.com/office/"
                                       "spreadsheetml/2009/9/main\">",
                                       100000));
                 }});
    s.push_back({QStringLiteral("ods_50000_nested_table_rows"), QStringLiteral("compagnie.ods"),
                 kCompanies, [] {
                     // Each row holds one cell and then the next row, since the closing tags wait
                     // until the end.
                     return ods(
                         odsRow(kCompanyHeadings) +
                         times("<table:table-row>" + odsCell(QStringLiteral("01ZZZZ")), 50000) +
                         times("</table:table-row>", 50000));
                 }});
    s.push_back({QStringLiteral("xlsx_attribute_value_of_60_mb"), QStringLiteral("compagnie.xlsx"),
                 kCompanies, [] {
                     // 62,914,560 bytes, which leaves room below 64 MB for the ballast and the
                     // other parts.
                     Parts p = xlsxParts(worksheet(
                         "<sheetPr codeName=\"" + QByteArray(60 * 1024 * 1024, 'a') + "\"/>",
                         xlsxRow(1, kCompanyHeadings)));
                     // A run of one letter packs to very little, so nearly all of the archive's
                     // size comes from this part.
                     p[QStringLiteral("docProps/thumbnail.jpeg")] = ballast();
                     return zipOf(p);
                 }});
    s.push_back({QStringLiteral("xlsx_text_of_60_mb_outside_the_cells"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [] {
                     Parts p = xlsxParts(
                         worksheet("<sheetPr>" + QByteArray(60 * 1024 * 1024, 'a') + "</sheetPr>",
                                   xlsxRow(1, kCompanyHeadings)));
                     p[QStringLiteral("docProps/thumbnail.jpeg")] = ballast();
                     return zipOf(p);
                 }});

    // as much as the limits let through, in a file of 1 MB that may unpack to 64 MB
    s.push_back({QStringLiteral("xlsx_elements_of_64_attributes_for_60_mb"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [] {
                     // An element takes 442 bytes, 4 for the tag and 438 for a0 to a63, so the run
                     // is 44.2 million bytes; the ballast is smaller to go with it.
                     Parts p = xlsxParts(worksheet(
                         "<sheetPr>" + times("<e" + attributes(64) + "/>", 100000) + "</sheetPr>",
                         xlsxRow(1, kCompanyHeadings)));
                     p[QStringLiteral("docProps/thumbnail.jpeg")] = ballast(700);
                     return zipOf(p);
                 }});
    s.push_back({QStringLiteral("xlsx_127_namespaces_then_3_million_prefixed_elements"),
                 QStringLiteral("compagnie.xlsx"), kCompanies, [] {
                     // At 7 bytes each the elements come to 21 million bytes, so the load lies in
                     // their number rather than their length.
                     Parts p = xlsxParts(
                         worksheet("<sheetPr>" + times("<n0:x/>", 3000000) + "</sheetPr>",
                                   xlsxRow(1, kCompanyHeadings), namespaceDeclarations(127)));
                     p[QStringLiteral("docProps/thumbnail.jpeg")] = ballast();
                     return zipOf(p);
                 }});

    // damaged only where the register is not: the cell formats
    s.push_back({QStringLiteral("xlsx_styles_cut_short"), QStringLiteral("compagnie.xlsx"),
                 kCompanies,
                 [] {
                     Parts p = xlsxParts(worksheet({}, companyRows(5)));
                     // The text now ends inside the cellStyle tag, right after the word name; the
                     // fonts and cell formats before it are whole.
                     p[QStringLiteral("xl/styles.xml")].chop(60);
                     return zipOf(p);
                 },
                 true});
    s.push_back({QStringLiteral("xlsx_styles_tags_mismatched"), QStringLiteral("compagnie.xlsx"),
                 kCompanies,
                 [] {
                     Parts p = xlsxParts(worksheet({}, companyRows(5)));
                     // Closes the fonts element with a tag called font, so the nesting fails in
                     // the middle of the part.
                     p[QStringLiteral("xl/styles.xml")].replace("</fonts>", "</font>");
                     return zipOf(p);
                 },
                 true});
    s.push_back({QStringLiteral("xlsx_styles_packed_bytes_damaged"),
                 QStringLiteral("compagnie.xlsx"), kCompanies,
                 [] {
                     Parts p = xlsxParts(worksheet({}, companyRows(5)));
                     QByteArray fonts;
                     // The extra fonts make the packed part long enough for the twelve bytes to
                     // fall well inside it. As 7919 and 1000 share no factor, the 400 names all
                     // differ: Font0, Font919, Font838. The font already in kStyles makes 401.
                     for (int i = 0; i < 400; ++i)
                         fonts += "<font><sz val=\"" + QByteArray::number(8 + i % 30) +
                                  "\"/><name val=\"Font" + QByteArray::number(i * 7919 % 1000) +
                                  "\"/></font>";
                     p[QStringLiteral("xl/styles.xml")].replace("<fonts count=\"1\">",
                                                                "<fonts count=\"401\">" + fonts);
                     // Has to follow zipOf, as it is the packed bytes that are hit and not the
                     // XML.
                     return damageMember(zipOf(p), "xl/styles.xml");
                 },
                 true});

    s.push_back({QStringLiteral("xlsx_document_properties_damaged"),
                 QStringLiteral("compagnie.xlsx"), kCompanies,
                 [] {
                     Parts p = xlsxParts(worksheet({}, companyRows(5)));
                     QByteArray core =
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
                         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                         "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
                     for (int i = 0; i < 300; ++i)
                         core += "<dc:subject>Registro " + QByteArray::number(i * 7919 % 1000) +
                                 "</dc:subject>";
                     p[QStringLiteral("docProps/core.xml")] = core + "</cp:coreProperties>";
                     // This part breaks off with both elements open, while core.xml is whole XML
                     // until its packed bytes are overwritten. The parts that hold the register
                     // stay as they were.
                     p[QStringLiteral("docProps/app.xml")] = "<Properties><Application>Cal";
                     return damageMember(zipOf(p), "docProps/core.xml");
                 },
                 true});

    // an entrant that points at a shared string the table does not have
    s.push_back({QStringLiteral("xlsx_entrant_pointing_past_the_shared_strings"),
                 QStringLiteral("iscritti.xlsx"), kEntrants, [] {
                     // A2 asks for shared string 7, while the table set below has a single one,
                     // number 0. B2 holds a plain number and needs no table.
                     Parts p = xlsxParts(worksheet(
                         {}, xlsxRow(1, kEntrantHeadings) +
                                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c><c r=\"B2\"><v>"
                                 "24288</v></c></row>"));
                     p[QStringLiteral("xl/sharedStrings.xml")] =
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + kMain +
                         "\"><si><t>CONFERMATO</t></si></sst>";
                     return zipOf(p);
                 }});
    return s;
}

}  // namespace shapes
