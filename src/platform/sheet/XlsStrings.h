#pragma once

// The shared string table of a BIFF8 workbook: read across its CONTINUE records, and written
// again with the EXTSST that points into it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "platform/sheet/XlsRecords.h"

namespace sheet::xls::detail {

// One SST entry with its formatting runs and phonetic block kept as they came.
struct SstString {
    QString text;
    QByteArray runs;
    QByteArray ext;
};

// Reads across a record and the CONTINUE records after it: characters cut by a record boundary
// go on after a byte that tells their width again; every other field simply goes on. Nothing is
// sized by a number read from the file before the bytes it counts are there.
class SegmentReader {
  public:
    explicit SegmentReader(QList<QByteArray> segments);

    bool atEnd();
    quint8 byte();
    quint16 word();
    quint32 dword();
    QByteArray bytes(quint32 n);
    QString characters(int count, bool wide);

  private:
    void skipExhausted();
    qsizetype remaining() const { return m_left; }

    QList<QByteArray> m_segments;
    qsizetype m_segment = 0;
    qsizetype m_pos = 0;
    // the bytes not read yet, kept as they go: a table split over a record per string asks
    // for it at every string
    qsizetype m_left = 0;
};

struct Sst {
    std::vector<SstString> strings;
    QHash<QString, quint32> plain;  // text -> index, for strings without formatting
    int firstRecord = -1;           // index of the SST record in the globals
    int recordCount = 0;            // the SST, its CONTINUEs and the EXTSST

    quint32 indexOf(const QString& text);
};

// The SST of the globals (empty when there is none). A table that claims more strings than its
// records hold ends where its bytes end.
Sst readSst(const Substream& globals);

// The SST records for sst (at most kMaxRecordData bytes each, then the EXTSST); position is
// where the SST record starts in the stream, total the number of LABELSST cells.
QList<Record> sstRecords(const Sst& sst, quint32 total, quint32 position);

}  // namespace sheet::xls::detail
