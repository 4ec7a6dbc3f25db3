/*
 * Builds compound documents in memory as trees of storages and streams, writes them, reads them
 * back and compares the trees; sample .xls files take the same round trip. Small helpers make
 * reproducible trees, and an external Python reader, where installed, checks the written bytes
 * independently. A second group takes one small document of known layout, changes a few bytes at
 * offsets found through the header and directory, and expects the full reader to refuse it with a
 * given reason. The last group applies similar changes and expects the reading of a single stream
 * to give back as much as its chain holds.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/SheetError.h"
#include "platform/sheet/XlsTestBytes.h"
#include "platform/sheet/XlsWorkbook.h"

namespace {

using sheet::cfb::Entry;
using sheet::cfb::Error;
using xlstest::readAll;

const QString kSamples = QStringLiteral(TRIVOLA_SAMPLES);

Entry stream(const QString& name, QByteArray data) {
    Entry e;
    e.name = name;
    e.data = std::move(data);
    return e;
}

// Children stay in the order given, which need not be the order a reader returns; pass the tree
// through sorted() before comparing it with one read back.
Entry storage(const QString& name, std::vector<Entry> children) {
    Entry e;
    e.name = name;
    e.storage = true;
    // The class id is sixteen bytes that each hold the name's length: "Root Entry" gives sixteen
    // times 0x0A, "Dentro" sixteen times 0x06. A non-zero id that differs between storages lets
    // expectSameTree notice one that was dropped or given to the wrong storage; names of equal
    // length share an id.
    e.classId = QByteArray(16, char(name.size()));
    e.children = std::move(children);
    return e;
}

// The same size and seed give the same bytes, so a test can rebuild the expected content instead
// of keeping it. A shorter pattern is a prefix of a longer one with the same seed. The arithmetic
// relies on quint32 wrapping round, which is well defined for unsigned types.
QByteArray pattern(qsizetype size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low byte of such a generator repeats every 256 steps:
        // sectors of 512 bytes would then all look alike, and two of them swapped would go
        // unnoticed.
        b[i] = char(x >> 24);
    }
    return b;
}

// Names, kinds, class ids and bytes, children in order: what a reader must give back.
void expectSameTree(const Entry& a, const Entry& b, const QString& path = {}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(a.name, b.name);
    // The kinds must agree before anything kind-specific is compared. A failed ASSERT leaves just
    // this call, so the caller still goes on to compare the remaining siblings.
    ASSERT_EQ(a.storage, b.storage);
    if (a.storage) {
        EXPECT_EQ(a.classId.toHex(), b.classId.toHex());
    } else {
        // The comparison is made outside the macro so that a failure prints two sizes and not
        // megabytes of stream content.
        EXPECT_TRUE(a.data == b.data) << a.data.size() << " bytes against " << b.data.size();
    }
    // The loop below indexes b by a's positions, so unequal counts have to stop here.
    ASSERT_EQ(a.children.size(), b.children.size());
    for (std::size_t i = 0; i < a.children.size(); ++i)
        expectSameTree(a.children[i], b.children[i], path + u'/' + a.children[i].name);
}

// Every stream as "path size sha1", the way the independent reader below lists them.
QStringList listing(const Entry& root) {
    QStringList out;
    // A std::function rather than auto, because the lambda calls itself by name. Storages add no
    // line of their own, just a prefix to the paths below them, so an empty storage leaves no
    // trace in the list.
    std::function<void(const Entry&, const QString&)> walk = [&](const Entry& e,
                                                                 const QString& path) {
        for (const Entry& c : e.children) {
            const QString p = path.isEmpty() ? c.name : path + u'/' + c.name;
            if (c.storage)
                walk(c, p);
            else
                out << QStringLiteral("%1 %2 %3")
                           .arg(p)
                           .arg(c.data.size())
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(c.data, QCryptographicHash::Sha1).toHex()));
        }
    };
    walk(root, {});
    // Two readers may walk the directory in different orders; both listings are sorted so that
    // just their content counts.
    out.sort();
    return out;
}

// A tree with what real documents hold and what the format's edges are: streams on both sides
// of the mini stream's limit, an empty one, storages inside storages, a storage of many
// siblings (the directory's search tree), accented names, and a stream big enough that the
// list of the table's sectors overflows the header into sectors of its own.
Entry richTree(qsizetype big) {
    std::vector<Entry> many;
    // Sizes run from 0 for S0 to 22 * 97 = 2134 for S22, so these streams are all below the 4096
    // bytes at which a stream gets ordinary sectors.
    for (int i = 0; i < 23; ++i)
        many.push_back(stream(QStringLiteral("S%1").arg(i), pattern(i * 97, i)));
    Entry root = storage(
        QStringLiteral("Root Entry"),
        {stream(QStringLiteral("Workbook"), pattern(big, 1)),
         stream(QStringLiteral("\u0005SummaryInformation"), pattern(4095, 2)),
         stream(QStringLiteral("Esattamente4096"), pattern(4096, 3)),
         stream(QStringLiteral("Vuoto"), {}),
         storage(QStringLiteral("Città"), {stream(QStringLiteral("Più"), pattern(70, 4)),
                                           storage(QStringLiteral("Dentro"), std::move(many))})});
    return root;
}

// The directory's children come back in the format's order (shorter names first).
Entry sorted(Entry e) {
    // Length is compared first, so "S9" comes before "S10", and upper case decides between names
    // of equal length. The entry is taken by value: the caller's tree keeps its own order.
    std::sort(e.children.begin(), e.children.end(), [](const Entry& a, const Entry& b) {
        if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
        return a.name.toUpper() < b.name.toUpper();
    });
    for (Entry& c : e.children) c = sorted(std::move(c));
    return e;
}

TEST(CompoundFile, ReadsTheWorkbooksLibreOfficeWroteAndWritesThemBackTheSame) {
    const QStringList files = QDir(kSamples).entryList({QStringLiteral("*.xls")});
    // With no samples the loop would run zero times and the test would pass having checked
    // nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray document = readAll(QDir(kSamples).filePath(name));
        const Entry root = sheet::cfb::read(document);
        const Entry* workbook = root.child(QStringLiteral("workbook"));  // any case, as Excel
        ASSERT_NE(workbook, nullptr);
        ASSERT_GE(workbook->data.size(), 8);
        // a BIFF8 BOF record of the workbook globals
        EXPECT_EQ(workbook->data.left(6).toHex(), QByteArray("090810000006"));
        const Entry* summary = root.child(QStringLiteral("\u0005SummaryInformation"));
        ASSERT_NE(summary, nullptr);
        // A property set stream begins with the byte order mark 0xFFFE, stored low byte first.
        EXPECT_EQ(summary->data.left(2).toHex(), QByteArray("feff"));

        const QByteArray again = sheet::cfb::write(root);
        // No sorted() is needed here: root came from the reader and so already has the directory's
        // order.
        expectSameTree(root, sheet::cfb::read(again));
        // A tree that has been through the reader must be written to the same bytes again. The
        // comparison is with our own first writing and not with the sample, whose sectors another
        // program may have laid out differently.
        EXPECT_EQ(sheet::cfb::write(sheet::cfb::read(again)), again);
    }
}

// olefile is a reader written apart from ours (and from FreeXL), strict about defects.
bool olefileAvailable() {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import olefile")});
    // When python3 cannot be started waitForFinished gives false, and when the module is missing
    // the import ends with a non-zero exit code; either way the caller skips its check. The exit
    // status is tested before the code, which means nothing after a crash.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs the script below on the file and returns lines of the same form as listing(). On a timeout
// or a non-zero exit the list is empty and error holds what Python printed, so the caller's
// comparison fails with that text beside it.
QStringList olefileListing(const QString& path, QString* error) {
    // The script's lines start at the margin because Python gives indentation a meaning. The
    // document's path arrives as sys.argv[1], and raise_defects turns defects of the given level
    // or graver into exceptions, hence into a non-zero exit code.
    static const char* script = R"(
import hashlib, sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for path in ole.listdir(streams=True, storages=False):
    data = ole.openstream(path).read()
    print('/'.join(path), len(data), hashlib.sha1(data).hexdigest())
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    // Decoded as UTF-8 because the paths contain accented names such as "Città".
    QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// The parameter is true for sectors of 4096 bytes and false for 512.
class CompoundFileSectors : public testing::TestWithParam<bool> {};

TEST_P(CompoundFileSectors, WhatIsWrittenReadsBackHereAndInAnotherReader) {
    const bool sector4096 = GetParam();
    // past 109 sectors of the table (7 MB at 512 bytes a sector, 436 MB at 4096) the header's
    // list of them goes on in sectors of its own: the 512-byte case crosses that line
    const qsizetype big = sector4096 ? 300000 : 7600000;
    const Entry tree = richTree(big);
    const QByteArray document = sheet::cfb::write(tree, sector4096);
    // Byte 30 of the header holds the sector size as a power of two: 2^9 = 512, 2^12 = 4096.
    EXPECT_EQ(quint8(document[30]), sector4096 ? 12 : 9);
    // Offset 72 counts the sectors that continue the header's list. The big stream takes 7600000 /
    // 512, rounded up, = 14844 sectors; a table sector maps 128 of them, so at least 116 are
    // needed against the 109 the header can list. One further sector is enough for that, so the
    // low byte of the count tells.
    if (!sector4096) {
        EXPECT_GT(quint32(quint8(document[72])), 0u) << "no sector of the list";
    }

    const Entry back = sheet::cfb::read(document);
    expectSameTree(sorted(tree), back);

    // The skip comes after our own read-back, so those checks are made even where the other reader
    // is not installed.
    if (!olefileAvailable()) GTEST_SKIP() << "python3-olefile non installato";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.cfb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(document), document.size());
    // Closing flushes what QFile still buffers; the other process would otherwise find a file cut
    // short.
    f.close();
    QString error;
    EXPECT_EQ(olefileListing(path, &error), listing(tree)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CompoundFile, CompoundFileSectors, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Google Test accepts letters, digits and underscores in these
                             // suffixes, and they must differ from one another.
                             return std::string(info.param ? "Sectors4096" : "Sectors512");
                         });

TEST(CompoundFile, WriterRefusesNamesTheFormatCannotHold) {
    // Gives the writer's reason for refusing the children, or an empty string when they were
    // written, which is what the last check below expects.
    const auto refused = [](std::vector<Entry> children) {
        try {
            sheet::cfb::write(storage(QStringLiteral("Root Entry"), std::move(children)));
        } catch (const Error& e) {
            return e.reason;
        }
        return QString();
    };
    // The name field has 64 bytes, that is 32 UTF-16 units with the closing zero, so 31 characters
    // are the most it holds: 32 are refused here and 31 accepted at the end.
    EXPECT_TRUE(refused({stream(QString(32, u'x'), "a")}).contains(u"non è ammesso"));
    EXPECT_TRUE(refused({stream(QString(), "a")}).contains(u"non è ammesso"));
    // Lookup ignores case, so two siblings differing just in case could not be told apart.
    EXPECT_TRUE(refused({stream(QStringLiteral("Dati"), "a"), stream(QStringLiteral("DATI"), "b")})
                    .contains(u"compare due volte"));
    EXPECT_TRUE(refused({stream(QString(31, u'x'), "a")}).isEmpty());
}

// The workbook is found in any case of its name and replaced in place, every other stream and
// storage kept; a document without one says what it holds instead.
// Storages inside storages: as deep as any document nests them reads; a directory crafted to
// nest without end is refused before the tree it would make is too deep to free.
TEST(CompoundFile, NestingIsReadUpToItsLimit) {
    // Builds from the inside out: the stream "Fondo" is wrapped first in the highest numbered
    // level and last in "Livello 1", which ends up directly under the root.
    const auto nested = [](int storages) {
        Entry inner = stream(QStringLiteral("Fondo"), pattern(10, 3));
        for (int i = storages; i >= 1; --i)
            inner = storage(QStringLiteral("Livello %1").arg(i), {inner});
        return sheet::cfb::write(storage(QStringLiteral("Root Entry"), {inner}));
    };
    const Entry deepest = sheet::cfb::read(nested(31));
    const Entry* at = &deepest;
    // The walk stops at the first missing level and leaves a null pointer for the assertion that
    // follows.
    for (int i = 1; i <= 31 && at; ++i) at = at->child(QStringLiteral("Livello %1").arg(i));
    ASSERT_NE(at, nullptr);
    ASSERT_NE(at->child(QStringLiteral("Fondo")), nullptr);
    EXPECT_EQ(at->child(QStringLiteral("Fondo"))->data, pattern(10, 3));

    try {
        // One storage more than the 31 read above, so the two halves of the test pin the limit
        // from both sides.
        sheet::cfb::read(nested(32));
        FAIL() << "read a document nested past the limit";
    } catch (const Error& e) {
        EXPECT_TRUE(e.reason.contains(QStringLiteral("annida"))) << e.reason.toStdString();
    }
}

TEST(CompoundFile, WorkbookStreamIsFoundReplacedOrItsAbsenceExplained) {
    const Entry tree =
        storage(QStringLiteral("Root Entry"),
                {stream(QStringLiteral("WORKBOOK"), "vecchio"),
                 stream(QStringLiteral("\u0005DocumentSummaryInformation"), "riassunto"),
                 storage(QStringLiteral("_VBA_PROJECT_CUR"),
                         {stream(QStringLiteral("VBA"), pattern(5000, 1))})});
    const QByteArray document = sheet::cfb::write(tree);
    EXPECT_EQ(sheet::xls::workbookStream(document), QByteArray("vecchio"));
    // The new content moves the stream across the 4096-byte limit: 7 bytes lay in the mini stream,
    // 9000 need sectors of their own.
    const QByteArray replaced = sheet::xls::replaceWorkbookStream(document, pattern(9000, 2));
    Entry expected = sorted(tree);
    // Just the data is replaced in the expected tree, so the comparison also demands that the
    // stream keeps its stored spelling, "WORKBOOK".
    expected.child(QStringLiteral("Workbook"))->data = pattern(9000, 2);
    expectSameTree(expected, sheet::cfb::read(replaced));

    const auto message = [](const Entry& root) {
        try {
            sheet::xls::workbookStream(sheet::cfb::write(root));
        } catch (const sheet::SheetError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_TRUE(
        message(storage(QStringLiteral("Root Entry"), {stream(QStringLiteral("Book"), "biff5")}))
            .contains(u"Excel 5.0/95"));
    EXPECT_TRUE(message(storage(QStringLiteral("Root Entry"),
                                {stream(QStringLiteral("WordDocument"), "doc")}))
                    .contains(u"non contiene una cartella di lavoro Excel"));
    // A storage bearing the right name does not count: the entry found must be a stream.
    EXPECT_TRUE(
        message(storage(QStringLiteral("Root Entry"), {storage(QStringLiteral("Workbook"), {})}))
            .contains(u"non contiene una cartella di lavoro Excel"));
}

// ---- Damaged documents -----------------------------------------------------------------------

// A document of known shape: "Workbook" (5000 bytes, in sectors of its own), "Small" (100 bytes,
// in the mini stream), "Other" (130000 bytes: enough sectors for a list of the table's sectors
// past the header's to fit in the file).
QByteArray smallDocument() {
    // The root and three streams make four directory entries of 128 bytes, exactly one 512-byte
    // sector; entryNamed depends on that. A further stream here would need a second directory
    // sector, which it does not look at.
    return sheet::cfb::write(storage(QStringLiteral("Root Entry"),
                                     {stream(QStringLiteral("Workbook"), pattern(5000, 7)),
                                      stream(QStringLiteral("Small"), pattern(100, 8)),
                                      stream(QStringLiteral("Other"), pattern(130000, 9))}));
}

// Numbers are stored low byte first. The cast to quint8 keeps bytes above 0x7F from being
// sign-extended into the higher ones. The caller must keep at + 3 inside the array.
quint32 get32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
qsizetype sectorAt(quint32 n) {
    // The header takes the room of one sector before sector 0, so sector 0 starts at byte 512 and
    // sector 2 at 1536.
    return (qsizetype(n) + 1) * 512;
}
qsizetype fatEntry(const QByteArray& b, quint32 n) {
    // Offset 76 holds the number of the first table sector. That sector maps sectors 0 to 127, so
    // n has to stay below 128.
    return sectorAt(get32(b, 76)) + 4 * qsizetype(n);
}
// The directory entry with this name (the document's sole directory sector).
qsizetype entryNamed(const QByteArray& b, const QString& name) {
    const qsizetype dir = sectorAt(get32(b, 48));
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = dir + 128 * i;
        QString n;
        // Reads just the low byte of each UTF-16 unit, enough for the plain ASCII names of
        // smallDocument().
        for (int k = 0; k < 32 && b[at + 2 * k] != 0; ++k)
            n += QChar(char16_t(quint8(b[at + 2 * k])));
        if (n == name) return at;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    // ADD_FAILURE does not end the test, so an offset inside the document is still returned for
    // the caller to use.
    return dir;
}

struct DamageCase {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* reason;  // a part of the message
};

// the test list names a case by its name, not by its bytes
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class CompoundFileDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(CompoundFileDamaged, IsRefusedWithAReason) {
    QByteArray document = smallDocument();
    GetParam().damage(document);
    try {
        const Entry root = sheet::cfb::read(document);
        // An exception of another type is not caught below, so it too fails the test: a refusal
        // has to come as an Error with its reason.
        FAIL() << "read a damaged document: " << root.children.size() << " entries";
    } catch (const Error& e) {
        EXPECT_TRUE(e.reason.contains(QString::fromUtf8(GetParam().reason)))
            << e.reason.toStdString();
    }
}

// Offsets within a directory entry used here and in the cases: 64 the name's length in bytes, 66
// the kind of entry, 68 and 72 the left and right siblings, 116 the first sector, 120 the size.
const auto workbookStart = [](const QByteArray& b) {
    return get32(b, entryNamed(b, QStringLiteral("Workbook")) + 116);
};

INSTANTIATE_TEST_SUITE_P(
    CompoundFile, CompoundFileDamaged,
    testing::Values(
        DamageCase{"NotACompoundDocument", [](QByteArray& b) { b[0] = 'P'; },
                   "non è un documento Office"},
        DamageCase{"ShorterThanItsHeader", [](QByteArray& b) { b.truncate(300); },
                   "non è un documento Office"},
        DamageCase{"UnknownSectorSize", [](QByteArray& b) { b[30] = 10; }, "intestazione"},
        DamageCase{"MoreTableSectorsThanTheFileHas", [](QByteArray& b) { set32(b, 44, 100000); },
                   "tabella dei settori"},
        DamageCase{"TableSectorBeyondTheFile", [](QByteArray& b) { set32(b, 76, 5000); },
                   "tabella dei settori"},
        DamageCase{"StreamChainLoopsOnItself",
                   [](QByteArray& b) {
                       const quint32 s = workbookStart(b);
                       // The chain becomes s, s+1, s+2, s+3, s+1 and so on. Workbook's 5000 bytes
                       // take ten sectors, so the loop closes before the chain is complete.
                       set32(b, fatEntry(b, s + 3), s + 1);
                   },
                   "si sovrappongono"},
        DamageCase{"StreamChainEndsEarly",
                   [](QByteArray& b) { set32(b, fatEntry(b, workbookStart(b) + 3), 0xFFFFFFFE); },
                   "non si legge per intero"},
        DamageCase{"StreamChainLeavesTheFile",
                   [](QByteArray& b) { set32(b, fatEntry(b, workbookStart(b)), 900000); },
                   "tabella dei settori"},
        DamageCase{"TwoStreamsShareTheirSectors",
                   [](QByteArray& b) {
                       const quint32 other = get32(b, entryNamed(b, QStringLiteral("Other")) + 116);
                       set32(b, entryNamed(b, QStringLiteral("Workbook")) + 116, other);
                   },
                   "si sovrappongono"},
        DamageCase{"StreamLongerThanTheDocument",
                   [](QByteArray& b) {
                       set32(b, entryNamed(b, QStringLiteral("Workbook")) + 120, 0x7FFFFFF0);
                   },
                   "lunghezza falsa"},
        DamageCase{"MiniStreamChainLoops",
                   [](QByteArray& b) {
                       const quint32 mini = get32(b, 60);
                       const quint32 s = get32(b, entryNamed(b, QStringLiteral("Small")) + 116);
                       // Small's 100 bytes lie in the mini stream, whose chains have a table of
                       // their own, starting at the sector given at offset 60. Its first entry is
                       // made to point to itself.
                       set32(b, sectorAt(mini) + 4 * qsizetype(s), s);
                   },
                   "si sovrappongono"},
        DamageCase{"DirectoryChainLoops",
                   [](QByteArray& b) {
                       const quint32 d = get32(b, 48);
                       set32(b, fatEntry(b, d), d);
                   },
                   "si sovrappongono"},
        DamageCase{"SiblingPointsBackToTheRoot",
                   [](QByteArray& b) { set32(b, entryNamed(b, QStringLiteral("Small")) + 68, 0); },
                   "elenco dei flussi"},
        DamageCase{
            "SiblingBeyondTheDirectory",
            [](QByteArray& b) { set32(b, entryNamed(b, QStringLiteral("Small")) + 72, 70000); },
            "elenco dei flussi"},
        DamageCase{"NameLengthPastTheField",
                   [](QByteArray& b) {
                       const qsizetype at = entryNamed(b, QStringLiteral("Small")) + 64;
                       // The field holds 64 bytes, so a length of 90 would run on into the fields
                       // after it.
                       b[at] = char(90);
                   },
                   "elenco dei flussi"},
        DamageCase{"FirstEntryIsNoRoot", [](QByteArray& b) { b[sectorAt(get32(b, 48)) + 66] = 1; },
                   "elenco dei flussi"},
        DamageCase{"ListOfTableSectorsLoops",
                   [](QByteArray& b) {
                       // more than the header and one sector of the list hold, the list's
                       // sector pointing on to itself
                       set32(b, 44, 240);
                       set32(b, 72, 2);
                       set32(b, 68, 0);
                       // Overwrites all 128 numbers of sector 0. The last one links to the next
                       // list sector, and zero there leads back to sector 0.
                       for (int i = 0; i < 128; ++i) set32(b, sectorAt(0) + 4 * i, 0);
                   },
                   "tabella dei settori"},
        // the tables come last: a document cut short loses them first
        DamageCase{"CutShortInAStream",
                   [](QByteArray& b) { b.truncate(sectorAt(workbookStart(b) + 5) + 100); },
                   "tabella dei settori"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---- One stream read alone -------------------------------------------------------------------

struct LenientCase {
    const char* name;
    std::function<void(QByteArray&)> damage;
    qsizetype workbookBytes;  // what readStream gives of "Workbook"; -1: an Error
};

void PrintTo(const LenientCase& c, std::ostream* os) {
    *os << c.name;
}

class CompoundFileOneStream : public testing::TestWithParam<LenientCase> {};

// The workbook is read whatever the damage to the other streams, and a damage of its own chain
// gives what the chain holds (the record layer above judges whether that is a workbook).
TEST_P(CompoundFileOneStream, GivesWhatItsChainHolds) {
    QByteArray document = smallDocument();
    GetParam().damage(document);
    try {
        const std::optional<QByteArray> workbook =
            sheet::cfb::readStream(document, QStringLiteral("workbook"));
        ASSERT_TRUE(workbook.has_value());
        // A case marked -1 that is read without an Error fails here, since no size equals -1.
        ASSERT_EQ(workbook->size(), GetParam().workbookBytes);
        // Ten sectors hold 5120 bytes: the 5000 written and 120 zeros of padding, which show up
        // when the recorded size is too large. Shorter results are compared with the start of
        // this.
        const QByteArray expected = pattern(5000, 7) + QByteArray(5120 - 5000, 0);
        EXPECT_TRUE(*workbook == expected.left(workbook->size()));
    } catch (const Error& e) {
        EXPECT_EQ(GetParam().workbookBytes, -1) << e.reason.toStdString();
    }
    // An absent stream gives an empty optional, not an Error.
    EXPECT_FALSE(sheet::cfb::readStream(smallDocument(), QStringLiteral("Book")).has_value());
}

// Damage that makes the full reader refuse the document can leave this reading whole or partial. A
// chain broken after its fourth sector gives 4 * 512 = 2048 bytes, and one that leaves the file
// after its first gives 512.
INSTANTIATE_TEST_SUITE_P(
    CompoundFile, CompoundFileOneStream,
    testing::Values(
        LenientCase{"Undamaged", [](QByteArray&) {}, 5000},
        LenientCase{"OtherStreamStartsInTheWorkbook",
                    [](QByteArray& b) {
                        set32(b, entryNamed(b, QStringLiteral("Other")) + 116, workbookStart(b));
                    },
                    5000},
        LenientCase{
            "SmallStreamPastTheMiniStream",
            [](QByteArray& b) { set32(b, entryNamed(b, QStringLiteral("Small")) + 116, 9999); },
            5000},
        LenientCase{"OtherStreamWithoutAName",
                    [](QByteArray& b) { b[entryNamed(b, QStringLiteral("Other")) + 64] = 90; },
                    5000},
        LenientCase{"ChainEndsEarly",
                    [](QByteArray& b) { set32(b, fatEntry(b, workbookStart(b) + 3), 0xFFFFFFFE); },
                    2048},
        LenientCase{"ChainLoopsOnItself",
                    [](QByteArray& b) {
                        const quint32 s = workbookStart(b);
                        // Sectors s to s+3 are kept, and the reading ends where the chain returns
                        // to s+1.
                        set32(b, fatEntry(b, s + 3), s + 1);
                    },
                    2048},
        LenientCase{"ChainLeavesTheFile",
                    [](QByteArray& b) { set32(b, fatEntry(b, workbookStart(b)), 900000); }, 512},
        LenientCase{"LongerThanTheDocument",
                    [](QByteArray& b) {
                        // The recorded size exceeds the whole file, so the chain's end decides:
                        // all ten sectors, padding included.
                        set32(b, entryNamed(b, QStringLiteral("Workbook")) + 120, 0x7FFFFFF0);
                    },
                    5120},
        LenientCase{"NotACompoundDocument", [](QByteArray& b) { b[0] = 'P'; }, -1},
        LenientCase{"TableSectorBeyondTheFile", [](QByteArray& b) { set32(b, 76, 5000); }, -1},
        LenientCase{"CutShortInAStream",
                    [](QByteArray& b) { b.truncate(sectorAt(workbookStart(b) + 5) + 100); }, -1}),
    [](const testing::TestParamInfo<LenientCase>& info) { return std::string(info.param.name); });

}  // namespace
