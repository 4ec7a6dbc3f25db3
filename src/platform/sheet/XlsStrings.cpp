/*
 * Reads the shared strings out of the globals and lays them out again as SST, CONTINUE and EXTSST
 * records. readSst joins the record and its CONTINUEs into segments, which a SegmentReader walks
 * as one run of bytes; indexOf then hands out indices, adding texts at the end. sstRecords passes
 * the strings in index order to an SstWriter, which starts a CONTINUE when a record is full and
 * notes where each bucket of strings begins. Cells refer to strings by index, so the order of the
 * table is kept from reading to writing.
 */
#include "XlsStrings.h"

#include <algorithm>

namespace sheet::xls::detail {

SegmentReader::SegmentReader(QList<QByteArray> segments) : m_segments(std::move(segments)) {
    for (const QByteArray& s : m_segments) m_left += s.size();
}

// Empty segments are skipped first, so a table followed by empty CONTINUE records still counts as
// ended.
bool SegmentReader::atEnd() {
    skipExhausted();
    return m_segment >= m_segments.size();
}

quint8 SegmentReader::byte() {
    skipExhausted();
    if (m_segment >= m_segments.size()) damaged("la tabella dei testi è troncata");
    --m_left;
    return quint8(m_segments[m_segment][m_pos++]);
}

quint16 SegmentReader::word() {
    const quint8 low = byte();
    return quint16(low | byte() << 8);
}

quint32 SegmentReader::dword() {
    const quint16 low = word();
    return low | quint32(word()) << 16;
}

QByteArray SegmentReader::bytes(quint32 n) {
    // Checked before reserve, so a false length in the file cannot ask for a huge buffer.
    if (qsizetype(n) > remaining()) damaged("la tabella dei testi è troncata");
    QByteArray out;
    out.reserve(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) out.append(char(byte()));
    return out;
}

QString SegmentReader::characters(int count, bool wide) {
    // each character takes at least a byte: a count past what is left is a lie
    if (count > remaining()) damaged("la tabella dei testi è troncata");
    QString s;
    s.reserve(count);
    while (s.size() < count) {
        // A boundary inside a text is handled here and not by skipExhausted, since the next
        // segment opens with a width byte that would otherwise be taken for a character. A text of
        // no characters does not enter the loop and reads no such byte.
        if (m_segment < m_segments.size() && m_pos >= m_segments[m_segment].size()) {
            ++m_segment;
            m_pos = 0;
            // The width can change halfway: a text may go on with two bytes a character after a
            // first part with one.
            wide = byte() & 1;
            continue;
        }
        if (m_segment >= m_segments.size()) damaged("la tabella dei testi è troncata");
        if (wide && m_segments[m_segment].size() - m_pos < 2)
            damaged("un testo è spezzato a metà di un carattere");
        s.append(QChar(wide ? word() : byte()));
    }
    return s;
}

void SegmentReader::skipExhausted() {
    while (m_segment < m_segments.size() && m_pos >= m_segments[m_segment].size()) {
        ++m_segment;
        m_pos = 0;
    }
}

// Looks only among the plain strings: sharing an entry that has formatting runs would give the new
// cell that formatting as well.
quint32 Sst::indexOf(const QString& text) {
    const auto found = plain.constFind(text);
    if (found != plain.constEnd()) return *found;
    strings.push_back({text, {}, {}});
    plain.insert(text, quint32(strings.size() - 1));
    return quint32(strings.size() - 1);
}

Sst readSst(const Substream& globals) {
    Sst sst;
    const QList<Record>& records = globals.records;
    for (int i = 0; i < records.size() && sst.firstRecord < 0; ++i)
        if (records[i].type == kSst) sst.firstRecord = i;
    if (sst.firstRecord < 0) return sst;
    // The first 8 bytes are two counts, not strings; the second of them, at offset 4, is read
    // below.
    QList<QByteArray> segments{records[sst.firstRecord].data.mid(8)};
    int end = sst.firstRecord + 1;
    for (; end < records.size() && records[end].type == kContinue; ++end)
        segments.append(records[end].data);
    // The EXTSST is counted in, so that rebuildGlobals drops it together with the table it points
    // into.
    if (end < records.size() && records[end].type == kExtSst) ++end;
    sst.recordCount = end - sst.firstRecord;
    const quint32 unique = u32(records[sst.firstRecord].data, 4);
    SegmentReader in(segments);
    for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
        const quint16 cch = in.word();
        const quint8 flags = in.byte();
        // The optional sizes come before the characters, the blocks they measure after them, runs
        // first. Changing the order of these reads would shift each later string.
        const quint16 runs = (flags & 0x08) ? in.word() : 0;
        const quint32 ext = (flags & 0x04) ? in.dword() : 0;
        SstString s;
        s.text = in.characters(cch, flags & 0x01);
        s.runs = in.bytes(4u * runs);
        s.ext = in.bytes(ext);
        // Of equal plain texts the first index is kept for lookup, but each duplicate still gets
        // its place in strings, as cells may refer to it.
        if (s.runs.isEmpty() && s.ext.isEmpty() && !sst.plain.contains(s.text))
            sst.plain.insert(s.text, quint32(sst.strings.size()));
        sst.strings.push_back(std::move(s));
    }
    return sst;
}

