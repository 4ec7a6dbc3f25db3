// The worst spreadsheets by class: files of at most 1 MB that declare sizes they do not hold
// (repeat counts, row numbers, string lengths, members of an archive), a compressed 300 MB part,
// a DTD whose entity is referenced 200,000 times, an .xls whose string table claims billions of
// strings, and the files of 1 MB that cost most while within every limit (50 MB of empty cells,
// 280,000 numbers); and, for reference, a real-shaped archer register of 20,000 rows in each
// format. Each case opens the file and reads every row up to the last one, as the register updates
// do; the measure is that every file is read or refused within 2 s and 200 MB (release build).
// Counters: peak_rss_MB (the process's peak resident memory during the case), refused (1 when
// the reader gave a SheetError), rows and file_KB.
//
// One case at a time, so that one that runs away cannot hide the others, and under a memory
// limit, never over the whole machine:
//
//     cd build/release/bench && export QT_QPA_PLATFORM=offscreen
//     (ulimit -v 4000000; timeout 120 ./trivola-bench-hostilesheets --benchmark_filter=row_2e9)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "BenchSupport.h"
#include "platform/sheet/SheetError.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsWorkbook.h"

namespace {

const QString kSource = QStringLiteral(TRIVOLA_SOURCE_DIR);
constexpr int kRegisterRows = 20000;

// ---- Archives made by code ----------------------------------------------------------------

// A member produced piece by piece while libzip compresses it, so that a part of hundreds of
// megabytes never sits in memory at bench start.
struct Generated {
    std::function<QByteArray(qint64 index)> piece;  // empty when there is no more
    qint64 next = 0;
    QByteArray pending;
};

zip_int64_t generatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* g = static_cast<Generated*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            g->next = 0;
            g->pending.clear();
            return 0;
        case ZIP_SOURCE_READ: {
            while (g->pending.size() < qsizetype(length)) {
                const QByteArray piece = g->piece(g->next++);
                if (piece.isEmpty()) break;
                g->pending += piece;
            }
            const qsizetype n = std::min<qsizetype>(qsizetype(length), g->pending.size());
            std::memcpy(data, g->pending.constData(), size_t(n));
            g->pending.remove(0, n);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// Members by name; a Generated one streams. The ODF mimetype goes first and stored.
struct Archive {
    std::map<QByteArray, QByteArray> members;
    QByteArray generatedName;
    Generated generated;

    void write(const QString& path) {
        int error = 0;
        zip_t* zip =
            zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) throw std::runtime_error("zip_open");
        const auto add = [&](const QByteArray& name, zip_source_t* source, bool stored) {
            const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE);
            if (index < 0) throw std::runtime_error("zip_file_add");
            zip_set_file_compression(zip, zip_uint64_t(index),
                                     stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        };
        if (auto m = members.find("mimetype"); m != members.end())
            add(m->first, zip_source_buffer(zip, m->second.constData(), m->second.size(), 0), true);
        for (const auto& [name, data] : members)
            if (name != "mimetype")
                add(name, zip_source_buffer(zip, data.constData(), data.size(), 0), false);
        if (!generatedName.isEmpty())
            add(generatedName, zip_source_function(zip, generatedSource, &generated), false);
        if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
    }
};

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet .xlsx around the given sheet data; shared strings when given.
Archive xlsx(const QByteArray& sheetData, const QByteArray& sharedStrings = {},
             const QByteArray& prologue = {}) {
    Archive a;
    a.members["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats."
        "org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType="
        "\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    a.members["_rels/.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
        kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    a.members["xl/workbook.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
        kRel +
        "\"><sheets><sheet name=\"Arcieri\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    a.members["xl/_rels/workbook.xml.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
        "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
        kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
        kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    a.members["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prologue + "<worksheet xmlns=\"" + kMain +
        "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
    if (!sharedStrings.isEmpty()) a.members["xl/sharedStrings.xml"] = sharedStrings;
    return a;
}

const QByteArray kOdfNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";

Archive ods(const QByteArray& rows) {
    Archive a;
    a.members["mimetype"] = "application/vnd.oasis.opendocument.spreadsheet";
    a.members["META-INF/manifest.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:"
        "names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/><manifest:"
        "file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    a.members["content.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + kOdfNamespaces +
        " office:version=\"1.2\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Arcieri\">" +
        rows +
        "</table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    return a;
}

QByteArray odsCell(const QByteArray& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text +
           "</text:p></table:table-cell>";
}

// The columns of the federation's archer register, and one archer's row of them.
QList<QByteArray> archerRow(int i) {
    return {QByteArray::number(100000 + i),
            "COGNOME" + QByteArray::number(i * 7919 % 9973),
            "NOME" + QByteArray::number(i % 50),
            "07ARCO",
            i % 2 ? "M" : "F",
            "0" + QByteArray::number(1 + i % 9) + "/0" + QByteArray::number(1 + i % 9) + "/1980",
            "SEM",
            "AS",
            i % 7 ? "SI" : "NO",
            "VIA DELL'ARCO " + QByteArray::number(i % 200),
            "LUCCA",
            "55100",
            "LU",
            "0583" + QByteArray::number(100000 + i)};
}

// Sets the size fields of one member in the local header and the central directory.
void claimSize(QByteArray& archive, const QByteArray& member, quint32 size) {
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i) archive[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0;
         at = archive.indexOf("PK\x03\x04", at + 4))
        if (archive.mid(at + 30, member.size()) == member) put(at + 22);
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0;
         at = archive.indexOf("PK\x01\x02", at + 4))
        if (archive.mid(at + 46, member.size()) == member) put(at + 24);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("write");
}

// ---- The cases ----------------------------------------------------------------------------

// Each file is made when its case first runs, so that running one case (a benchmark filter)
// makes only its own file.
class Files {
  public:
    QString make(const char* name) {
        const QString file = path(name);
        if (QFileInfo::exists(file)) return file;
        const QString n = QString::fromLatin1(name);
        if (n.startsWith(u"register_"))
            makeRegisters();
        else if (n.endsWith(u".ods"))
            makeOds();
        else if (n.endsWith(u".xlsx"))
            makeXlsx(n);
        else
            makeXls();
        return file;
    }

  private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void makeOds() {
        const QByteArray header =
            "<table:table-row>" + odsCell("TESSERA") + odsCell("COGNOME") + "</table:table-row>";
        ods(header + "<table:table-row>" + odsCell("a<text:s text:c=\"2000000000\"/>b") +
            "</table:table-row>")
            .write(path("ods_text_c.ods"));
        ods(header + "<table:table-row table:number-rows-repeated=\"1000000\">" + odsCell("X") +
            odsCell("Y") + "</table:table-row>")
            .write(path("ods_row_repeated_1e6.ods"));
        ods(header +
            "<table:table-row table:number-rows-repeated=\"2147483647\">"
            "<table:table-cell table:number-columns-repeated=\"4294967297\">"
            "<text:p>Z</text:p></table:table-cell></table:table-row>")
            .write(path("ods_repeat_overflow.ods"));
        // near the archive's unpacking budget: about 50 MB of cells that hold nothing
        {
            const QByteArray empty = QByteArray("<table:table-cell/>").repeated(50);
            QByteArray rows = header;
            quint32 noise = 12345;
            // enough disorder between the empty cells that the part packs as a real one would
            const auto style = [&noise] {
                noise = noise * 1103515245u + 12345u;
                return "<table:table-cell table:style-name=\"ce" + QByteArray::number(noise >> 8) +
                       "\"/>";
            };
            for (int r = 0; r < 47000; ++r)
                rows += "<table:table-row>" + style() + empty + style() + style() +
                        "</table:table-row>";
            ods(rows).write(path("ods_empty_cells_50mb.ods"));
        }
    }

    void makeXlsx(const QString& name) {
        const QByteArray header =
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>TESSERA</t></is>"
            "</c></row>";
        xlsx(header + "<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>")
            .write(path("xlsx_row_2e9.xlsx"));
        QByteArray empty = header;
        for (int r = 2; r <= 200001; ++r) empty += "<row r=\"" + QByteArray::number(r) + "\"/>";
        xlsx(empty).write(path("xlsx_empty_rows_2e5.xlsx"));
        // as many numbers as fit in about 1 MB: every cell a few tokens of its own
        {
            QByteArray rows = header;
            for (int r = 2; r <= 70001; ++r) {
                const QByteArray n = QByteArray::number(r);
                rows += "<row r=\"" + n + "\">";
                for (const char* column : {"A", "B", "C", "D"})
                    rows += QByteArray("<c r=\"") + column + n + "\"><v>" +
                            QByteArray::number(r * 7 % 100003) + "</v></c>";
                rows += "</row>";
            }
            xlsx(rows).write(path("xlsx_numbers_1mb.xlsx"));
        }
        xlsx(header +
             "<row r=\"2\"><c r=\"AAAAAAAAAAAAAAA2\"><v>1</v></c><c r=\"XFD2\"><v>2</v>"
             "</c><c r=\"BDWGN2\"><v>3</v></c></row>")
            .write(path("xlsx_column_overflow.xlsx"));

        // 300 MB of shared strings, generated while compressed
        if (name == u"xlsx_shared_strings_300mb.xlsx") {
            Archive a = xlsx(header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>");
            constexpr qint64 kTarget = 300LL << 20;
            const QByteArray item = "<si><t>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789</t></si>";
            const qint64 perPiece = 1 << 14;
            const QByteArray piece = item.repeated(perPiece);
            const qint64 pieces = kTarget / piece.size();
            const qint64 count = pieces * perPiece;
            const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" +
                                    kMain + "\" count=\"" + QByteArray::number(count) +
                                    "\" uniqueCount=\"" + QByteArray::number(count) + "\">";
            a.generatedName = "xl/sharedStrings.xml";
            a.generated.piece = [=](qint64 index) -> QByteArray {
                if (index == 0) return head;
                if (index <= pieces) return piece;
                if (index == pieces + 1) return "</sst>";
                return {};
            };
            a.write(path("xlsx_shared_strings_300mb.xlsx"));
        }

        // an entity of 1,000 characters referenced 200,000 times: 200 MB of text once expanded
        {
            const QByteArray dtd = "<!DOCTYPE sst [<!ENTITY e \"" + QByteArray(1000, 'X') + "\">]>";
            const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + dtd +
                                       "<sst xmlns=\"" + kMain +
                                       "\" count=\"1\" uniqueCount=\"1\">"
                                       "<si><t>" +
                                       QByteArray("&e;").repeated(200000) + "</t></si></sst>";
            xlsx(header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>", strings)
                .write(path("xlsx_dtd_entities_2e5.xlsx"));
        }

        // a sheet whose directory entry claims 2 GB
        {
            xlsx(header).write(path("xlsx_member_claims_2gb.xlsx"));
            QByteArray bytes = readFile(path("xlsx_member_claims_2gb.xlsx"));
            claimSize(bytes, "xl/worksheets/sheet1.xml", 0x7FFFFFF0u);
            writeFile(path("xlsx_member_claims_2gb.xlsx"), bytes);
        }
    }

    void makeXls() {
        // the sample's string table claims 2^31 strings, its first string 65,535 characters
        const QByteArray document =
            readFile(kSource + QStringLiteral("/tests/data/samples/compagnie_13col.xls"));
        QList<sheet::xls::Record> records =
            sheet::xls::parseRecords(sheet::xls::workbookStream(document));
        for (sheet::xls::Record& r : records) {
            if (r.type != 0x00FC || r.data.size() < 10) continue;
            for (int i = 0; i < 4; ++i) r.data[i] = r.data[4 + i] = char(i == 3 ? 0x7F : 0xFF);
            r.data[8] = r.data[9] = char(0xFF);
        }
        writeFile(path("xls_huge_sst.xls"), sheet::xls::replaceWorkbookStream(
                                                document, sheet::xls::serializeRecords(records)));
    }

    void makeRegisters() {
        // .ods and .xlsx by code; the .xls by our own writer from the federation-style sample
        QByteArray odsRows, xlsxRows;
        for (int i = 0; i < kRegisterRows; ++i) {
            const QList<QByteArray> row = archerRow(i);
            odsRows += "<table:table-row>";
            xlsxRows += "<row r=\"" + QByteArray::number(i + 2) + "\">";
            for (qsizetype c = 0; c < row.size(); ++c) {
                odsRows += odsCell(row.at(c));
                xlsxRows += "<c r=\"" + sheet::columnName(int(c + 1)).toLatin1() +
                            QByteArray::number(i + 2) + "\" t=\"inlineStr\"><is><t>" + row.at(c) +
                            "</t></is></c>";
            }
            odsRows += "</table:table-row>";
            xlsxRows += "</row>";
        }
        ods(odsRows).write(path("register_20000.ods"));
        xlsx(xlsxRows).write(path("register_20000.xlsx"));

        const QString xls = path("register_20000.xls");
        QFile::remove(xls);
        QFile::copy(kSource + QStringLiteral("/tests/data/samples/arcieri.xls"), xls);
        QFile::setPermissions(xls, QFile::ReadOwner | QFile::WriteOwner);
        const auto book = sheet::Workbook::open(xls);
        sheet::Sheet& s = book->sheet(1);
        for (int i = 0; i < kRegisterRows; ++i) {
            const QList<QByteArray> row = archerRow(i);
            s.write(i + 2, 1, qint64(100000 + i));
            for (qsizetype c = 1; c < row.size(); ++c)
                s.write(i + 2, int(c + 1), QString::fromLatin1(row.at(c)));
        }
        book->save();
    }

    QTemporaryDir m_dir;
};

Files& files() {
    static Files f;
    return f;
}

// The peak resident memory since the last reset, in MB; the reset makes each case's own.
double peakRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}
void resetPeakRss() {
    // what making the file freed goes back to the system first, so that the peak is the case's
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Opens the file and reads every row up to the last, in the columns a register has, as the
// updates and the import do.
void BM_Read(benchmark::State& state, const char* name) {
    const QString path = files().make(name);
    resetPeakRss();
    int refused = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        try {
            const auto book = sheet::Workbook::open(path);
            sheet::Sheet& s = book->sheet(1);
            rows = s.lastRow();
            const int columns = std::min(s.lastColumn(), 32);
            qint64 length = 0;
            for (qint64 r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) length += s.text(int(r), c).size();
            benchmark::DoNotOptimize(length);
        } catch (const sheet::SheetError&) {
            refused = 1;
        } catch (const std::bad_alloc&) {
            state.SkipWithError("memoria esaurita");
            break;
        }
    }
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["refused"] = refused;
    state.counters["rows"] = double(rows);
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
}

#define HOSTILE(name)                       \
    BENCHMARK_CAPTURE(BM_Read, name, #name) \
        ->Unit(benchmark::kMillisecond)     \
        ->Iterations(1)                     \
        ->UseRealTime()

HOSTILE(ods_text_c.ods);
HOSTILE(ods_row_repeated_1e6.ods);
HOSTILE(ods_repeat_overflow.ods);
HOSTILE(ods_empty_cells_50mb.ods);
HOSTILE(xlsx_row_2e9.xlsx);
HOSTILE(xlsx_numbers_1mb.xlsx);
HOSTILE(xlsx_empty_rows_2e5.xlsx);
HOSTILE(xlsx_column_overflow.xlsx);
HOSTILE(xlsx_shared_strings_300mb.xlsx);
HOSTILE(xlsx_dtd_entities_2e5.xlsx);
HOSTILE(xlsx_member_claims_2gb.xlsx);
HOSTILE(xls_huge_sst.xls);
HOSTILE(register_20000.xls);
HOSTILE(register_20000.xlsx);
HOSTILE(register_20000.ods);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, [] {});
}
