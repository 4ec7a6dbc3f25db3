#include "XlsCells.h"

#include <QHash>
#include <cstring>
#include <optional>

#include "platform/sheet/SheetLimits.h"

namespace sheet::xls::detail {

namespace {

// An XLUnicodeString: a 16-bit count, then the characters after the byte of their width.
QString unicodeString(const QByteArray& b, qsizetype at) {
    return shortUnicodeString(b, at + 2, u16(b, at));
}

QString errorText(quint8 code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULLO!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALORE!");
        case 0x17:
            return QStringLiteral("#RIF!");
        case 0x1D:
            return QStringLiteral("#NOME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        default:
            return QStringLiteral("#N/D");
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("VERO") : QStringLiteral("FALSO");
}

// An RK number: 30 bits of either a whole number or the top of a double, maybe divided by 100.
double rkValue(quint32 rk) {
    double value = 0;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

class CellReader {
  public:
    CellReader(const Sst& sst, const NumberFormats& formats, GridSheet& sheet)
        : m_sst(sst), m_formats(formats), m_sheet(sheet) {}

    void read(const QList<Record>& records) {
        int depth = 0;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            // a chart embedded in the sheet has records of its own, none of them cells
            if (r.type == kBof) ++depth;
            if (r.type == kEof) --depth;
            if (depth != 1) continue;
            if (r.type == kString && m_awaitingText) {
                setText(m_awaitingText->first, m_awaitingText->second, stringResult(records, i));
                m_awaitingText.reset();
                continue;
            }
            // a formula's text comes after the shared or array formula it may define
            if (r.type != kShrFmla && r.type != kArray && r.type != kTable) m_awaitingText.reset();
            cell(r);
        }
    }

  private:
    // The rows and columns a worksheet says its cells take (DIMENSIONS). Only a claim: some
    // programs write it wrong, so a cell outside it is read all the same (every cell is held to
    // the format's limits anyway); a second one, or one past the limits, is a damaged sheet.
    void dimensions(const QByteArray& d) {
        if (m_sawDimensions) damaged("un foglio dichiara due volte la sua estensione");
        m_sawDimensions = true;
        need(d, 0, 12);
        if (u32(d, 4) > quint32(kXlsMaxRows) || u16(d, 10) > quint32(kXlsMaxColumns))
            damaged(QString::fromUtf8("un foglio dichiara più di %1 righe o %2 colonne")
                        .arg(kXlsMaxRows)
                        .arg(kXlsMaxColumns));
    }

    void check(quint32 row, quint32 column) const {
        if (column >= quint32(kXlsMaxColumns))
            damaged(QString::fromUtf8("una cella della riga %1 è oltre la colonna %2")
                        .arg(row + 1)
                        .arg(kXlsMaxColumns));
    }

    static QString name(quint32 row, quint32 column) {
        return columnName(int(column) + 1) + QString::number(row + 1);
    }

    void setText(quint32 row, quint32 column, const QString& text) {
        m_sheet.set(int(row) + 1, int(column) + 1, text);
    }

    QString numberText(double value, int xf, quint32 row, quint32 column) const {
        if (!m_formats.isDate(xf)) return sheet::numberText(value);
        const std::optional<QString> date = serialText(value, m_formats.base1904);
        if (!date)
            damaged(QString::fromUtf8("la cella %1 contiene una data che non esiste (numero di "
                                      "serie %2)")
                        .arg(name(row, column), sheet::numberText(value)));
        return *date;
    }

    // A run of cells (MULRK, MULBLANK): row, first column, width bytes a cell, last column.
    int runLength(const QByteArray& d, int width) const {
        need(d, 0, 6 + width + 2);
        const int first = u16(d, 2), last = u16(d, d.size() - 2);
        if ((d.size() - 6) % width != 0 || last < first ||
            last - first + 1 != (d.size() - 6) / width)
            damaged("una sequenza di celle è incoerente");
        check(u16(d, 0), quint32(first));
        check(u16(d, 0), quint32(last));
        return last - first + 1;
    }

    void cell(const Record& r) {
        const QByteArray& d = r.data;
        switch (r.type) {
            case kDimensions:
                dimensions(d);
                return;
            case kLabelSst: {
                need(d, 0, 10);
                const quint32 index = u32(d, 6);
                if (index >= m_sst.strings.size())
                    damaged(QString::fromUtf8("la cella %1 rimanda a un testo che non esiste")
                                .arg(name(u16(d, 0), u16(d, 2))));
                at(d, m_sst.strings[index].text);
                return;
            }
            case kLabel:
            case kRString:
                need(d, 0, 9);
                at(d, unicodeString(d, 6));
                return;
            case kNumber:
                need(d, 0, 14);
                at(d, numberText(f64(d, 6), u16(d, 4), u16(d, 0), u16(d, 2)));
                return;
            case kRk:
                need(d, 0, 10);
                at(d, numberText(rkValue(u32(d, 6)), u16(d, 4), u16(d, 0), u16(d, 2)));
                return;
            case kMulRk: {
                const int n = runLength(d, 6);
                const quint16 row = u16(d, 0), first = u16(d, 2);
                for (int k = 0; k < n; ++k)
                    setText(
                        row, first + k,
                        numberText(rkValue(u32(d, 6 + 6 * k)), u16(d, 4 + 6 * k), row, first + k));
                return;
            }
            case kBlank:
                need(d, 0, 6);
                at(d, QString());
                return;
            case kMulBlank:
                runLength(d, 2);  // empty cells: only their place is checked
                return;
            case kBoolErr:
                need(d, 0, 8);
                at(d, u8(d, 7) ? errorText(u8(d, 6)) : boolText(u8(d, 6)));
                return;
            case kFormula:
                formula(d);
                return;
            default:
                return;
        }
    }

    void at(const QByteArray& d, const QString& text) {
        const quint16 row = u16(d, 0), column = u16(d, 2);
        check(row, column);
        setText(row, column, text);
    }

    // The cached result of a formula; a text result comes in the STRING record after it.
    void formula(const QByteArray& d) {
        need(d, 0, 20);
        const quint16 row = u16(d, 0), column = u16(d, 2);
        if (u16(d, 12) != 0xFFFF) {
            at(d, numberText(f64(d, 6), u16(d, 4), row, column));
            return;
        }
        switch (u8(d, 6)) {
            case 0:
                at(d, QString());
                m_awaitingText = {row, column};
                return;
            case 1:
                at(d, boolText(u8(d, 8)));
                return;
            case 2:
                at(d, errorText(u8(d, 8)));
                return;
            default:
                at(d, QString());
                return;
        }
    }

    // The text of a STRING record, which may go on in CONTINUE records.
    static QString stringResult(const QList<Record>& records, qsizetype i) {
        QList<QByteArray> segments{records[i].data};
        for (qsizetype k = i + 1; k < records.size() && records[k].type == kContinue; ++k)
            segments.append(records[k].data);
        SegmentReader in(segments);
        const quint16 cch = in.word();
        return in.characters(cch, in.byte() & 0x01);
    }

    const Sst& m_sst;
    const NumberFormats& m_formats;
    GridSheet& m_sheet;
    bool m_sawDimensions = false;
    std::optional<std::pair<quint16, quint16>> m_awaitingText;
};

}  // namespace

NumberFormats NumberFormats::of(const Substream& globals) {
    NumberFormats out;
    QHash<int, bool> customDate;  // FORMAT records come before the XFs that use them
    for (const Record& r : globals.records) {
        if (r.type == kDateMode) {
            out.base1904 = u16(r.data, 0) == 1;
        } else if (r.type == kFormat) {
            customDate.insert(u16(r.data, 0), isDateFormatCode(unicodeString(r.data, 2)));
        } else if (r.type == kXf) {
            const int id = u16(r.data, 2);
            out.dateXf.push_back(customDate.contains(id) ? customDate.value(id)
                                                         : isDateFormatId(id));
        }
    }
    return out;
}

void readCells(const QList<Record>& records, const Sst& sst, const NumberFormats& formats,
               GridSheet& sheet) {
    CellReader(sst, formats, sheet).read(records);
}

}  // namespace sheet::xls::detail
