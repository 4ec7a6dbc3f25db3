/*
 * Reads an Excel 2007+ workbook into in-memory grids and writes the edited cells back into the
 * sheets' own XML. Loading gathers the shared texts and the date formats first, then the list of
 * sheets, and then turns the cells of the sheets into display text, because a cell may hold just
 * an index into those tables. A CellBudget is passed through the load so that limits are checked
 * while parsing. Saving does not rebuild a sheet from its grid: it streams the stored XML through
 * rewrite() and swaps in the pending edits, so the rest of the markup is carried over. Failures
 * surface as exceptions, with messages in Italian.
 */
#include "XlsxWorkbook.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/SheetLimits.h"
#include "platform/sheet/ZipArchive.h"

namespace sheet {

namespace {

// The row and column of a reference such as "AB12" (false when it is none). A number too large
// for the format comes out past its limits, never wrapped round, for the caller to refuse.
bool splitReference(QStringView ref, qint64& row, qint64& column) {
    // Capping at each step keeps a long run of letters or digits from overflowing, and the capped
    // value is still larger than either limit, so a range check on it fails.
    constexpr qint64 kPast = qint64(kOpenMaxRows) + kOpenMaxColumns + 1;  // past both limits
    column = 0;
    row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const int letter = ref[i].toUpper().unicode() - u'A' + 1;
        if (letter < 1 || letter > 26) return false;
        // Letters are digits in base 26 without a zero: "AB" gives 1, then 1 * 26 + 2 = 28.
        column = std::min(kPast, column * 26 + letter);
    }
    // Letters with no number after them are no reference. The rewriting code counts on this: a
    // missing row number becomes "A", which fails here.
    if (i == ref.size()) return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit()) return false;
        row = std::min(kPast, row * 10 + ref[i].digitValue());
    }
    // Without letters, as in "12", the column is still 0 and the reference is refused. "A0" does
    // pass, with row 0, so the range check is left to the caller. On failure the outputs may hold
    // partial values and must not be used.
    return column > 0;
}

// The text of the current element, up to its end; a text longer than a cell holds is refused
// as soon as it is.
QString boundedText(XmlPart& part, const CellBudget& budget) {
    QString text;
    // The reader stands on the start tag already, hence depth 1. The loop consumes the matching
    // end tag too, so callers must not count that end themselves.
    int depth = 1;
    while (depth > 0 && part.next()) {
        QXmlStreamReader& xml = part.xml();
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
        else if (xml.isCharacters()) {
            // The check comes before the append, so the text never grows past what the budget
            // accepts, even when it arrives in many pieces.
            budget.checkText(text.size() + xml.text().size());
            text += xml.text();
        }
    }
    return text;
}

