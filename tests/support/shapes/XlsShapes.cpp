#include <QHash>
#include <QString>
#include <algorithm>
#include <cstring>

#include "SheetShapes.h"
#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/XlsWorkbook.h"

// The .xls files are made record by record here (BIFF8 in our own compound document writer),
// then, for the container's shapes, damaged in place where a broken writer or a cut copy would.

namespace shapes {

namespace {

using sheet::xls::Record;

enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
};

struct Le {
    QByteArray b;
    Le& u8(int v) {
        b.append(char(v & 0xFF));
        return *this;
    }
    Le& u16(int v) { return u8(v).u8(v >> 8); }
    Le& u32(quint32 v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Le& latin1(const QString& s) {
        b.append(s.toLatin1());
        return *this;
    }
};

Record bof(int kind) {
    return {kBof, Le().u16(0x0600).u16(kind).u16(0x0DBB).u16(1996).u32(0).u32(0x06).b};
}

Record eof() {
    return {kEof, {}};
}

// A sheet of the archer register: the 24 headings, then archers of plain values.
std::vector<QStringList> archerRows(int archers) {
    QStringList heading;
    for (const char* h :
         {"Tessera", "Cognome",   "Nome",        "Classe",   "Compagnia", "Capocaccia",
          "N. CC",   "Data CC",   "Nascita",     "Sesso",    "Indirizzo", "Citta",
          "CAP",     "Provincia", "Caposquadra", "N. CS",    "Data CS",   "Istruttore",
          "N. IS",   "Data IS",   "Email",       "Telefono", "Scadenza",  "Tipo tessera"})
        heading << QString::fromLatin1(h);
    std::vector<QStringList> rows{heading};
    for (int i = 0; i < archers; ++i) {
        QStringList row(24);
        row[0] = QString::number(10000 + i);
        row[1] = QStringLiteral("COGNOME%1").arg(i);
        row[2] = QStringLiteral("NOME%1").arg(i % 50);
        row[3] = QStringLiteral("CUM");
        row[4] = QStringLiteral("06ORZF");
        row[9] = QStringLiteral("F");
        row[23] = QStringLiteral("ASSOCIATIVA");
        rows.push_back(row);
    }
    return rows;
}

// The texts of rows in a shared string table, each once, in order of first use.
struct Strings {
    QStringList texts;
    QHash<QString, int> index;
    int add(const QString& t) {
        const auto found = index.constFind(t);
        if (found != index.constEnd()) return *found;
        index.insert(t, int(texts.size()));
        texts << t;
        return int(texts.size() - 1);
    }
};

// One string as the table holds it: count, width byte (8-bit characters), characters.
QByteArray sstString(const QString& s) {
    return Le().u16(int(s.size())).u8(0).latin1(s).b;
}

struct Book {
    std::vector<QStringList> rows;
    int emptyStringsFirst = 0;     // empty strings ahead of the ones the cells use
    bool stringPerRecord = false;  // each string in a CONTINUE record of its own
    int sheetEntries = 1;          // BOUNDSHEETs, every one pointing at the one worksheet
    bool ownStreams = false;       // ... or each at an empty worksheet of its own after it
    int charactersPerRecord = 0;   // a string's characters cut over CONTINUE records this long
};

QByteArray workbookStream(const Book& book) {
    Strings strings;
    for (int i = 0; i < book.emptyStringsFirst; ++i) strings.texts << QString();
    QList<Record> cells;
    int lastColumn = 0;
    for (std::size_t r = 0; r < book.rows.size(); ++r) {
        const QStringList& row = book.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            if (row[c].isEmpty()) continue;
            lastColumn = std::max(lastColumn, c + 1);
            bool number = false;
            const int value = row[c].toInt(&number);
            Le d;
            d.u16(int(r)).u16(c).u16(15);
            if (number) {
                const double v = value;
                quint64 bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                d.u32(quint32(bits)).u32(quint32(bits >> 32));
                cells.append(Record{kNumber, d.b});
            } else {
                d.u32(quint32(strings.add(row[c])));
                cells.append(Record{kLabelSst, d.b});
            }
        }
    }

