/*
 * Each case yields the bytes of a whole document, derived from one real register by changing its
 * records or the raw bytes of its stream. The test writes them to a file and opens it through
 * Workbook. A case with a reason must be refused with that text in the message; one without may
 * also be read, and then the extent of each sheet must stay within the limits of the format.
 * Record edits go through Parts, which sets the position of the sheet right again, so that only
 * the intended damage remains.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "platform/sheet/SheetLimits.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsTestBytes.h"
#include "platform/sheet/XlsWorkbook.h"

// Mutated copies of a real register, made with the record layer: each is read or refused with a
// SheetError that names the file, and never crashes the program or takes unbounded memory (the
// sanitized build shows a crash or a wild read at once).

namespace {

using sheet::SheetError;
using sheet::xls::Record;
using xlstest::Bytes;
using xlstest::readAll;

enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kFormula = 0x0006,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kWindow2 = 0x023E,
};

// Read from disk on first use and then shared by the cases; it is handed out as const, and edits
// work on records or streams derived from it.
const QByteArray& archers() {
    static const QByteArray bytes =
        readAll(QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/arcieri.xls"));
    return bytes;
}

// Overwrites two bytes, low byte first as the format stores them: 300 becomes 2C 01. It never
// lengthens the array, so at + 1 must lie inside it.
void set16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
// Low half first, then the high half two bytes on: 0x7FFFFF00 is written as 00 FF FF 7F.
void set32(QByteArray& b, int at, quint32 v) {
    set16(b, at, int(v & 0xFFFF));
    set16(b, at + 2, int(v >> 16));
}

// The register's workbook stream as substreams: globals first, then the sheet.
struct Parts {
    QList<Record> globals;
    QList<Record> sheet;

    static Parts of(const QByteArray& document) {
        Parts p;
        // Depth follows nested BOF and EOF pairs, so a substream inside the sheet does not count
        // as a new part. All that follows the globals is kept together in sheet.
        int depth = 0, index = -1;
        for (const Record& r : sheet::xls::parseRecords(sheet::xls::workbookStream(document))) {
            if (r.type == kBof && depth++ == 0) ++index;
            (index == 0 ? p.globals : p.sheet).append(r);
            if (r.type == kEof) --depth;
        }
        return p;
    }

    // Takes the list as an argument so that it serves both globals and sheet. A missing type fails
    // the test but still returns 0, so callers go on with the first record and the list must not
    // be empty.
    int find(QList<Record>& records, quint16 type) const {
        for (int i = 0; i < records.size(); ++i)
            if (records[i].type == type) return i;
        ADD_FAILURE() << "record " << type << " assente nel campione";
        return 0;
    }
    // The reference points into the list: use it before inserting records, which may move them.
    Record& first(quint16 type) { return sheet[find(sheet, type)]; }
    // Records put into the sheet's cell table, before its WINDOW2.
    void addCells(const QList<Record>& cells) {
        // The position is found once and each record goes one place further, so the cells keep
        // their order; a STRING record, for one, must directly follow its FORMULA.
        const int at = find(sheet, kWindow2);
        for (int i = 0; i < cells.size(); ++i) sheet.insert(at + i, cells[i]);
    }

    // The stream with the sheet's position in BOUNDSHEET set right.
    QByteArray stream() {
        // Serialized once just to learn its length, which is where the sheet begins. Setting the
        // position changes four bytes and no length, so the second serialization below fits it.
        const QByteArray head = sheet::xls::serializeRecords(globals);
        set32(globals[find(globals, kBoundSheet)].data, 0, quint32(head.size()));
        return sheet::xls::serializeRecords(globals) + sheet::xls::serializeRecords(sheet);
    }
    // Puts the edited stream into the container of the unchanged register.
    QByteArray document() { return sheet::xls::replaceWorkbookStream(archers(), stream()); }
};

// Row and column count from zero, unlike in Workbook. They are followed by XF index 15 and then by
// what is peculiar to the record type.
Record cell(quint16 type, int row, int column, const Bytes& rest = {}) {
    return {type, Bytes().u16(row).u16(column).u16(15).raw(rest.b).b};
}

// The register changed by edit, as a whole document.
QByteArray mutated(const std::function<void(Parts&)>& edit) {
    Parts p = Parts::of(archers());
    edit(p);
    return p.document();
}

// The register with its workbook stream replaced by what edit makes of the bytes.
QByteArray withStreamBytes(const std::function<void(QByteArray&)>& edit) {
    // The edit comes after the sheet position was set right, so a position damaged on purpose
    // stays damaged. Through mutated() it would be corrected again.
    QByteArray stream = Parts::of(archers()).stream();
    edit(stream);
    return sheet::xls::replaceWorkbookStream(archers(), stream);
}

// A record of each cell type holding no more than its row and column and one byte.
QByteArray cutShort(quint16 type) {
    // Five bytes in all, too few even for the XF index that follows row and column in a cell
    // record, so a reader must check the length before it reads any field.
    return mutated([type](Parts& p) { p.addCells({{type, Bytes().u16(2).u16(3).u8(0).b}}); });
}

struct Hostile {
    const char* name;
    // A function, so that the document is built inside the running test and a record not found is
    // reported under that case.
    std::function<QByteArray()> content;
    // A piece of the message when the file must be refused; empty when reading it is as good.
    QString reason;
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

// A null string is contained in any message, so with it the check of the reason passes whatever
// the refusal says.
const QString kAny;
const QString kUnreadable = QStringLiteral("non è un foglio di calcolo leggibile");

class XlsHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(XlsHostile, IsReadOrRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ostile.xls"));
    {
        // The inner scope closes and flushes the file before it is opened as a workbook.
        const QByteArray bytes = GetParam().content();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A short write would leave a cut file, which could be refused for the wrong reason.
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    try {
        const auto book = sheet::Workbook::open(path);
        // Reached only when opening succeeded, which is a failure for a case that names a reason.
        EXPECT_TRUE(GetParam().reason.isEmpty()) << "letto invece di essere rifiutato";
        // what was read holds together
        for (int s = 1; s <= book->sheetCount(); ++s) {
            sheet::Sheet& sh = book->sheet(s);
            // A cell taken from a damaged record must not stretch the sheet past what the format
            // can address, as later loops run up to these values.
            EXPECT_LE(sh.lastRow(), sheet::kXlsMaxRows);
            EXPECT_LE(sh.lastColumn(), sheet::kXlsMaxColumns);
        }
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ostile.xls"))) << e.what();
        EXPECT_TRUE(e.message().contains(GetParam().reason)) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ArcherRegister, XlsHostile,
    ::testing::Values(
        Hostile{
            "SecondDimensionsAmongTheCells",
            [] {
                // The record is well formed, with rows up to 300 and columns up to 40. The fault
                // is its place: the area is declared again when cells have already been read.
                return mutated([](Parts& p) {
                    p.addCells({{kDimensions, Bytes().u32(0).u32(300).u16(0).u16(40).u16(0).b}});
                });
            },
            kUnreadable},
        Hostile{"EveryRkRetypedAsLabel",
                [] {
                    // An RK body is ten bytes, six of cell header and four of value. Read as a
                    // LABEL, the bits of the number become a string length and flags.
                    return mutated([](Parts& p) {
                        for (Record& r : p.sheet)
                            if (r.type == kRk) r.type = kLabel;
                    });
                },
                kUnreadable},
        Hostile{"LabelLongerThanItsRecord",
                [] {
                    // Claims 30000 characters of two bytes each, 60000 bytes, with only two bytes
                    // present.
                    return mutated([](Parts& p) {
                        p.addCells({cell(kLabel, 2, 3, Bytes().u16(30000).u8(1).raw("AB"))});
                    });
                },
                kUnreadable},
        Hostile{
            "LabelSstPastTheTable",
            [] { return mutated([](Parts& p) { set32(p.first(kLabelSst).data, 6, 0x7FFFFFFF); }); },
            kUnreadable},
        Hostile{"SstClaimingFourBillionStrings",
                [] {
                    return mutated([](Parts& p) {
                        // The two counts at the head of the table are raised to the maximum while
                        // the strings stay intact. Reading is therefore as good as refusing, but
                        // memory must not be reserved on the strength of the counts.
                        Record& sst = p.globals[p.find(p.globals, kSst)];
                        set32(sst.data, 0, 0xFFFFFFFF);
                        set32(sst.data, 4, 0xFFFFFFFF);
                    });
                },
                kAny},
        Hostile{"SstStringLongerThanTheTable",
                [] {
                    return mutated([](Parts& p) {
                        Record& sst = p.globals[p.find(p.globals, kSst)];
                        // One string is declared with 65535 two-byte characters, and the table
                        // ends after two bytes.
                        sst.data = Bytes().u32(1).u32(1).u16(0xFFFF).u8(1).raw("AB").b;
                    });
                },
                kUnreadable},
        Hostile{"MulRkLastColumnBeforeTheFirst",
                [] {
                    return mutated([](Parts& p) {
                        Record& r = p.first(kMulRk);
                        // The last two bytes of a MULRK hold its last column. With 0 the range
                        // runs backwards, and last minus first plus one would give a count below
                        // one.
                        set16(r.data, int(r.data.size()) - 2, 0);
                    });
                },
                kUnreadable},
        Hostile{"MulRkLastColumnPastTheRecord",
                [] {
                    return mutated([](Parts& p) {
                        Record& r = p.first(kMulRk);
                        // Column 250 promises more values than the record carries, so the count
                        // must be checked against the length of the record.
                        set16(r.data, int(r.data.size()) - 2, 250);
                    });
                },
                kUnreadable},
        Hostile{"MulBlankPastColumn256",
                [] {
                    return mutated([](Parts& p) {
                        // Columns 254 to 256 with three XF indexes, so length and range agree.
                        // Only the limit is broken: columns count from zero and end at 255.
                        p.addCells({{kMulBlank,
                                     Bytes().u16(2).u16(254).u16(15).u16(15).u16(15).u16(256).b}});
                    });
                },
                kUnreadable},
        Hostile{"ColumnPast256",
                [] {
                    return mutated(
                        [](Parts& p) { p.addCells({cell(kNumber, 2, 300, Bytes().f64(1))}); });
                },
                kUnreadable},
        Hostile{"RowOutsideTheDeclaredArea",
                [] {
                    // The row lies far below the declared area, so the reader may either grow the
                    // sheet or refuse the file. The empty reason allows both.
                    return mutated(
                        [](Parts& p) { p.addCells({cell(kNumber, 60000, 1, Bytes().f64(1))}); });
                },
                {}},
        Hostile{"DimensionsPastTheFormatsRows",
                [] {
                    // Offset 4 holds the end of the declared rows. Storage sized from this value
                    // alone would be enormous, so it has to be compared with the limit first.
                    return mutated(
                        [](Parts& p) { set32(p.first(kDimensions).data, 4, 0xFFFFFFFF); });
                },
                kUnreadable},
        Hostile{"BoundSheetPointingNowhere",
                [] {
                    return withStreamBytes([](QByteArray& stream) {
                        // Looks for the type 0x0085 as bytes, low byte first, and takes the first
                        // match; the length is given because of the zero byte. Adding 4 skips the
                        // record's type and size and lands on the sheet position.
                        const int at = int(stream.indexOf(QByteArray("\x85\x00", 2)));
                        set32(stream, at + 4, 0x7FFFFF00);
                    });
                },
                kUnreadable},
        Hostile{"BoundSheetPointingAtTheGlobals",
                [] {
                    return withStreamBytes([](QByteArray& stream) {
                        const int at = int(stream.indexOf(QByteArray("\x85\x00", 2)));
                        // Position 0 is the start of the globals: a BOF does stand there, but it
                        // does not open a sheet.
                        set32(stream, at + 4, 0);
                    });
                },
                kUnreadable},
        Hostile{"StreamCutInTheSheet",
                [] {
                    // The sheet comes last in the stream, so the cut removes its end, with the
                    // closing EOF, and leaves the globals whole.
                    return withStreamBytes(
                        [](QByteArray& stream) { stream.truncate(stream.size() - 700); });
                },
                kUnreadable},
        Hostile{"RecordOver8224Bytes",
                [] {
                    // 8224 bytes is the most a BIFF8 record may hold; longer data has to be split
                    // into CONTINUE records.
                    return mutated([](Parts& p) { p.addCells({{0x0867, QByteArray(9000, 'x')}}); });
                },
                kUnreadable},
        Hostile{"Encrypted",
                [] {
                    return mutated([](Parts& p) {
                        // Index 1 is right behind the opening BOF. The message must tell the user
                        // about the password instead of calling the file unreadable.
                        p.globals.insert(
                            1, Record{kFilePass, Bytes().u16(0).u16(0x1234).u16(0x5678).b});
                    });
                },
                QStringLiteral("è protetto da password")},
        Hostile{"StringRecordCutShort",
                [] {
                    return mutated([](Parts& p) {
                        // The result field of the FORMULA ends in 0xFFFF and starts with 0, which
                        // means a string that follows in a STRING record. That record claims 500
                        // characters and holds two. The formula itself is whole, three bytes for
                        // the constant 1, so only the string can cause the refusal.
                        p.addCells({cell(kFormula, 2, 3,
                                         Bytes()
                                             .u8(0)
                                             .u8(0)
                                             .u32(0)
                                             .u16(0xFFFF)
                                             .u16(0)
                                             .u32(0)
                                             .u16(3)
                                             .u8(0x1E)
                                             .u16(1)),
                                    {kString, Bytes().u16(500).u8(0).raw("AB").b}});
                    });
                },
                kUnreadable},
        Hostile{"LabelSstCutShort", [] { return cutShort(kLabelSst); }, kUnreadable},
        Hostile{"LabelCutShort", [] { return cutShort(kLabel); }, kUnreadable},
        Hostile{"RStringCutShort", [] { return cutShort(kRString); }, kUnreadable},
        Hostile{"NumberCutShort", [] { return cutShort(kNumber); }, kUnreadable},
        Hostile{"RkCutShort", [] { return cutShort(kRk); }, kUnreadable},
        Hostile{"MulRkCutShort", [] { return cutShort(kMulRk); }, kUnreadable},
        Hostile{"BlankCutShort", [] { return cutShort(kBlank); }, kUnreadable},
        Hostile{"MulBlankCutShort", [] { return cutShort(kMulBlank); }, kUnreadable},
        Hostile{"FormulaCutShort", [] { return cutShort(kFormula); }, kUnreadable},
        Hostile{"BoolErrCutShort", [] { return cutShort(kBoolErr); }, kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