// A string item (<si> or <is>): its <t>, or the <t> of each of its runs. Phonetic guides,
// run formats and whatever else it carries are no part of the text.
QString stringItem(XmlPart& part, const CellBudget& budget) {
    QString text;
    int depth = 1;
    while (depth > 0 && part.next()) {
        QXmlStreamReader& xml = part.xml();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("t")) {
                const QString t = boundedText(part, budget);
                // boundedText() limits a single <t>; the sum over the runs needs its own check,
                // since many short runs could add up to a text that is too long.
                budget.checkText(text.size() + t.size());
                text += t;
            } else if (xml.name() == QLatin1String("r") && depth == 1) {
                // A run is entered rather than skipped, so its <t> is met by this same loop at
                // depth 2 and its end tag brings the depth back to 1. Runs "Ab" and "c" give
                // "Abc".
                ++depth;
            } else {
                // Phonetic guides hold <t> elements of their own; skipping the whole element keeps
                // those from being taken for text.
                part.skipElement();
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// "0", "42", "-7": a whole number written as a cell shows it (no sign or zero in front, at most
// 15 digits, as numberText() writes it).
bool isPlainWholeNumber(QStringView value) {
    const QStringView digits = value.startsWith(u'-') ? value.mid(1) : value;
    // Up to 15 digits a double holds a whole number exactly, so returning the characters as they
    // are loses nothing against a conversion.
    if (digits.isEmpty() || digits.size() > 15) return false;
    // Refuses "007" and also "-0", whose digits are "0" while the whole value is not; both then go
    // through the number conversion.
    if (digits[0] == u'0') return value == u"0";
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Relationship targets are either absolute in the archive or relative to the folder of the
// workbook part: "/xl/a.xml" becomes "xl/a.xml", and "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml".
QString partPath(const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    return QStringLiteral("xl/") + target;
}

// Holds one grid per sheet, in workbook order. The grids keep both the text read and the edits not
// yet saved; the archive is opened anew by load() and by save().
class XlsxWorkbook : public Workbook {
  public:
    explicit XlsxWorkbook(const QString& path)
        : Workbook(path), m_fileName(QFileInfo(path).fileName()) {
        // Loading in the constructor means an object that exists is fully read; a failure leaves
        // as an exception. The file name is set before this point because the error messages use
        // it.
        load();
    }

    Format format() const override { return Format::Xlsx; }
    int sheetCount() const override { return static_cast<int>(m_sheets.size()); }
    // Positions count from 1, while the vector counts from 0. The reference points into a grid
    // owned by this workbook and must not outlive it.
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(
                QStringLiteral("Il file %1 non ha il foglio %2.").arg(m_fileName).arg(position));
        return *m_sheets[position - 1].grid;
    }
    void save() override;

  private:
    // The order in the vector is the sheet position seen by callers. The grid is null from
    // readWorkbook() until load() fills it.
    struct Part {
        QString xml;  // its path in the archive
        std::unique_ptr<GridSheet> grid;
    };
    void load();
    void readWorkbook(const ZipArchive& zip, CellBudget& budget);
    void readSharedStrings(const ZipArchive& zip, CellBudget& budget);
    void readStyles(const ZipArchive& zip);
    void readCellFormats(const ZipArchive& zip, const QString& name);
    void readSheet(XmlPart& part, GridSheet& grid, CellBudget& budget);
    QString cellText(const QString& type, const QString& style, const QString& value,
                     const QString& inlineText, qint64 row, qint64 column) const;
    QByteArray rewrite(const QByteArray& xml, const QString& part, const GridSheet& grid) const;
    [[noreturn]] void broken(const QXmlStreamReader& xml, const QString& part) const {
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: la parte %2 non è un testo "
                                           "XML corretto (riga %3, colonna %4). Dettaglio "
                                           "tecnico: %5")
                             .arg(m_fileName, part)
                             .arg(xml.lineNumber())
                             .arg(xml.columnNumber())
                             .arg(xml.errorString()));
    }

    QString m_fileName;
    std::vector<Part> m_sheets;
    // Cells refer to these texts by index, so the order of the part must be kept and empty texts
    // must keep their place.
    QStringList m_shared;
    // The index is the position of the <xf> inside <cellXfs>, which is the number a cell carries
    // in its "s" attribute.
    QVector<bool> m_dateStyle;  // per cell format
    bool m_base1904 = false;
};

void XlsxWorkbook::load() {
    ZipArchive zip(path(), ZipArchive::Mode::Read);
    // One budget serves the shared texts and the sheets together, so the limits apply to the
    // workbook as a whole and not to one part at a time.
    CellBudget budget(path());
    // These three calls must come before readSheet(): cellText() looks up shared texts, date
    // formats and the 1904 flag while the cells are being read, and the loop needs the list of
    // sheets.
    readSharedStrings(zip, budget);
    readStyles(zip);
    readWorkbook(zip, budget);
    for (Part& p : m_sheets) {
        p.grid = std::make_unique<GridSheet>();
        XmlPart part(zip, p.xml);
        readSheet(part, *p.grid, budget);
    }
}

void XlsxWorkbook::readWorkbook(const ZipArchive& zip, CellBudget& budget) {
    // Filled before the workbook part is read, because a <sheet> names its part just by
    // relationship id.
    QHash<QString, QString> targets;  // relationship id -> part
    {
        XmlPart rels(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        while (rels.next()) {
            const QXmlStreamReader& xml = rels.xml();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
                targets.insert(
                    xml.attributes().value(QLatin1String("Id")).toString(),
                    partPath(xml.attributes().value(QLatin1String("Target")).toString()));
        }
    }
    XmlPart part(zip, QStringLiteral("xl/workbook.xml"));
    while (part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView d = xml.attributes().value(QLatin1String("date1904"));
            // Tells which day the date serials count from; without the attribute the flag is false
            // and the 1900 system applies.
            m_base1904 = d == QLatin1String("1") || d == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            QString id;
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id")) id = a.value().toString();
            if (!targets.contains(id))
                part.broken(QString::fromUtf8("nomina il foglio %1, che non ha una parte").arg(id));
            budget.takeSheet();
            // The element order in the workbook part decides the position, whatever the part names
            // say: "sheet3.xml" may well be sheet 1.
            m_sheets.push_back({targets.value(id), nullptr});
        }
    }
    if (m_sheets.empty())
        throw SheetError(QStringLiteral("Il file %1 non contiene fogli.").arg(m_fileName));
}