    QList<Record> sst{{kSst, Le().u32(quint32(cells.size())).u32(quint32(strings.texts.size())).b}};
    for (const QString& s : strings.texts) {
        if (book.charactersPerRecord > 0) {
            // the header and the first piece here, each further piece after its width byte
            sst.back().data.append(Le().u16(int(s.size())).u8(0).b);
            for (qsizetype at = 0; at < s.size(); at += book.charactersPerRecord) {
                if (at > 0) sst.append(Record{kContinue, QByteArray(1, 0)});
                sst.back().data.append(s.mid(at, book.charactersPerRecord).toLatin1());
            }
            continue;
        }
        const QByteArray bytes = sstString(s);
        const bool fresh = book.stringPerRecord && &s != &strings.texts.front();
        if (fresh || sst.back().data.size() + bytes.size() > 8224)
            sst.append(Record{kContinue, {}});
        sst.back().data.append(bytes);
    }

    QList<Record> sheetRecords{
        bof(0x0010),
        Record{kDimensions,
               Le().u32(0).u32(quint32(book.rows.size())).u16(0).u16(lastColumn).u16(0).b}};
    sheetRecords.append(cells);
    sheetRecords.append(eof());
    const QByteArray firstSheet = sheet::xls::serializeRecords(sheetRecords);
    const QByteArray emptySheet = sheet::xls::serializeRecords({bof(0x0010), eof()});

    const auto globals = [&](quint32 sheetAt) {
        QList<Record> g{bof(0x0005)};
        for (int i = 0; i < book.sheetEntries; ++i) {
            const QString name = QStringLiteral("F%1").arg(i + 1);
            const quint32 at = !book.ownStreams || i == 0
                                   ? sheetAt
                                   : sheetAt + quint32(firstSheet.size()) +
                                         quint32(i - 1) * quint32(emptySheet.size());
            g.append(Record{kBoundSheet,
                            Le().u32(at).u8(0).u8(0).u8(int(name.size())).u8(0).latin1(name).b});
        }
        g.append(sst);
        g.append(eof());
        return sheet::xls::serializeRecords(g);
    };
    QByteArray out = globals(0);
    out = globals(quint32(out.size())) + firstSheet;
    if (book.ownStreams)
        for (int i = 1; i < book.sheetEntries; ++i) out += emptySheet;
    return out;
}

QByteArray pattern(qsizetype size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

sheet::cfb::Entry stream(const QString& name, QByteArray data) {
    sheet::cfb::Entry e;
    e.name = name;
    e.data = std::move(data);
    return e;
}

const QString kDocumentSummary = QStringLiteral("\u0005DocumentSummaryInformation");
const QString kSummary = QStringLiteral("\u0005SummaryInformation");

// The workbook in a compound document, with the two property streams Office writes beside it:
// the document's (5,000 bytes, in sectors of its own) and the summary (200 bytes, in the mini
// stream).
QByteArray document(const Book& book) {
    sheet::cfb::Entry root;
    root.name = QStringLiteral("Root Entry");
    root.storage = true;
    root.classId = QByteArray(16, 0);
    root.children.push_back(stream(QStringLiteral("Workbook"), workbookStream(book)));
    root.children.push_back(stream(kDocumentSummary, pattern(5000, 1)));
    root.children.push_back(stream(kSummary, pattern(200, 2)));
    return sheet::cfb::write(root);
}

quint32 get32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
qsizetype sectorAt(quint32 n) {
    return (qsizetype(n) + 1) * 512;
}
// The table's entry for sector n (the documents here have one sector of the table).
qsizetype fatEntry(const QByteArray& b, quint32 n) {
    return sectorAt(get32(b, 76)) + 4 * qsizetype(n);
}
// The directory entry with this name (the documents here have one directory sector).
qsizetype entryNamed(const QByteArray& b, const QString& name) {
    const qsizetype dir = sectorAt(get32(b, 48));
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = dir + 128 * i;
        QString n;
        for (int k = 0; k < 32 && (b[at + 2 * k] != 0 || b[at + 2 * k + 1] != 0); ++k)
            n += QChar(char16_t(quint8(b[at + 2 * k]) | quint8(b[at + 2 * k + 1]) << 8));
        if (n == name) return at;
    }
    return dir;  // not reached for the names used here
}
qsizetype startOf(const QByteArray& b, const QString& name) {
    return entryNamed(b, name) + 116;
}
qsizetype sizeOf(const QByteArray& b, const QString& name) {
    return entryNamed(b, name) + 120;
}

// An archer register of 60 archers (its workbook stream in sectors of its own), damaged only
// outside the sheet.
Shape outsideTheSheet(const char* name, std::function<void(QByteArray&)> damage) {
    return {QString::fromLatin1(name),
            QStringLiteral("arcieri.xls"),
            {QStringLiteral("update-archers"), QStringLiteral("--keep-manual"),
             QStringLiteral("--keep-missing")},
            [damage] {
                QByteArray b = document(Book{archerRows(60)});
                damage(b);
                return b;
            },
            true};
}

}  // namespace

