#include "OdsWorkbook.h"

#include <QDate>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/SheetLimits.h"
#include "platform/sheet/ZipArchive.h"

namespace sheet {

namespace {

const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// A count an attribute gives (repeats, spaces): 1 when it is missing or no positive number, and
// never more than `most` (which callers set one past the format's limit, so that a count too
// large for the format, however large, is refused where it would fill something).
qint64 count(const QXmlStreamReader& xml, const QString& ns, const char* name, qint64 most) {
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView digits = attributes.value(ns, QLatin1String(name));
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (ok) return std::clamp<qint64>(n, 1, most);
    // all digits but too long for a number: the most
    const bool huge = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                       [](QChar c) { return c.isDigit(); });
    return huge ? most : 1;
}

// The text of a cell's paragraphs, as the program that wrote it shows it. Only the text
// elements count: a comment (office:annotation), a drawing, a table inside the cell or a note
// is no part of what the cell shows, and is skipped whole. The text is refused as soon as it
// grows past what a cell holds.
QString paragraphs(XmlPart& part, const CellBudget& budget) {
    QStringList lines;
    QString line;
    qint64 total = 0;  // of the lines so far, with their breaks
    int depth = 1;     // inside the cell
    bool inParagraph = false;
    auto grow = [&](qint64 more) { budget.checkText(total + line.size() + more); };
    while (depth > 0 && part.next()) {
        QXmlStreamReader& xml = part.xml();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (xml.namespaceUri() != kText || name == QLatin1String("note")) {
                part.skipElement();
                continue;
            }
            ++depth;
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                inParagraph = true;
                line.clear();
            } else if (name == QLatin1String("s")) {
                const qint64 spaces = count(xml, kText, "c", qint64(kMaxCellText) + 1);
                grow(spaces);
                line += QString(spaces, u' ');
            } else if (name == QLatin1String("tab")) {
                grow(1);
                line += u'\t';
            } else if (name == QLatin1String("line-break")) {
                grow(1);
                line += u'\n';
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.namespaceUri() == kText &&
                (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))) {
                if (!lines.isEmpty()) ++total;  // the line break before it
                total += line.size();
                lines << line;
                line.clear();
                inParagraph = false;
            }
        } else if (xml.isCharacters() && inParagraph) {
            grow(xml.text().size());
            line += xml.text();
        }
    }
    return lines.join(u'\n');
}

// A cell's text from its typed value; the paragraphs only for text.
QString cellText(XmlPart& part, const CellBudget& budget) {
    const QXmlStreamAttributes a = part.xml().attributes();
    const QStringView type = a.value(kOffice, QLatin1String("value-type"));
    QString text;
    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency")) {
        bool ok = false;
        const double number = a.value(kOffice, QLatin1String("value")).toDouble(&ok);
        if (ok) text = numberText(number);
    } else if (type == QLatin1String("date")) {
        const QString value = a.value(kOffice, QLatin1String("date-value")).toString();
        const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
        if (date.isValid()) text = date.toString(QStringLiteral("dd/MM/yyyy"));
    } else if (type == QLatin1String("boolean")) {
        text = a.value(kOffice, QLatin1String("boolean-value")) == QLatin1String("true")
                   ? QStringLiteral("VERO")
                   : QStringLiteral("FALSO");
    } else if (a.hasAttribute(kOffice, QLatin1String("string-value"))) {
        text = a.value(kOffice, QLatin1String("string-value")).toString();
        budget.checkText(text.size());
    }
    const QString shown = paragraphs(part, budget);  // reads to the cell's end
    return text.isEmpty() && (type.isEmpty() || type == QLatin1String("string") ||
                              type == QLatin1String("time"))
               ? shown
               : text;
}

class OdsWorkbook : public Workbook {
  public:
    explicit OdsWorkbook(const QString& path) : Workbook(path) {
        ZipArchive zip(path, ZipArchive::Mode::Read);
        read(zip);
        if (m_sheets.empty())
            throw SheetError(
                QStringLiteral("Il file %1 non contiene fogli.").arg(QFileInfo(path).fileName()));
    }