void XlsxWorkbook::readSharedStrings(const ZipArchive& zip, CellBudget& budget) {
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    // The part is optional, as a workbook may have no shared texts. The list then stays empty, and
    // a cell that still points into it is reported by cellText().
    if (!zip.contains(name)) return;
    XmlPart part(zip, name);
    while (part.next()) {
        if (part.xml().isStartElement() && part.xml().name() == QLatin1String("si")) {
            // An empty item is appended as well; leaving it out would shift the later indexes and
            // give cells the wrong text.
            m_shared << stringItem(part, budget);
            budget.takeString(m_shared.last());
        }
    }
}

// The cell formats only tell which numbers show as dates. A part that is damaged (its packed
// bytes, or its XML) is read as far as it goes, as spreadsheet programs do, and the cells are
// read all the same; a part past a limit is refused as any other.
void XlsxWorkbook::readStyles(const ZipArchive& zip) {
    const QString name = QStringLiteral("xl/styles.xml");
    if (!zip.contains(name)) return;
    try {
        readCellFormats(zip, name);
    } catch (const DamagedPart& e) {
        qWarning("%s", qUtf8Printable(QString::fromUtf8("Il file %1 si legge senza i formati delle "
                                                        "celle, che sono danneggiati. ")
                                          .arg(m_fileName) +
                                      e.message()));
    }
}