std::vector<Shape> xlsShapes() {
    const QStringList archers{QStringLiteral("update-archers"), QStringLiteral("--keep-manual"),
                              QStringLiteral("--keep-missing")};
    std::vector<Shape> out;
    // the strings the cells use at the end of a table split over a record per string
    for (int n : {40000, 80000, 140000})
        out.push_back({QStringLiteral("xls_strings_over_%1_continues").arg(n),
                       QStringLiteral("arcieri.xls"), archers,
                       [n] {
                           Book book{archerRows(3), n, true};
                           return document(book);
                       },
                       true});
    // every sheet entry naming the one worksheet of 1,200 archers
    for (int n : {1000, 25000})
        out.push_back({QStringLiteral("xls_%1_sheets_one_stream").arg(n),
                       QStringLiteral("arcieri.xls"), archers,
                       [n] {
                           Book book{archerRows(1200)};
                           book.sheetEntries = n;
                           return document(book);
                       },
                       true});
    // as many sheets as fit in the file, each a stream of its own
    out.push_back({QStringLiteral("xls_20000_sheets_each_its_own"), QStringLiteral("arcieri.xls"),
                   archers,
                   [] {
                       Book book{archerRows(3)};
                       book.sheetEntries = 20000;
                       book.ownStreams = true;
                       return document(book);
                   },
                   true});
    // the surname of 32,767 characters, one character a CONTINUE record
    out.push_back({QStringLiteral("xls_string_of_32767_over_a_record_each"),
                   QStringLiteral("arcieri.xls"), archers,
                   [] {
                       Book book{archerRows(3)};
                       book.rows[1][1] = QString(32767, u'A');
                       book.charactersPerRecord = 1;
                       return document(book);
                   },
                   true});
    out.push_back(outsideTheSheet("xls_properties_start_not_a_sector", [](QByteArray& b) {
        set32(b, startOf(b, kDocumentSummary), 0xFFFFFFFD);
    }));
    out.push_back(outsideTheSheet("xls_properties_start_past_the_end", [](QByteArray& b) {
        set32(b, startOf(b, kDocumentSummary), quint32(b.size() / 512 + 100));
    }));
    out.push_back(outsideTheSheet("xls_properties_overlap_the_workbook", [](QByteArray& b) {
        set32(b, startOf(b, kDocumentSummary), get32(b, startOf(b, QStringLiteral("Workbook"))));
    }));
    out.push_back(outsideTheSheet("xls_properties_chain_short", [](QByteArray& b) {
        set32(b, fatEntry(b, get32(b, startOf(b, kDocumentSummary)) + 1), 0xFFFFFFFE);
    }));
    out.push_back(outsideTheSheet("xls_summary_start_past_the_mini_stream",
                                  [](QByteArray& b) { set32(b, startOf(b, kSummary), 5000); }));
    out.push_back(outsideTheSheet("xls_workbook_size_past_its_chain", [](QByteArray& b) {
        const qsizetype at = sizeOf(b, QStringLiteral("Workbook"));
        set32(b, at, get32(b, at) + 3000);
    }));
    // the table of sectors comes last in the file: a copy cut short loses its unused tail
    out.push_back(outsideTheSheet("xls_cut_200_bytes_in_the_last_table_sector",
                                  [](QByteArray& b) { b.chop(200); }));
    return out;
}

}  // namespace shapes
