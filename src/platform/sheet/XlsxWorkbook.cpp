#include "XlsxWorkbook.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/SheetLimits.h"
#include "platform/sheet/ZipArchive.h"

namespace sheet {

namespace {

// The row and column of a reference such as "AB12"; the column alone when the row is missing.
bool splitReference(QStringView ref, int& row, int& column) {
    column = 0;
    int i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    return column > 0 && ok;
}

// Every <t> text inside the current element (skipping phonetic runs), up to its end.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QString partPath(const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    return QStringLiteral("xl/") + target;
}

class XlsxWorkbook : public Workbook {
  public:
    explicit XlsxWorkbook(const QString& path) : Workbook(path) { load(); }

    Format format() const override { return Format::Xlsx; }
    int sheetCount() const override { return static_cast<int>(m_sheets.size()); }
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(
                QStringLiteral("Il file %1 non ha il foglio %2").arg(path()).arg(position));
        return *m_sheets[position - 1].grid;
    }
    void save() override;

  private:
    struct Part {
        QString xml;  // its path in the archive
        std::unique_ptr<GridSheet> grid;
    };
    void load();
    void readWorkbook(const ZipArchive& zip);
    void readSharedStrings(const ZipArchive& zip);
    void readStyles(const ZipArchive& zip);
    void readSheet(const QByteArray& xml, GridSheet& grid);
    QString cellText(const QString& type, const QString& style, const QString& value,
                     const QString& inlineText) const;
    QByteArray rewrite(const QByteArray& xml, const GridSheet& grid) const;
    [[noreturn]] void broken(const QXmlStreamReader& xml, const QString& part) const {
        throw SheetError(QString::fromUtf8("Il file %1 è danneggiato (%2: %3)")
                             .arg(path(), part, xml.errorString()));
    }

    std::vector<Part> m_sheets;
    QStringList m_shared;
    QVector<bool> m_dateStyle;  // per cell format
    bool m_base1904 = false;
};

void XlsxWorkbook::load() {
    ZipArchive zip(path(), ZipArchive::Mode::Read);
    readSharedStrings(zip);
    readStyles(zip);
    readWorkbook(zip);
    for (Part& p : m_sheets) {
        p.grid = std::make_unique<GridSheet>();
        readSheet(zip.read(p.xml), *p.grid);
    }
}

void XlsxWorkbook::readWorkbook(const ZipArchive& zip) {
    QHash<QString, QString> targets;  // relationship id -> part
    const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    QXmlStreamReader rels(zip.read(relsName));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship"))
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                           partPath(rels.attributes().value(QLatin1String("Target")).toString()));
    }
    if (rels.hasError()) broken(rels, relsName);
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView d = xml.attributes().value(QLatin1String("date1904"));
            m_base1904 = d == QLatin1String("1") || d == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            QString id;
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id")) id = a.value().toString();
            if (!targets.contains(id)) broken(xml, QStringLiteral("xl/workbook.xml"));
            m_sheets.push_back({targets.value(id), nullptr});
        }
    }
    if (xml.hasError()) broken(xml, QStringLiteral("xl/workbook.xml"));
    if (m_sheets.empty())
        throw SheetError(QStringLiteral("Il file %1 non contiene fogli").arg(path()));
}

void XlsxWorkbook::readSharedStrings(const ZipArchive& zip) {
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.contains(name)) return;
    QXmlStreamReader xml(zip.read(name));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) m_shared << elementText(xml);
    }
    if (xml.hasError()) broken(xml, name);
}

void XlsxWorkbook::readStyles(const ZipArchive& zip) {
    const QString name = QStringLiteral("xl/styles.xml");
    if (!zip.contains(name)) return;
    QXmlStreamReader xml(zip.read(name));
    QHash<int, bool> customDate;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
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
                m_dateStyle << (customDate.contains(id) ? customDate.value(id)
                                                        : isDateFormatId(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError()) broken(xml, name);
}

QString XlsxWorkbook::cellText(const QString& type, const QString& style, const QString& value,
                               const QString& inlineText) const {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        return ok && index >= 0 && index < m_shared.size() ? m_shared[index] : QString();
    }
    if (type == QLatin1String("inlineStr")) return inlineText;
    if (type == QLatin1String("str") || type == QLatin1String("e")) return value;
    if (type == QLatin1String("b"))
        return value.isEmpty()               ? QString()
               : value == QLatin1String("1") ? QStringLiteral("VERO")
                                             : QStringLiteral("FALSO");
    if (value.isEmpty()) return {};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return value;
    const int xf = style.toInt();
    if (xf >= 0 && xf < m_dateStyle.size() && m_dateStyle[xf]) {
        const std::optional<QString> date = serialText(number, m_base1904);
        if (!date)
            throw SheetError(QString::fromUtf8("Il file %1 contiene una data non valida (numero "
                                               "di serie %2)")
                                 .arg(path(), value));
        return *date;
    }
    return numberText(number);
}