void XlsxWorkbook::readCellFormats(const ZipArchive& zip, const QString& name) {
    XmlPart part(zip, name);
    // Custom codes are looked up as soon as an <xf> is met, which works because the format places
    // <numFmts> before <cellXfs>.
    QHash<int, bool> customDate;
    // <cellStyleXfs> holds <xf> elements too; counting those would shift the indexes that the
    // cells use.
    bool inCellXfs = false;
    while (part.next()) {
        const QXmlStreamReader& xml = part.xml();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt"))
                customDate.insert(
                    xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                    isDateFormatCode(
                        xml.attributes().value(QLatin1String("formatCode")).toString()));
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // An entry is added for formats that are not dates too, to keep the index in step.
                // A code declared in the file takes precedence over the built-in meaning of the
                // same id.
                m_dateStyle << (customDate.contains(id) ? customDate.value(id)
                                                        : isDateFormatId(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
}

QString XlsxWorkbook::cellText(const QString& type, const QString& style, const QString& value,
                               const QString& inlineText, qint64 row, qint64 column) const {
    if (type == QLatin1String("s")) {
        if (value.isEmpty()) return {};
        // a text that is not there is damage, never an empty cell: an entrant's status or an
        // archer's card read as nothing would skip the row, or change what it does, unsaid
        bool ok = false;
        const int index = value.toInt(&ok);
        if (ok && index >= 0 && index < m_shared.size()) return m_shared[index];
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato: la cella %2%3 rimanda al "
                                           "testo condiviso numero %4, che non esiste (il file ne "
                                           "ha %5).")
                             .arg(m_fileName, columnName(static_cast<int>(column)))
                             .arg(row)
                             .arg(value.left(20))
                             .arg(m_shared.size()));
    }
    // The remaining branches go by type: inline text, formula text and error codes are taken as
    // they are, booleans become the Italian words, and a value that falls through is treated as a
    // number.
    if (type == QLatin1String("inlineStr")) return inlineText;
    if (type == QLatin1String("str") || type == QLatin1String("e")) return value;
    if (type == QLatin1String("b"))
        return value.isEmpty()               ? QString()
               : value == QLatin1String("1") ? QStringLiteral("VERO")
                                             : QStringLiteral("FALSO");
    if (value.isEmpty()) return {};
    // A cell without "s" passes an empty style, which toInt() turns into 0, the first cell format.
    const int xf = style.toInt();
    const bool date = xf >= 0 && xf < m_dateStyle.size() && m_dateStyle[xf];
    // The date test has to come first: "45000" is a plain whole number, but under a date format it
    // stands for a day and must go through serialText().
    if (!date && isPlainWholeNumber(value)) return value;  // as numberText() would write it
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A value that is no number is shown as written, for example an ISO date such as "2023-03-15".
    if (!ok) return value;
    if (date) {
        const std::optional<QString> date = serialText(number, m_base1904);
        if (!date)
            throw SheetError(QString::fromUtf8("Il file %1 contiene una data non valida (numero "
                                               "di serie %2).")
                                 .arg(m_fileName, value.left(40)));
        return *date;
    }
    return numberText(number);
}

// The cells of <sheetData>: each row and cell where it says it is (after the one before when it
// does not say), within the format's limits; of a cell only its value (<v>) and inline text
// (<is>) count, never its formula or extensions. Rows and cells without text cost nothing more.
void XlsxWorkbook::readSheet(XmlPart& part, GridSheet& grid, CellBudget& budget) {
    // Both counters hold the last place used, so starting from 0 puts an unnumbered first row at
    // 1. After a row 5, one without a number is row 6.
    qint64 row = 0;
    qint64 column = 0;
    bool inData = false;
    bool inRow = false;
    while (part.next()) {
        QXmlStreamReader& xml = part.xml();
        if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("sheetData")) inData = false;
            if (xml.name() == QLatin1String("row")) inRow = false;
            continue;
        }
        if (!xml.isStartElement()) continue;
        // Until <sheetData> opens, elements are walked into and not skipped, since it lies inside
        // the root element.
        if (!inData) {
            if (xml.name() == QLatin1String("sheetData")) inData = true;
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("row") && !inRow) {
            const QStringView r = attributes.value(QLatin1String("r"));
            if (r.isEmpty()) {
                ++row;
            } else {
                qint64 ignored = 0;
                // The "A" in front lets splitReference() check a bare row number: "7" becomes "A7"
                // and yields row 7.
                if (!splitReference(QStringLiteral("A%1").arg(r), row, ignored))
                    part.broken(QString::fromUtf8("ha una riga dal numero non valido (%1)").arg(r));
            }
            budget.checkPlace(row, 1,
                              r.isEmpty() ? QString() : QStringLiteral("la riga %1").arg(r));
            // A new row starts counting again, so its first cell without a reference lands in
            // column 1.
            column = 0;
            inRow = true;
        } else if (xml.name() == QLatin1String("c") && inRow) {
            const QStringView ref = attributes.value(QLatin1String("r"));
            // Separate variables are needed because splitReference() changes its outputs even when
            // it fails; row and column must survive that for the count to go on.
            qint64 r = 0, c = 0;
            if (!ref.isEmpty() && splitReference(ref, r, c)) {
                // The cell's own reference wins over the number of its row, and later cells
                // without one continue from there.
                row = r;
                column = c;
            } else {
                ++column;
            }
            budget.checkPlace(row, column,
                              ref.isEmpty() ? QString() : QStringLiteral("la cella %1").arg(ref));
            const QString type = attributes.value(QLatin1String("t")).toString();
            const QString style = attributes.value(QLatin1String("s")).toString();
            QString value;
            QString inlineText;
            // Each branch consumes its child up to the end tag, so the next end element the loop
            // condition sees is that of the cell itself.
            while (part.next() && !xml.isEndElement()) {
                if (!xml.isStartElement()) continue;
                if (xml.name() == QLatin1String("v"))
                    value = boundedText(part, budget);
                else if (xml.name() == QLatin1String("is"))
                    inlineText = stringItem(part, budget);
                else
                    part.skipElement();
            }
            // The value can be interpreted only here, once the children are read: the type decides
            // whether <v> or <is> counts.
            const QString text = cellText(type, style, value, inlineText, row, column);
            if (text.isEmpty()) continue;
            budget.take(text);
            grid.set(static_cast<int>(row), static_cast<int>(column), text);
        } else {
            part.skipElement();
        }
    }
}