namespace {

class SstWriter {
  public:
    SstWriter(quint32 total, quint32 unique) : m_unique(unique) {
        m_records.append(Record{kSst, {}});
        put32(m_records.back().data, total);
        put32(m_records.back().data, unique);
        // Rounding up keeps the buckets to 128 at most: 1000 strings go 8 to a bucket, making 125,
        // and 2000 go 16 to a bucket, again 125.
        m_perBucket = std::max<quint32>(8, (unique + 127) / 128);
    }

    void add(const SstString& s, quint32 index) {
        const bool wide =
            std::any_of(s.text.begin(), s.text.end(), [](QChar c) { return c.unicode() > 0xFF; });
        const int charSize = wide ? 2 : 1;
        const int header = 3 + (s.runs.isEmpty() ? 0 : 2) + (s.ext.isEmpty() ? 0 : 4);
        // The header is written below without further checks, so it must fit whole, along with the
        // first character if there is one. With runs and ext it takes 3 + 2 + 4 = 9 bytes.
        if (room() < header + (s.text.isEmpty() ? 0 : charSize)) startContinue();
        // Noted after the possible new CONTINUE, so that the bucket points at the record the
        // string really starts in.
        if (index % m_perBucket == 0)
            m_buckets.push_back({int(m_records.size() - 1), int(current().size())});
        put16(current(), quint16(s.text.size()));
        current().append(
            char((wide ? 0x01 : 0) | (s.ext.isEmpty() ? 0 : 0x04) | (s.runs.isEmpty() ? 0 : 0x08)));
        if (!s.runs.isEmpty()) put16(current(), quint16(s.runs.size() / 4));
        if (!s.ext.isEmpty()) put32(current(), quint32(s.ext.size()));
        addCharacters(s.text, wide);
        for (qsizetype at = 0; at < s.runs.size(); at += 4) {
            // A run of 4 bytes is not cut by a boundary, while the ext block below may be cut at
            // any byte.
            if (room() < 4) startContinue();
            current().append(s.runs.mid(at, 4));
        }
        for (qsizetype at = 0; at < s.ext.size();) {
            if (room() == 0) startContinue();
            const qsizetype n = std::min<qsizetype>(room(), s.ext.size() - at);
            current().append(s.ext.mid(at, n));
            at += n;
        }
    }

    // The records, with the EXTSST last; position is where the SST record starts in the stream.
    QList<Record> finish(quint32 position) const {
        std::vector<quint32> starts;
        for (const Record& r : m_records) {
            starts.push_back(position);
            position += quint32(recordSize(r));
        }
        Record ext{kExtSst, {}};
        put16(ext.data, quint16(m_perBucket));
        for (const auto& [record, offset] : m_buckets) {
            // Both offsets count the 4-byte record header: a string at data offset 8 of a record
            // at 1000 gives 1012 in the stream and 12 in the record.
            put32(ext.data, starts[record] + 4 + quint32(offset));
            put16(ext.data, quint16(4 + offset));
            put16(ext.data, 0);
        }
        QList<Record> out = m_records;
        out.append(ext);
        return out;
    }

  private:
    QByteArray& current() { return m_records.back().data; }
    int room() const { return kMaxRecordData - int(m_records.back().data.size()); }
    void startContinue() { m_records.append(Record{kContinue, {}}); }

    void addCharacters(const QString& text, bool wide) {
        const int charSize = wide ? 2 : 1;
        for (qsizetype i = 0; i < text.size();) {
            // With one byte left a wide character does not fit; that byte stays unused and the
            // text goes on in a CONTINUE after its width byte.
            if (room() < charSize) {
                startContinue();
                current().append(char(wide ? 0x01 : 0x00));
            }
            const qsizetype n = std::min<qsizetype>(room() / charSize, text.size() - i);
            for (qsizetype k = i; k < i + n; ++k) {
                if (wide)
                    put16(current(), text[k].unicode());
                else
                    current().append(char(text[k].unicode()));
            }
            i += n;
        }
    }

    QList<Record> m_records;
    quint32 m_unique;
    quint32 m_perBucket = 8;
    std::vector<std::pair<int, int>> m_buckets;  // record index, offset of the string in its data
};

}  // namespace

QList<Record> sstRecords(const Sst& sst, quint32 total, quint32 position) {
    SstWriter writer(total, quint32(sst.strings.size()));
    for (std::size_t i = 0; i < sst.strings.size(); ++i) writer.add(sst.strings[i], quint32(i));
    return writer.finish(position);
}

}  // namespace sheet::xls::detail