void XlsxWorkbook::readSheet(const QByteArray& data, GridSheet& grid) {
    QXmlStreamReader xml(data);
    int row = 0;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            row = r > 0 ? r : row + 1;
            column = 0;
        } else if (xml.name() == QLatin1String("c")) {
            int r = 0, c = 0;
            if (splitReference(xml.attributes().value(QLatin1String("r")), r, c)) {
                row = r;
                column = c;
            } else {
                ++column;
            }
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            const QString style = xml.attributes().value(QLatin1String("s")).toString();
            QString value;
            QString inlineText;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                    inlineText = elementText(xml);
                else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
            }
            grid.set(row, column, cellText(type, style, value, inlineText));
        }
    }
    if (xml.hasError()) broken(xml, QStringLiteral("foglio"));
}

// Copies the sheet's XML token by token; the cells written are put in place of the old ones (or
// added, rows included, in row and column order) with the old cell's format.
QByteArray XlsxWorkbook::rewrite(const QByteArray& data, const GridSheet& grid) const {
    QMap<int, QMap<int, QVariant>> pending;  // row -> column -> value
    for (auto it = grid.edits().cbegin(); it != grid.edits().cend(); ++it)
        pending[it.key().first][it.key().second] = it.value();

    QByteArray out;
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);
    QXmlStreamWriter w(&out);
    auto writeCell = [&w](int row, int column, const QVariant& value, const QString& style) {
        w.writeStartElement(QStringLiteral("c"));
        w.writeAttribute(QStringLiteral("r"), columnName(column) + QString::number(row));
        if (!style.isEmpty()) w.writeAttribute(QStringLiteral("s"), style);
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            w.writeStartElement(QStringLiteral("is"));
            w.writeStartElement(QStringLiteral("t"));
            if (text != text.trimmed())
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(text);
            w.writeEndElement();
            w.writeEndElement();
        } else {
            w.writeTextElement(QStringLiteral("v"), QString::number(value.toLongLong()));
        }
        w.writeEndElement();
    };
    auto writeRowCells = [&](int row, QMap<int, QVariant>& cells, int beforeColumn) {
        while (!cells.isEmpty() && cells.firstKey() < beforeColumn) {
            writeCell(row, cells.firstKey(), cells.first(), {});
            cells.erase(cells.begin());
        }
    };
    auto writeNewRows = [&](int beforeRow) {
        while (!pending.isEmpty() && pending.firstKey() < beforeRow) {
            const int row = pending.firstKey();
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row));
            writeRowCells(row, pending.first(), INT_MAX);
            w.writeEndElement();
            pending.erase(pending.begin());
        }
    };
    auto copyElement = [&]() {  // the current start element and everything in it
        int depth = 0;
        do {
            if (xml.isStartElement()) ++depth;
            if (xml.isEndElement()) --depth;
            w.writeCurrentToken(xml);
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

    int row = 0;
    int column = 0;
    bool inRow = false;
    QMap<int, QVariant> rowCells;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("dimension")) {
            w.writeStartElement(xml.qualifiedName().toString());
            w.writeAttribute(QStringLiteral("ref"),
                             QStringLiteral("A1:%1%2")
                                 .arg(columnName(std::max(1, grid.lastColumn())))
                                 .arg(std::max(1, grid.lastRow())));
            skipElement();
            w.writeEndElement();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            row = r > 0 ? r : row + 1;
            column = 0;
            writeNewRows(row);
            rowCells = pending.take(row);
            inRow = true;
            w.writeCurrentToken(xml);
        } else if (inRow && xml.isStartElement() && xml.name() == QLatin1String("c")) {
            int r = 0, c = 0;
            column =
                splitReference(xml.attributes().value(QLatin1String("r")), r, c) ? c : column + 1;
            writeRowCells(row, rowCells, column);
            if (rowCells.contains(column)) {
                writeCell(row, column, rowCells.take(column),
                          xml.attributes().value(QLatin1String("s")).toString());
                skipElement();
            } else {
                copyElement();
            }
        } else if (inRow && xml.isEndElement() && xml.name() == QLatin1String("row")) {
            writeRowCells(row, rowCells, INT_MAX);
            inRow = false;
            w.writeCurrentToken(xml);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("sheetData")) {
            writeNewRows(INT_MAX);
            w.writeCurrentToken(xml);
        } else {
            w.writeCurrentToken(xml);
        }
    }
    if (xml.hasError()) broken(xml, QStringLiteral("foglio"));
    return out;
}

void XlsxWorkbook::save() {
    ZipArchive zip(path(), ZipArchive::Mode::Write);
    bool changed = false;
    for (Part& p : m_sheets) {
        if (p.grid->edits().isEmpty()) continue;
        zip.replace(p.xml, rewrite(zip.read(p.xml), *p.grid));
        changed = true;
    }
    if (!changed) return;
    zip.commit();
    for (Part& p : m_sheets) p.grid->clearEdits();
}

}  // namespace

std::unique_ptr<Workbook> openXlsx(const QString& path) {
    return std::make_unique<XlsxWorkbook>(path);
}

}  // namespace sheet