    Format format() const override { return Format::Ods; }
    int sheetCount() const override { return static_cast<int>(m_sheets.size()); }
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(QStringLiteral("Il file %1 non ha il foglio %2.")
                                 .arg(QFileInfo(path()).fileName())
                                 .arg(position));
        return *m_sheets[position - 1];
    }
    void save() override {
        throw SheetError(QString::fromUtf8("Il file %1 è in formato .ods, che il programma legge "
                                           "ma non scrive: salvarlo come .xls o .xlsx.")
                             .arg(QFileInfo(path()).fileName()));
    }

  private:
    void read(const ZipArchive& zip);

    std::vector<std::unique_ptr<GridSheet>> m_sheets;
};

// Rows and cells repeat: an empty run only moves the position on (a sheet saved by LibreOffice
// ends in one that reaches the last row and column), a run with text is there as many times,
// within the format's limits and the budget of cells; what lies past the limits is refused only
// when it holds something. A row repeated is kept once by the sheet (its copies are counted
// against the budget all the same), so that a row a million times costs one row.
void OdsWorkbook::read(const ZipArchive& zip) {
    XmlPart part(zip, QStringLiteral("content.xml"));
    CellBudget budget(path());
    GridSheet* grid = nullptr;
    qint64 row = 0;
    qint64 column = 0;
    qint64 rowRepeat = 1;
    QVector<std::pair<int, QString>> rowCells;  // the current row's cells, to repeat it
    while (part.next()) {
        QXmlStreamReader& xml = part.xml();
        if (xml.namespaceUri() != kTable) continue;
        const QStringView name = xml.name();
        if (xml.isStartElement() && name == QLatin1String("table")) {
            budget.takeSheet();
            m_sheets.push_back(std::make_unique<GridSheet>());
            grid = m_sheets.back().get();
            row = 0;
        } else if (grid && xml.isStartElement() && name == QLatin1String("table-row")) {
            // a position past the last row stays just past it, however many rows come
            row = std::min<qint64>(row + 1, qint64(kOpenMaxRows) + 1);
            column = 0;
            rowCells.clear();
            rowRepeat = count(xml, kTable, "number-rows-repeated", qint64(kOpenMaxRows) + 1);
        } else if (grid && xml.isEndElement() && name == QLatin1String("table-row")) {
            if (!rowCells.isEmpty() && rowRepeat > 1) {
                budget.checkPlace(row + rowRepeat - 1, rowCells.last().first);
                qint64 characters = 0;
                for (const auto& cell : rowCells) characters += cell.second.size();
                budget.takeCopies(rowCells.size(), characters, rowRepeat - 1);
                grid->repeatRow(static_cast<int>(row), static_cast<int>(rowRepeat - 1));
                row += rowRepeat - 1;
            } else if (rowCells.isEmpty()) {
                row = std::min<qint64>(row + rowRepeat - 1, qint64(kOpenMaxRows) + 1);
            }
        } else if (grid && xml.isStartElement() &&
                   (name == QLatin1String("table-cell") ||
                    name == QLatin1String("covered-table-cell"))) {
            const qint64 repeat =
                count(xml, kTable, "number-columns-repeated", qint64(kOpenMaxColumns) + 1);
            const QString text = cellText(part, budget);
            if (text.isEmpty()) {
                column = std::min<qint64>(column + repeat, qint64(kOpenMaxColumns) + 1);
                continue;
            }
            budget.checkPlace(row, column + repeat);
            budget.checkRoom(repeat);
            for (qint64 i = 0; i < repeat; ++i) {
                ++column;
                budget.take(text);
                grid->set(static_cast<int>(row), static_cast<int>(column), text);
                rowCells.append({static_cast<int>(column), text});
            }
        }
    }
}

}  // namespace

std::unique_ptr<Workbook> openOds(const QString& path) {
    return std::make_unique<OdsWorkbook>(path);
}

}  // namespace sheet
