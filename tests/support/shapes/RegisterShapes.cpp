// Cell values that cost the register passes far more than their file's size: one long text in
// every row, a text of thousands of different characters outside the database's code page, a
// single cell a million rows down, one row repeated up to the format's limit, a hundred thousand
// plain rows. Each file is made here, in code, as a spreadsheet program would save it (reduced to
// what the readers need).
#include <QTemporaryDir>
#include <QFile>

#include "SheetShapes.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/ZipArchive.h"

namespace shapes {

namespace {

const QStringList kArchers{QStringLiteral("update-archers"), QStringLiteral("--keep-manual"),
                           QStringLiteral("--keep-missing")};
const QStringList kCompanies{QStringLiteral("update-companies"), QStringLiteral("--keep-manual")};
const QStringList kEntrants{QStringLiteral("import-entrants"), QStringLiteral("--competition"),
                            QStringLiteral("1"), QStringLiteral("--reserved-as"),
                            QStringLiteral("waiting")};

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// A zip of the given parts, in that order, through the program's own archive writer.
QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& parts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.zip"));
    {
        sheet::ZipArchive zip(path, sheet::ZipArchive::Mode::Create);
        for (const auto& [name, bytes] : parts) zip.replace(name, bytes);
        zip.commit();
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One row of an .xlsx sheet: cells by column, each a shared string's index (>= 0) or a number
// given as text (the string in `numbers`).
struct XlsxCell {
    int column;
    int shared = -1;
    QByteArray number;
};

QByteArray xlsxRow(int row, const std::vector<XlsxCell>& cells) {
    QByteArray out = "<row r=\"" + QByteArray::number(row) + "\">";
    for (const XlsxCell& c : cells) {
        const QByteArray ref = sheet::columnName(c.column).toLatin1() + QByteArray::number(row);
        if (c.shared >= 0)
            out += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(c.shared) + "</v></c>";
        else
            out += "<c r=\"" + ref + "\"><v>" + c.number + "</v></c>";
    }
    return out + "</row>";
}

// An .xlsx of one sheet with the given rows' XML and shared strings.
QByteArray xlsx(const QByteArray& rows, const QStringList& shared) {
    QByteArray strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        QByteArray::number(shared.size()) + "\" uniqueCount=\"" +
        QByteArray::number(shared.size()) + "\">";
    for (const QString& s : shared) strings += "<si><t xml:space=\"preserve\">" + escaped(s) + "</t></si>";
    strings += "</sst>";
    const QByteArray sheetXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
        rows + "</sheetData></worksheet>";
    return zipOf({
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
         "Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
         "PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
         "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
         "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
         "sharedStrings+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"), strings},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    });
}

// The headings of a sheet of `columns` columns as shared strings 0..columns-1, in row 1.
std::vector<XlsxCell> headingCells(int columns) {
    std::vector<XlsxCell> cells;
    for (int c = 1; c <= columns; ++c) cells.push_back({c, c - 1, {}});
    return cells;
}
QStringList headings(int columns) {
    QStringList out;
    for (int c = 1; c <= columns; ++c) out << QStringLiteral("Colonna %1").arg(c);
    return out;
}

// A sheet of archers (24 columns) whose surname, in every one of `rows` rows, is `surname`.
QByteArray archersWithSurname(const QString& surname, int rows) {
    QStringList shared = headings(24);
    const int text = int(shared.size());
    shared << surname << QStringLiteral("Mario") << QStringLiteral("ORD");
    QByteArray xml = xlsxRow(1, headingCells(24));
    for (int r = 2; r <= rows + 1; ++r)
        xml += xlsxRow(r, {{1, -1, QByteArray::number(100000 + r)},
                           {2, text, {}},
                           {3, text + 1, {}},
                           {24, text + 2, {}}});
    return xlsx(xml, shared);
}

// Companies (16 columns) whose description, in every one of `rows` rows, is `description`.
QByteArray companiesWithDescription(const QString& description, int rows) {
    QStringList shared = headings(16);
    const int text = int(shared.size());
    shared << description << QStringLiteral("fine");
    QByteArray xml = xlsxRow(1, headingCells(16));
    for (int r = 2; r <= rows + 1; ++r)
        xml += xlsxRow(r, {{1, -1, QByteArray::number(r)}, {2, text, {}}, {16, text + 1, {}}});
    return xlsx(xml, shared);
}

// `count` different characters, none of which Windows-1252 holds (from U+0100 on, past the
// surrogates).
QString distinctCharacters(int count) {
    QString out;
    for (char32_t c = 0x100; out.size() < count; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        if (c >= 0x2000 && c < 0x2200) continue;  // punctuation the code page has some of
        out += QChar(char16_t(c));
    }
    return out;
}

// The header of a sheet of `columns` columns and one cell in the last row the format has.
QByteArray xlsxCellAtLastRow(int columns) {
    QStringList shared = headings(columns);
    shared << QStringLiteral("giù in fondo");
    const QByteArray xml = xlsxRow(1, headingCells(columns)) + xlsxRow(1048576, {{1, columns, {}}});
    return xlsx(xml, shared);
}

// An .ods of one sheet whose table holds the given rows' XML.
QByteArray ods(const QByteArray& rows) {
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Foglio1\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    return zipOf({
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("META-INF/manifest.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
         "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" "
         "manifest:media-type=\"text/xml\"/></manifest:manifest>"},
        {QStringLiteral("content.xml"), content},
    });
}

QByteArray odsText(const QString& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + escaped(text) +
           "</text:p></table:table-cell>";
}
QByteArray odsNumber(qint64 n) {
    return "<table:table-cell office:value-type=\"float\" office:value=\"" +
           QByteArray::number(n) + "\"><text:p>" + QByteArray::number(n) +
           "</text:p></table:table-cell>";
}
QByteArray odsGap(int cells) {
    return "<table:table-cell table:number-columns-repeated=\"" + QByteArray::number(cells) +
           "\"/>";
}
QByteArray odsHeadings(int columns) {
    QByteArray out = "<table:table-row>";
    for (const QString& h : headings(columns)) out += odsText(h);
    return out + "</table:table-row>";
}

// The header of a sheet of `columns` columns and one cell in the last row the format has.
QByteArray odsCellAtLastRow(int columns) {
    return ods(odsHeadings(columns) +
               "<table:table-row table:number-rows-repeated=\"1048574\">" + odsGap(columns) +
               "</table:table-row><table:table-row>" + odsText(QStringLiteral("giù in fondo")) +
               "</table:table-row>");
}

// One archer's card (the headings give the 24 columns), there `times` times.
QByteArray odsRepeatedArcher(int times) {
    return ods(odsHeadings(24) + "<table:table-row table:number-rows-repeated=\"" +
               QByteArray::number(times) + "\">" + odsNumber(123456) + "</table:table-row>");
}

// One company's code and name (the headings give the 16 columns), there `times` times.
QByteArray odsRepeatedCompany(int times) {
    return ods(odsHeadings(16) + "<table:table-row table:number-rows-repeated=\"" +
               QByteArray::number(times) + "\">" + odsText(QStringLiteral("AR0001")) +
               odsText(QStringLiteral("Arcieri del bosco")) + "</table:table-row>");
}

// `rows` different companies (16 columns, the code and the address only).
QByteArray odsPlainCompanies(int rows) {
    QByteArray xml = odsHeadings(16);
    for (int r = 0; r < rows; ++r)
        xml += "<table:table-row>" + odsNumber(r) + odsGap(14) + odsNumber(r) +
               "</table:table-row>";
    return ods(xml);
}

Shape shape(const char* name, const char* file, const QStringList& command,
            std::function<QByteArray()> make) {
    return Shape{QLatin1String(name), QLatin1String(file), command, std::move(make), false};
}

}  // namespace

