#include "OdsWorkbook.h"

#include <QDate>
#include <QXmlStreamReader>
#include <vector>

#include "platform/sheet/GridSheet.h"
#include "platform/sheet/ZipArchive.h"

namespace sheet {

namespace {

const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
constexpr int kMaxColumns = 16384;

// The text of a cell's paragraphs, as the program that wrote it shows it.
QString paragraphs(QXmlStreamReader& xml) {
    QStringList lines;
    QString line;
    int depth = 1;  // inside the cell
    bool inParagraph = false;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QStringView name = xml.name();
            if (xml.namespaceUri() != kText) continue;
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                inParagraph = true;
                line.clear();
            } else if (name == QLatin1String("s")) {
                const int count = xml.attributes().value(kText, QLatin1String("c")).toInt();
                line += QString(std::max(1, count), u' ');
            } else if (name == QLatin1String("tab")) {
                line += u'\t';
            } else if (name == QLatin1String("line-break")) {
                line += u'\n';
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.namespaceUri() == kText &&
                (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))) {
                lines << line;
                inParagraph = false;
            }
        } else if (xml.isCharacters() && inParagraph) {
            line += xml.text();
        }
    }
    return lines.join(u'\n');
}

// A cell's text from its typed value; the paragraphs only for text.
QString cellText(QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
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
    }
    const QString shown = paragraphs(xml);  // reads to the cell's end
    return text.isEmpty() && (type.isEmpty() || type == QLatin1String("string") ||
                              type == QLatin1String("time"))
               ? shown
               : text;
}

class OdsWorkbook : public Workbook {
  public:
    explicit OdsWorkbook(const QString& path) : Workbook(path) {
        ZipArchive zip(path, ZipArchive::Mode::Read);
        read(zip.read(QStringLiteral("content.xml")));
        if (m_sheets.empty())
            throw SheetError(QStringLiteral("Il file %1 non contiene fogli").arg(path));
    }

    Format format() const override { return Format::Ods; }
    int sheetCount() const override { return static_cast<int>(m_sheets.size()); }
    Sheet& sheet(int position) override {
        if (position < 1 || position > sheetCount())
            throw SheetError(
                QStringLiteral("Il file %1 non ha il foglio %2").arg(path()).arg(position));
        return *m_sheets[position - 1];
    }
    void save() override {
        throw SheetError(QString::fromUtf8("Il file %1 è in formato .ods, che il programma legge "
                                           "ma non scrive: salvarlo come .xls o .xlsx")
                             .arg(path()));
    }

  private:
    void read(const QByteArray& content);

    std::vector<std::unique_ptr<GridSheet>> m_sheets;
};

void OdsWorkbook::read(const QByteArray& content) {
    QXmlStreamReader xml(content);
    GridSheet* grid = nullptr;
    int row = 0;
    int column = 0;
    int rowRepeat = 1;
    QVector<std::pair<int, QString>> rowCells;  // the current row's cells, to repeat it
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.namespaceUri() != kTable) continue;
        const QStringView name = xml.name();
        if (xml.isStartElement() && name == QLatin1String("table")) {
            m_sheets.push_back(std::make_unique<GridSheet>());
            grid = m_sheets.back().get();
            row = 0;
        } else if (grid && xml.isStartElement() && name == QLatin1String("table-row")) {
            ++row;
            column = 0;
            rowCells.clear();
            rowRepeat = std::max(
                1, xml.attributes().value(kTable, QLatin1String("number-rows-repeated")).toInt());
        } else if (grid && xml.isEndElement() && name == QLatin1String("table-row")) {
            // a repeated row with something in it is there as many times (empty ones only count)
            for (int again = 1; again < rowRepeat && !rowCells.isEmpty(); ++again) {
                ++row;
                for (const auto& [c, text] : rowCells) grid->set(row, c, text);
            }
            if (rowCells.isEmpty()) row += rowRepeat - 1;
        } else if (grid && xml.isStartElement() &&
                   (name == QLatin1String("table-cell") ||
                    name == QLatin1String("covered-table-cell"))) {
            const int repeat = std::max(
                1,
                xml.attributes().value(kTable, QLatin1String("number-columns-repeated")).toInt());
            const QString text = cellText(xml);
            for (int i = 0; i < repeat && column < kMaxColumns; ++i) {
                ++column;
                if (text.isEmpty()) {
                    column += repeat - i - 1;  // the rest of an empty run
                    break;
                }
                grid->set(row, column, text);
                rowCells.append({column, text});
            }
        }
    }
    if (xml.hasError())
        throw SheetError(
            QString::fromUtf8("Il file %1 è danneggiato (%2)").arg(path(), xml.errorString()));
}

}  // namespace

std::unique_ptr<Workbook> openOds(const QString& path) {
    return std::make_unique<OdsWorkbook>(path);
}

}  // namespace sheet