// Copies the sheet's XML token by token, every element and attribute under the name it was
// read with (its prefix included: a sheet whose elements are all "x:" keeps them so); the cells
// written are put in place of the old ones (or added, rows included, in row and column order)
// with the old cell's format, under the prefix of the sheet's own <sheetData>.
QByteArray XlsxWorkbook::rewrite(const QByteArray& data, const QString& part,
                                 const GridSheet& grid) const {
    // Sorted maps make the first key the next row or column to write, which the merge below relies
    // on to keep the sheet in ascending order.
    QMap<int, QMap<int, QVariant>> pending;  // row -> column -> value
    for (auto it = grid.edits().cbegin(); it != grid.edits().cend(); ++it)
        pending[it.key().first][it.key().second] = it.value();

    QByteArray out;
    QXmlStreamReader xml(data);
    // With namespace processing off, the xmlns declarations arrive as ordinary attributes and are
    // copied like the others, instead of being declared afresh by the writer.
    xml.setNamespaceProcessing(false);
    QXmlStreamWriter w(&out);
    QString prefix;  // "x:" where the sheet's elements carry one
    // Captures the prefix by reference, because it is known only once <sheetData> is reached,
    // after this lambda is made.
    auto element = [&prefix](const char* name) { return prefix + QLatin1String(name); };
    auto copyToken = [&]() {
        switch (xml.tokenType()) {
            case QXmlStreamReader::StartDocument:
                if (xml.isStandaloneDocument())
                    w.writeStartDocument(xml.documentVersion().toString(), true);
                else
                    w.writeStartDocument(xml.documentVersion().toString());
                break;
            case QXmlStreamReader::StartElement:
                w.writeStartElement(xml.qualifiedName().toString());
                for (const QXmlStreamAttribute& a : xml.attributes())
                    w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
                break;
            case QXmlStreamReader::EndElement:
                w.writeEndElement();
                break;
            case QXmlStreamReader::DTD:
                throw SheetError(QString::fromUtf8("Il file %1 non si può leggere: la parte %2 "
                                                   "dichiara un tipo di documento, che un foglio "
                                                   "di calcolo non ha.")
                                     .arg(m_fileName, part));
            default:
                w.writeCurrentToken(xml);
        }
    };
    // Text is written inline, so the shared strings part needs no change and its indexes stay
    // valid. For row 12 and column 28 the reference comes out as "AB12". The cell is built from
    // nothing, so an old formula or type does not survive.
    auto writeCell = [&](int row, int column, const QVariant& value, const QString& style) {
        w.writeStartElement(element("c"));
        w.writeAttribute(QStringLiteral("r"), columnName(column) + QString::number(row));
        if (!style.isEmpty()) w.writeAttribute(QStringLiteral("s"), style);
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            w.writeStartElement(element("is"));
            w.writeStartElement(element("t"));
            // XML consumers may drop blanks at the ends of a text unless the element asks for them
            // to be kept.
            if (text != text.trimmed())
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(text);
            w.writeEndElement();
            w.writeEndElement();
        } else {
            w.writeTextElement(element("v"), QString::number(value.toLongLong()));
        }
        w.writeEndElement();
    };
    // Writes the pending cells strictly left of beforeColumn and removes them from the map. An
    // edit at beforeColumn itself stays, for the caller to put in place of the existing cell.
    // Cells added here carry no format.
    auto writeRowCells = [&](int row, QMap<int, QVariant>& cells, int beforeColumn) {
        while (!cells.isEmpty() && cells.firstKey() < beforeColumn) {
            writeCell(row, cells.firstKey(), cells.first(), {});
            cells.erase(cells.begin());
        }
    };
    // Adds the rows that the file lacks. With edits in rows 3 and 7 and existing rows 1 and 5, row
    // 3 is written on reaching row 5, and row 7 at the end of <sheetData>.
    auto writeNewRows = [&](int beforeRow) {
        while (!pending.isEmpty() && pending.firstKey() < beforeRow) {
            const int row = pending.firstKey();
            w.writeStartElement(element("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row));
            writeRowCells(row, pending.first(), INT_MAX);
            w.writeEndElement();
            pending.erase(pending.begin());
        }
    };
    // Stops on the matching end tag without reading past it, since the main loop moves on with its
    // own readNext(). An empty element works as well, as the reader reports a start and an end for
    // it.
    auto copyElement = [&]() {  // the current start element and everything in it
        int depth = 0;
        do {
            if (xml.isStartElement()) ++depth;
            if (xml.isEndElement()) --depth;
            copyToken();
            if (depth == 0) break;
            xml.readNext();
        } while (!xml.atEnd());
    };
    auto skipElement = [&]() {
        int depth = 0;
        do {
            if (xml.isStartElement()) ++depth;
            if (xml.isEndElement()) --depth;
            if (depth == 0) break;
            xml.readNext();
        } while (!xml.atEnd());
    };
    // positions as the reader took them (the file was read within the limits)
    auto place = [](qint64 n) { return static_cast<int>(std::min<qint64>(n, INT_MAX)); };

    int row = 0;
    int column = 0;
    bool inData = false;
    bool inRow = false;
    QMap<int, QVariant> rowCells;
    while (!xml.atEnd()) {
        xml.readNext();
        // The used range is written anew, as edits may have enlarged it: last column 28 and last
        // row 12 give "A1:AB12". An empty grid gives "A1:A1", because of the lower bound of 1.
        if (xml.isStartElement() && xml.name() == QLatin1String("dimension")) {
            w.writeStartElement(xml.qualifiedName().toString());
            w.writeAttribute(QStringLiteral("ref"),
                             QStringLiteral("A1:%1%2")
                                 .arg(columnName(std::max(1, grid.lastColumn())))
                                 .arg(std::max(1, grid.lastRow())));
            skipElement();
            w.writeEndElement();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("sheetData")) {
            // Taken from <sheetData> itself, before any new row or cell is written, so the added
            // elements belong to the same namespace as their neighbours.
            prefix = xml.prefix().isEmpty() ? QString() : xml.prefix().toString() + u':';
            inData = true;
            copyToken();
        } else if (inData && !inRow && xml.isStartElement() && xml.name() == QLatin1String("row")) {
            qint64 r = 0, ignored = 0;
            row = splitReference(
                      QStringLiteral("A%1").arg(xml.attributes().value(QLatin1String("r"))), r,
                      ignored)
                      ? place(r)
                      : row + 1;
            column = 0;
            // Missing rows go out before this row's start tag is copied. The edits of this row are
            // not among them, as the comparison is strict, and are taken over next.
            writeNewRows(row);
            // Taking the row out of pending keeps it from being written again as a new row;
            // without edits the result is an empty map.
            rowCells = pending.take(row);
            inRow = true;
            copyToken();
        } else if (inRow && xml.isStartElement() && xml.name() == QLatin1String("c")) {
            qint64 r = 0, c = 0;
            column = splitReference(xml.attributes().value(QLatin1String("r")), r, c) ? place(c)
                                                                                      : column + 1;
            // New cells to the left go first, to keep the columns ascending; what is left at this
            // column then replaces the cell.
            writeRowCells(row, rowCells, column);
            if (rowCells.contains(column)) {
                // The format is read from the old start tag, so this must happen before
                // skipElement() moves the reader on. Skipping then drops the old value and
                // formula.
                writeCell(row, column, rowCells.take(column),
                          xml.attributes().value(QLatin1String("s")).toString());
                skipElement();
            } else {
                copyElement();
            }
        } else if (inRow && xml.isEndElement() && xml.name() == QLatin1String("row")) {
            // Edits to the right of the last existing cell are still waiting here and must go
            // inside the row, before its end tag.
            writeRowCells(row, rowCells, INT_MAX);
            inRow = false;
            copyToken();
        } else if (inData && xml.isEndElement() && xml.name() == QLatin1String("sheetData")) {
            // Rows below the last existing one are flushed before the end tag; in a sheet with no
            // rows, this is where they are all written.
            writeNewRows(INT_MAX);
            inData = false;
            copyToken();
        } else {
            copyToken();
        }
    }
    // The loop also ends on a parse error, with the output cut short; throwing here keeps that
    // partial sheet from reaching the archive.
    if (xml.hasError()) broken(xml, part);
    return out;
}

void XlsxWorkbook::save() {
    ZipArchive zip(path(), ZipArchive::Mode::Write);
    bool changed = false;
    for (Part& p : m_sheets) {
        // Sheets without edits are not parsed or replaced.
        if (p.grid->edits().isEmpty()) continue;
        zip.replace(p.xml, rewrite(zip.read(p.xml), p.xml, *p.grid));
        changed = true;
    }
    // With nothing to write, the archive is not committed.
    if (!changed) return;
    zip.commit();
    // Edits are forgotten only after the commit has returned, so if it throws they are still
    // pending and a later save() can try again.
    for (Part& p : m_sheets) p.grid->clearEdits();
}

}  // namespace

std::unique_ptr<Workbook> openXlsx(const QString& path) {
    return std::make_unique<XlsxWorkbook>(path);
}

}  // namespace sheet