std::vector<Shape> registerShapes() {
    const QString longest(32767, u'x');
    return {
        // as many as the readers' budget of characters lets through
        shape("register_32767_character_surname_in_480_archers", "arcieri.xlsx", kArchers,
              [longest] { return archersWithSurname(longest, 480); }),
        shape("register_32767_character_description_in_480_companies", "compagnie.xlsx",
              kCompanies, [longest] { return companiesWithDescription(longest, 480); }),
        shape("register_surname_of_32767_distinct_characters_in_1_archer", "arcieri.xlsx",
              kArchers, [] { return archersWithSurname(distinctCharacters(32767), 1); }),
        shape("register_surname_of_32767_distinct_characters_in_480_archers", "arcieri.xlsx",
              kArchers, [] { return archersWithSurname(distinctCharacters(32767), 480); }),
        shape("register_archer_header_and_one_cell_in_the_last_row_xlsx", "arcieri.xlsx",
              kArchers, [] { return xlsxCellAtLastRow(24); }),
        shape("register_archer_header_and_one_cell_in_the_last_row_ods", "arcieri.ods", kArchers,
              [] { return odsCellAtLastRow(24); }),
        shape("register_company_header_and_one_cell_in_the_last_row_ods", "compagnie.ods",
              kCompanies, [] { return odsCellAtLastRow(16); }),
        shape("register_entrant_header_and_one_cell_in_the_last_row_xlsx", "iscritti.xlsx",
              kEntrants, [] { return xlsxCellAtLastRow(11); }),
        // as many as the readers' budget of cells lets through
        shape("register_archer_row_repeated_999975_times_ods", "arcieri.ods", kArchers,
              [] { return odsRepeatedArcher(999975); }),
        shape("register_company_row_repeated_499990_times_ods", "compagnie.ods", kCompanies,
              [] { return odsRepeatedCompany(499990); }),
        shape("register_100000_plain_companies_ods", "compagnie.ods", kCompanies,
              [] { return odsPlainCompanies(100000); }),
    };
}

}  // namespace shapes
