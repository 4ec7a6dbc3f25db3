#include "CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/sheet/SheetLimits.h"

namespace sheet::cfb {

namespace {

// Sector numbers with a meaning of their own in the tables.
constexpr quint32 kMaxRegular = 0xFFFFFFFA;
// These two mark the sectors that hold the table itself and the list of its sectors; claim()
// refuses them, being above kMaxRegular, when they turn up inside a chain.
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
// Same bits as kFree but another meaning: a directory link that leads nowhere, not a sector.
constexpr quint32 kNoEntry = 0xFFFFFFFF;

// The literal carries a closing zero, so comparing and copying name 8 bytes rather than sizeof.
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int kHeaderDifat = 109;  // FAT sectors listed in the header itself
constexpr int kEntrySize = 128;
constexpr int kMiniShift = 6;
constexpr int kMiniSectorSize = 1 << kMiniShift;
// Used when writing, and as the reader's starting value until the header's own cutoff replaces it.
// A stream of exactly 4096 bytes already gets full sectors.
constexpr quint32 kMiniCutoff = 4096;
// An entry's name field has 64 bytes: 31 code units and a terminating zero.
constexpr int kMaxNameChars = 31;
constexpr int kMaxDepth = 32;  // storages in storages, the root counted

enum : quint8 { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };
enum : quint8 { kRed = 0, kBlack = 1 };

[[noreturn]] void fail(const char* reason) {
    throw Error{QString::fromUtf8(reason)};
}

// Bytes pass through quint8 first, since a plain char may be signed and a byte such as 0xFE would
// otherwise spread its sign over the upper half. The caller guarantees that the bytes are there.
quint16 le16(const char* p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint32 le32(const char* p) {
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}
quint64 le64(const char* p) {
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}
// Overwrites in place and never grows the array, so b must already reach past at + 1.
void put16(QByteArray& b, qsizetype at, quint16 v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}
void put64(QByteArray& b, qsizetype at, quint64 v) {
    put32(b, at, quint32(v & 0xFFFFFFFF));
    put32(b, at + 4, quint32(v >> 32));
}

// The order of siblings in a storage: shorter names first, then by upper-case code unit.
int compareNames(const QString& a, const QString& b) {
    // Length decides before any letter does: "Z" comes before "AA". Writing sorts with this order
    // and Entry::child() searches with it, so both agree that names differing only in case are the
    // same.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].toUpper().unicode(), y = b[i].toUpper().unicode();
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// ---- Reading ---------------------------------------------------------------------------------

struct RawEntry {
    // An unused entry keeps these defaults, because rawEntry() stops at its type.
    QString name;
    quint8 type = kUnused;
    quint32 left = kNoEntry, right = kNoEntry, child = kNoEntry;
    QByteArray classId;
    quint32 stateBits = 0;
    quint64 created = 0, modified = 0;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

class Reader {
  public:
    // lenient: read for one stream only, as the readers in wide use do (see readStream)
    Reader(const QByteArray& document, bool lenient) : m_doc(document), m_lenient(lenient) {
        readHeader();
        readFat();
        readDirectory();
        if (m_entries.empty() || m_entries[0].type != kRoot)
            fail("l'elenco dei flussi del documento è danneggiato");
        if (!m_lenient) readMiniStream();
    }

    // The stream of that name among the root's children. The children are walked with every
    // entry visited once; a link that leads nowhere (or back) ends its branch instead of the
    // reading, since only the one stream is wanted.
    std::optional<QByteArray> rootStream(const QString& name) {
        std::vector<bool> seen(m_entries.size(), false);
        seen[0] = true;
        std::vector<quint32> pending{m_entries[0].child};
        while (!pending.empty()) {
            const quint32 at = pending.back();
            pending.pop_back();
            if (at >= m_entries.size() || seen[at]) continue;
            seen[at] = true;
            const RawEntry& e = m_entries[at];
            if (e.type != kStorage && e.type != kStream) continue;
            if (e.type == kStream && compareNames(e.name, name) == 0) {
                if (e.size == 0) return QByteArray();
                if (e.size >= m_miniCutoff) return regularStream(e.start, e.size);
                if (!m_miniRead) readMiniStream();
                return miniStream(e.start, e.size);
            }
            pending.push_back(e.left);
            pending.push_back(e.right);
        }
        return std::nullopt;
    }

    // To be called once per Reader: stream sectors stay claimed after the first walk, so a second
    // one would take them for overlaps.
    Entry tree() {
        m_placed.assign(m_entries.size(), false);
        // The root counts as placed from the start, so a link back to entry 0 is refused as a
        // repeat.
        m_placed[0] = true;
        Entry root = entry(m_entries[0]);
        root.storage = true;
        // A storage's children hang below it. The tree is built without recursion, and its
        // depth is bounded: the tree is freed, and copied, one level per call, so a directory
        // crafted thousands of storages deep would exhaust the stack there. Office documents
        // nest a few levels.
        struct Pending {
            Entry* into;
            quint32 child;
            int depth;
        };
        // The root's children have depth 1, and a storage is queued one deeper than its parent
        // even when it is empty. With kMaxDepth at 32, the root and 31 levels of storages below it
        // are accepted.
        std::vector<Pending> pending{{&root, m_entries[0].child, 1}};
        while (!pending.empty()) {
            const Pending p = pending.back();
            pending.pop_back();
            if (p.depth > kMaxDepth) fail("il documento annida troppe cartelle una nell'altra");
            const std::vector<quint32> ids = siblings(p.child);
            p.into->children.reserve(ids.size());
            for (quint32 id : ids) p.into->children.push_back(entry(m_entries[id]));
            // reserve() above keeps these addresses valid while their own children are added
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (m_entries[ids[i]].type == kStorage)
                    pending.push_back({&p.into->children[i], m_entries[ids[i]].child, p.depth + 1});
        }
        return root;
    }

  private:
    void readHeader() {
        if (m_doc.size() < 512 || std::memcmp(m_doc.constData(), kSignature, 8) != 0)
            fail("non è un documento Office valido");
        const char* h = m_doc.constData();
        const quint16 shift = le16(h + 30);
        // Only sectors of 512 bytes (shift 9) and 4096 bytes (shift 12) get through, so later
        // shifts and divisions by the sector size need no checks of their own.
        if (le16(h + 28) != 0xFFFE || (shift != 9 && shift != 12) || le16(h + 32) != kMiniShift)
            fail("l'intestazione del documento è danneggiata");
        m_shift = shift;
        m_sectorSize = qsizetype(1) << shift;
        if (m_doc.size() < m_sectorSize) fail("il documento è troncato");
        // the last sector may stop short of its full size when a writer trimmed the file
        m_fileSectors = quint32((m_doc.size() - 1) >> m_shift);  // the header's sector not counted
        // Both counts are checked against the file's real number of sectors just below, which also
        // limits what readFat() reserves.
        m_fatSectors = le32(h + 44);
        m_firstDirectory = le32(h + 48);
        m_miniCutoff = le32(h + 56);
        m_firstMiniFat = le32(h + 60);
        m_firstDifat = le32(h + 68);
        m_difatSectors = le32(h + 72);
        if (m_fatSectors > m_fileSectors || m_difatSectors > m_fileSectors)
            fail("la tabella dei settori del documento è danneggiata");
        // One mark per sector, shared by the directory, the mini table, the mini stream and the
        // streams in full sectors, so an overlap between any two of them is noticed.
        m_owner.assign(m_fileSectors, 0);
    }

    // A whole sector of the file: the tables' sectors must all be there.
    const char* sector(quint32 n) const {
        // Sector n ends at (n + 2) << shift. With 512-byte sectors, sector 0 needs a file of at
        // least 1024 bytes; the shortened last sector that regularStream() accepts is refused
        // here.
        if (n >= m_fileSectors || (qsizetype(n) + 2) << m_shift > m_doc.size())
            fail("la tabella dei settori del documento è danneggiata");
        return m_doc.constData() + ((qsizetype(n) + 1) << m_shift);
    }

    // A sector of one of the tables. Read leniently, the file's last sector may stop short (a
    // copy cut by a few hundred bytes): what is missing reads as fill, the unused tail of a table
    // (free sectors for the tables of sectors, unused entries for the directory). The pointer
    // holds until the next call.
    const char* tableSector(quint32 n, char fill) {
        if (!m_lenient || n >= m_fileSectors) return sector(n);
        const qsizetype offset = (qsizetype(n) + 1) << m_shift;
        const qsizetype have = std::min(m_sectorSize, m_doc.size() - offset);
        if (have == m_sectorSize) return m_doc.constData() + offset;
        m_cut = QByteArray(m_sectorSize, fill);
        std::memcpy(m_cut.data(), m_doc.constData() + offset, std::size_t(have));
        return m_cut.constData();
    }

    // Whether a chain read leniently may go on into sector n: a regular sector of the file that
    // no chain read so far holds.
    bool usable(quint32 n) const { return n <= kMaxRegular && n < m_fileSectors && !m_owner[n]; }

    // Claims a sector for one chain; a sector that two chains (or one chain twice) pass
    // through is a loop or an overlap, never a document a program wrote.
    void claim(quint32 n) {
        // The range check comes first because n indexes m_owner on the next step; the markers
        // above kMaxRegular fail here too.
        if (n > kMaxRegular || n >= m_fileSectors)
            fail("la tabella dei settori del documento è danneggiata");
        if (m_owner[n]) fail("i flussi del documento si sovrappongono");
        m_owner[n] = 1;
    }

    // The answer may be a marker instead of a sector; callers test for the chain's end and leave
    // the rest to claim().
    quint32 next(quint32 n) const {
        if (n >= m_fat.size()) fail("la tabella dei settori del documento è danneggiata");
        return m_fat[n];
    }

    void readFat() {
        std::vector<quint32> fatSectors;
        fatSectors.reserve(m_fatSectors);
        const char* h = m_doc.constData();
        for (int i = 0; i < kHeaderDifat && fatSectors.size() < m_fatSectors; ++i)
            fatSectors.push_back(le32(h + 76 + 4 * i));
        // the rest of the list, in a chain of its own whose last word points on
        const int perDifat = int(m_sectorSize / 4) - 1;
        std::vector<bool> seen(m_fileSectors, false);
        quint32 at = m_firstDifat;
        while (fatSectors.size() < m_fatSectors) {
            if (at >= m_fileSectors || seen[at])
                fail("la tabella dei settori del documento è danneggiata");
            seen[at] = true;
            const char* s = tableSector(at, char(0xFF));
            for (int i = 0; i < perDifat && fatSectors.size() < m_fatSectors; ++i)
                fatSectors.push_back(le32(s + 4 * i));
            at = le32(s + 4 * perDifat);
        }
        const qsizetype perSector = m_sectorSize / 4;
        m_fat.reserve(std::size_t(fatSectors.size()) * perSector);
        for (quint32 f : fatSectors) {
            const char* s = tableSector(f, char(0xFF));
            for (qsizetype i = 0; i < perSector; ++i) m_fat.push_back(le32(s + 4 * i));
        }
    }

    // The sectors of a chain to its end, each claimed: the directory and the mini table, whose
    // length only their chain tells.
    // Read leniently, a chain ends where it breaks: what it held so far is what it holds.
    std::vector<quint32> wholeChain(quint32 start) {
        std::vector<quint32> out;
        for (quint32 at = start; at != kEndOfChain; at = next(at)) {
            if (m_lenient && (!usable(at) || at >= m_fat.size())) break;
            claim(at);
            out.push_back(at);
        }
        return out;
    }

    void readDirectory() {
        const int perSector = int(m_sectorSize / kEntrySize);
        for (quint32 n : wholeChain(m_firstDirectory)) {
            const char* s = tableSector(n, 0);
            for (int i = 0; i < perSector; ++i) m_entries.push_back(rawEntry(s + i * kEntrySize));
        }
    }

    void readMiniFat() {
        if (m_firstMiniFat == kEndOfChain || m_firstMiniFat == kFree) return;
        for (quint32 n : wholeChain(m_firstMiniFat)) {
            const char* s = tableSector(n, char(0xFF));
            for (qsizetype i = 0; i < m_sectorSize / 4; ++i) m_miniFat.push_back(le32(s + 4 * i));
        }
    }

    RawEntry rawEntry(const char* p) const {
        RawEntry e;
        e.type = quint8(p[66]);
        if (e.type == kUnused) return e;
        const quint16 nameBytes = le16(p + 64);
        const bool named = nameBytes <= 64 && nameBytes % 2 == 0;
        // read leniently, an entry whose name cannot be read is one no search finds, its links
        // to its siblings kept
        if (!named && !m_lenient) fail("l'elenco dei flussi del documento è danneggiato");
        qsizetype chars = named ? nameBytes / 2 : 0;
        while (chars > 0 && le16(p + 2 * (chars - 1)) == 0) --chars;
        e.name.resize(chars);
        for (qsizetype i = 0; i < chars; ++i) e.name[i] = QChar(le16(p + 2 * i));
        e.left = le32(p + 68);
        e.right = le32(p + 72);
        e.child = le32(p + 76);
        e.classId = QByteArray(p + 80, 16);
        e.stateBits = le32(p + 96);
        e.created = le64(p + 100);
        e.modified = le64(p + 108);
        e.start = le32(p + 116);
        // version 3 keeps only the low half; old writers left anything in the high one
        e.size = m_shift == 9 ? quint64(le32(p + 120)) : le64(p + 120);
        return e;
    }

    // A stream's bytes lie in the document, so a size beyond the document's is a lie refused
    // before anything is allocated for it.
    void checkSize(quint64 size) const {
        if (size > quint64(m_doc.size()))
            fail("un flusso del documento dichiara una lunghezza falsa");
    }

    // Read leniently, a size past the document's is only a size past the chain (below): the
    // stream gets no more room than the document has.
    qsizetype room(quint64 size, qsizetype available) const {
        if (!m_lenient) checkSize(size);
        return qsizetype(std::min(size, quint64(available)));
    }

    // Read leniently, a chain that ends or breaks before the stream's declared size gives what
    // it held, and a last sector cut short what is left of it.
    QByteArray regularStream(quint32 start, quint64 size) {
        QByteArray out(room(size, m_doc.size()), Qt::Uninitialized);
        qsizetype done = 0;
        for (quint32 at = start; done < out.size();) {
            if (m_lenient && (!usable(at) || at >= m_fat.size())) break;
            if (at == kEndOfChain) fail("un flusso del documento non si legge per intero");
            claim(at);
            const qsizetype offset = (qsizetype(at) + 1) << m_shift;
            qsizetype piece = std::min(m_sectorSize, out.size() - done);
            if (offset > m_doc.size() - piece) {
                if (!m_lenient) fail("il documento è troncato");
                piece = m_doc.size() - offset;  // the file's last sector: offset is inside it
            }
            std::memcpy(out.data() + done, m_doc.constData() + offset, std::size_t(piece));
            done += piece;
            if (done == out.size() || piece < m_sectorSize) break;
            at = next(at);  // only while bytes are missing: a chain may go on past its stream
        }
        out.truncate(done);
        return out;
    }

    QByteArray miniStream(quint32 start, quint64 size) {
        QByteArray out(room(size, m_lenient ? m_mini.size() : m_doc.size()), Qt::Uninitialized);
        qsizetype done = 0;
        for (quint32 at = start; done < out.size();) {
            const qsizetype offset = qsizetype(at) << kMiniShift;
            const qsizetype piece = std::min<qsizetype>(kMiniSectorSize, out.size() - done);
            const bool missing = at >= m_miniFat.size() || at >= m_miniOwner.size() ||
                                 offset > m_mini.size() - piece;
            if (m_lenient && (missing || m_miniOwner[at])) break;
            if (missing) fail("un flusso del documento non si legge per intero");
            if (m_miniOwner[at]) fail("i flussi del documento si sovrappongono");
            m_miniOwner[at] = 1;
            std::memcpy(out.data() + done, m_mini.constData() + offset, std::size_t(piece));
            done += piece;
            at = m_miniFat[at];
        }
        out.truncate(done);
        return out;
    }

    void readMiniStream() {
        m_miniRead = true;
        readMiniFat();
        const RawEntry& root = m_entries[0];
        if (root.size > 0) m_mini = regularStream(root.start, root.size);
        m_miniOwner.assign(std::size_t(m_mini.size() / kMiniSectorSize + 1), 0);
    }

    // The entries of one storage, in order: its children form a binary search tree through
    // their left and right links, walked in order. Each entry belongs in one place only.
    std::vector<quint32> siblings(quint32 top) {
        // An explicit stack replaces recursion, so a long one-sided tree costs heap memory rather
        // than call depth. A top of kNoEntry gives an empty list.
        std::vector<quint32> out, stack;
        quint32 at = top;
        while (at != kNoEntry || !stack.empty()) {
            while (at != kNoEntry) {
                if (at >= m_entries.size() || m_placed[at] ||
                    (m_entries[at].type != kStorage && m_entries[at].type != kStream))
                    fail("l'elenco dei flussi del documento è danneggiato");
                // Marked on the way down, before the left link is followed, so a cycle fails at
                // its first repeat. The marks last across storages, which also refuses an entry
                // linked from two of them.
                m_placed[at] = true;
                stack.push_back(at);
                at = m_entries[at].left;
            }
            at = stack.back();
            stack.pop_back();
            out.push_back(at);
            at = m_entries[at].right;
        }
        return out;
    }

    // Children are left to tree(). The size picks the place of the bytes by the cutoff the header
    // declared: below it start is a mini sector, otherwise a sector of the file. The root's own
    // bytes are the mini stream and are not copied into data.
    Entry entry(const RawEntry& raw) {
        Entry e;
        e.name = raw.name;
        e.storage = raw.type != kStream;
        e.classId = raw.classId;
        e.stateBits = raw.stateBits;
        e.created = raw.created;
        e.modified = raw.modified;
        if (raw.type == kStream && raw.size > 0)
            e.data = raw.size < m_miniCutoff ? miniStream(raw.start, raw.size)
                                             : regularStream(raw.start, raw.size);
        return e;
    }

    const QByteArray& m_doc;
    const bool m_lenient;
    bool m_miniRead = false;
    QByteArray m_cut;  // a table sector the file's end cut short, filled up
    int m_shift = 9;
    qsizetype m_sectorSize = 512;
    quint32 m_fileSectors = 0;
    quint32 m_fatSectors = 0, m_firstDirectory = kEndOfChain, m_miniCutoff = kMiniCutoff;
    quint32 m_firstMiniFat = kEndOfChain, m_firstDifat = kEndOfChain, m_difatSectors = 0;
    // Indexed by sector and by mini sector; each value is the next one in its chain or a marker.
    std::vector<quint32> m_fat, m_miniFat;
    std::vector<quint8> m_owner, m_miniOwner;
    std::vector<RawEntry> m_entries;
    std::vector<bool> m_placed;
    QByteArray m_mini;
};

// ---- Writing ---------------------------------------------------------------------------------

struct Slot {
    // Borrowed from the tree being written, which must stay alive and unchanged until document()
    // returns. Null in the unused slots that fill up the directory.
    const Entry* entry = nullptr;
    quint8 type = kUnused;
    quint8 color = kBlack;
    quint32 left = kNoEntry, right = kNoEntry, child = kNoEntry;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

class Writer {
  public:
    // Flattening happens here, so a bad or repeated name throws before any layout begins.
    Writer(const Entry& root, bool sector4096)
        : m_shift(sector4096 ? 12 : 9), m_sectorSize(qsizetype(1) << m_shift) {
        flatten(root);
    }

    // Sectors are given out in a fixed order: large streams, mini stream, mini table, directory,
    // sector table, and the list of that table's sectors. writeHeader() relies on the last two
    // being neighbours.
    QByteArray document() {
        const qsizetype perFat = m_sectorSize / 4;
        // streams of 4096 bytes and more in sectors of their own; the rest in the mini stream
        QByteArray mini;
        std::vector<quint32> miniFat;
        std::vector<std::pair<quint32, quint32>> chains;  // first sector, sectors
        // The next free sector number. Each claim adds its length here and, for data and
        // directory, a run in chains from which the table is filled later.
        quint32 used = 0;
        for (Slot& s : m_slots) {
            if (s.type != kStream || s.size == 0) continue;
            if (s.size >= kMiniCutoff) {
                s.start = used;
                const quint32 n = sectorsFor(s.size, m_sectorSize);
                chains.emplace_back(used, n);
                used += n;
            } else {
                s.start = quint32(miniFat.size());
                // A stream of 100 bytes takes 2 mini sectors, linked start to start + 1 to the end
                // marker, and is padded to 128 bytes so that the next stream begins on a boundary.
                const quint32 n = sectorsFor(s.size, kMiniSectorSize);
                for (quint32 i = 0; i < n; ++i)
                    miniFat.push_back(i + 1 < n ? s.start + i + 1 : kEndOfChain);
                mini.append(s.entry->data);
                mini.append(QByteArray(qsizetype(n) * kMiniSectorSize - s.entry->data.size(), 0));
            }
        }
        // The mini stream belongs to the root entry, which is how readMiniStream() finds it again.
        // Its size includes the padding.
        Slot& root = m_slots[0];
        root.size = quint64(mini.size());
        if (!mini.isEmpty()) {
            root.start = used;
            const quint32 n = sectorsFor(root.size, m_sectorSize);
            chains.emplace_back(used, n);
            used += n;
        }
        const quint32 miniFatStart = miniFat.empty() ? kEndOfChain : used;
        const quint32 miniFatSectors = sectorsFor(miniFat.size() * 4, m_sectorSize);
        if (miniFatSectors) chains.emplace_back(used, miniFatSectors);
        used += miniFatSectors;
        const quint32 directoryStart = used;
        // At least one, because the root always has a slot.
        const quint32 directorySectors = sectorsFor(m_slots.size() * kEntrySize, m_sectorSize);
        chains.emplace_back(used, directorySectors);
        used += directorySectors;

        // the table covers every sector, its own and those of the list of its sectors included
        quint32 fatSectors = 0, difatSectors = 0;
        // The table must describe its own sectors too, so its size is repeated until it settles.
        // With 128 numbers to a sector and 128 sectors used, the first pass gives 1, the second
        // counts 129 and gives 2, and the third confirms 2.
        for (;;) {
            const quint32 fat = sectorsFor(quint64(used) + fatSectors + difatSectors, perFat);
            // The header lists 109 table sectors. The 110th needs a list sector, which holds 127
            // numbers of 512 bytes' 128 because the last word is its link.
            const quint32 difat =
                fat > kHeaderDifat ? sectorsFor(fat - kHeaderDifat, perFat - 1) : 0;
            if (fat == fatSectors && difat == difatSectors) break;
            fatSectors = fat;
            difatSectors = difat;
        }
        const quint32 fatStart = used, difatStart = used + fatSectors;
        const quint32 total = used + fatSectors + difatSectors;
        if (quint64(total) >= kMaxRegular)
            throw Error{QStringLiteral("il documento è troppo grande")};

        // Starts out all free, so places past the last sector in use need no further work.
        std::vector<quint32> fat(std::size_t(fatSectors) * perFat, kFree);
        for (auto [first, n] : chains)
            for (quint32 i = 0; i < n; ++i)
                fat[first + i] = i + 1 < n ? first + i + 1 : kEndOfChain;
        for (quint32 i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
        for (quint32 i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

        // Zero-filled, which the writers below depend on: padding, name terminators and fields
        // they leave out are already zero.
        QByteArray out(qsizetype(total + 1) << m_shift, 0);
        writeHeader(out, fatSectors, directoryStart, directorySectors, miniFatStart, miniFatSectors,
                    difatStart, difatSectors);
        const auto at = [&](quint32 n) { return (qsizetype(n) + 1) << m_shift; };
        for (const Slot& s : m_slots)
            if (s.type == kStream && s.size >= kMiniCutoff)
                std::memcpy(out.data() + at(s.start), s.entry->data.constData(),
                            std::size_t(s.size));
        if (!mini.isEmpty())
            std::memcpy(out.data() + at(root.start), mini.constData(), std::size_t(mini.size()));
        for (std::size_t i = 0; i < miniFat.size(); ++i)
            put32(out, at(miniFatStart) + qsizetype(4 * i), miniFat[i]);
        // the directory's tail is filled with unused entries
        const qsizetype slotsInDirectory = (qsizetype(directorySectors) << m_shift) / kEntrySize;
        for (qsizetype i = 0; i < slotsInDirectory; ++i)
            writeEntry(out, at(directoryStart) + i * kEntrySize,
                       i < qsizetype(m_slots.size()) ? m_slots[std::size_t(i)] : Slot{});
        for (std::size_t i = 0; i < fat.size(); ++i)
            put32(out, at(fatStart) + qsizetype(4 * i), fat[i]);
        for (quint32 d = 0; d < difatSectors; ++d) {
            const qsizetype base = at(difatStart + d);
            for (qsizetype i = 0; i < perFat - 1; ++i) {
                // Continues after the header's 109: with 512-byte sectors, the second list sector
                // (d = 1) begins at 109 + 127 = 236.
                const quint64 index = kHeaderDifat + quint64(d) * (perFat - 1) + quint64(i);
                put32(out, base + 4 * i, index < fatSectors ? fatStart + quint32(index) : kFree);
            }
            put32(out, base + 4 * (perFat - 1),
                  d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
        }
        return out;
    }

  private:
    // Rounds up: 4096 bytes in 512-byte sectors give 8, 4097 give 9, and zero gives none. The unit
    // need not be bytes; document() also passes counts of table numbers with the numbers one
    // sector holds.
    static quint32 sectorsFor(quint64 bytes, qsizetype sectorSize) {
        const quint64 n = (bytes + quint64(sectorSize) - 1) / quint64(sectorSize);
        if (n >= kMaxRegular) throw Error{QStringLiteral("il documento è troppo grande")};
        return quint32(n);
    }

    // Every entry gets a slot in the directory, the root first. A storage's children become a
    // balanced search tree (the format asks for a red-black one: every level full but the
    // last, whose nodes are red, is one).
    void flatten(const Entry& root) {
        m_slots.push_back({&root, kRoot, kBlack});
        // The vector grows during the loop, so slots are reached by index and never through a
        // reference held across push_back(). Storages appended here are visited later in the same
        // loop.
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].type == kStream) continue;
            const Entry& storage = *m_slots[i].entry;
            std::vector<const Entry*> children;
            for (const Entry& c : storage.children) {
                if (c.name.isEmpty() || c.name.size() > kMaxNameChars)
                    throw Error{
                        QStringLiteral("il nome di flusso \"%1\" non è ammesso").arg(c.name)};
                children.push_back(&c);
            }
            std::sort(children.begin(), children.end(), [](const Entry* a, const Entry* b) {
                return compareNames(a->name, b->name) < 0;
            });
            // Sorting has put equal names side by side, so comparing neighbours finds each repeat,
            // including names that differ only in case.
            for (std::size_t k = 1; k < children.size(); ++k)
                if (compareNames(children[k - 1]->name, children[k]->name) == 0)
                    throw Error{QStringLiteral("il flusso \"%1\" compare due volte")
                                    .arg(children[k]->name)};
            // The children of one storage occupy consecutive slots in sorted order; balance()
            // depends on this to turn position k into slot first + k.
            const quint32 first = quint32(m_slots.size());
            for (const Entry* c : children) {
                Slot s{c, c->storage ? kStorage : kStream, kBlack};
                s.size = c->storage ? 0 : quint64(c->data.size());
                m_slots.push_back(s);
            }
            int depth = 0;
            std::vector<int> depths(children.size(), 0);
            const quint32 top = balance(first, 0, quint32(children.size()), 0, depths, depth);
            // A lone child has depth 0 and stays black, as the top of its tree must.
            for (std::size_t k = 0; k < children.size(); ++k)
                if (depth > 0 && depths[k] == depth) m_slots[first + k].color = kRed;
            m_slots[i].child = top;
        }
    }

    // Links the sorted range [lo, hi) around its middle and returns that slot, or kNoEntry for an
    // empty range. Four children put number 2 on top with 1 and 3 below it, and 0 under 1 at level
    // 2; flatten() then colours only 0 red. Halving keeps the recursion shallow.
    quint32 balance(quint32 first, quint32 lo, quint32 hi, int level, std::vector<int>& depths,
                    int& deepest) {
        if (lo >= hi) return kNoEntry;
        const quint32 mid = lo + (hi - lo) / 2;
        depths[mid] = level;
        deepest = std::max(deepest, level);
        m_slots[first + mid].left = balance(first, lo, mid, level + 1, depths, deepest);
        m_slots[first + mid].right = balance(first, mid + 1, hi, level + 1, depths, deepest);
        return first + mid;
    }

    void writeHeader(QByteArray& out, quint32 fatSectors, quint32 directoryStart,
                     quint32 directorySectors, quint32 miniFatStart, quint32 miniFatSectors,
                     quint32 difatStart, quint32 difatSectors) const {
        std::memcpy(out.data(), kSignature, 8);
        put16(out, 24, 0x003E);
        put16(out, 26, m_shift == 9 ? 3 : 4);
        put16(out, 28, 0xFFFE);
        put16(out, 30, quint16(m_shift));
        put16(out, 32, kMiniShift);
        // The directory's sector count is given only with 4096-byte sectors; with 512-byte ones
        // the field stays zero.
        put32(out, 40, m_shift == 9 ? 0 : directorySectors);
        put32(out, 44, fatSectors);
        put32(out, 48, directoryStart);
        put32(out, 56, kMiniCutoff);
        put32(out, 60, miniFatStart);
        put32(out, 64, miniFatSectors);
        put32(out, 68, difatSectors ? difatStart : kEndOfChain);
        put32(out, 72, difatSectors);
        // Holds without list sectors too, since document() sets difatStart just past the table in
        // either case.
        const quint32 fatStart = difatStart - fatSectors;
        for (int i = 0; i < kHeaderDifat; ++i)
            put32(out, 76 + 4 * i, quint32(i) < fatSectors ? fatStart + quint32(i) : kFree);
    }

    static void writeEntry(QByteArray& out, qsizetype at, const Slot& s) {
        // Links come before the early return because an unused entry needs kNoEntry in them; the
        // buffer's zeros would point at the root.
        put32(out, at + 68, s.left);
        put32(out, at + 72, s.right);
        put32(out, at + 76, s.child);
        if (s.type == kUnused) return;
        const Entry& e = *s.entry;
        // The root's name is fixed, whatever its Entry holds, which is why flatten() checks only
        // the names of children.
        const QString name = s.type == kRoot ? QStringLiteral("Root Entry") : e.name;
        for (qsizetype i = 0; i < name.size(); ++i) put16(out, at + 2 * i, name[i].unicode());
        // Counts the terminating zero, so "AB" is recorded as 6 bytes.
        put16(out, at + 64, quint16(2 * (name.size() + 1)));
        out[at + 66] = char(s.type);
        out[at + 67] = char(s.color);
        if (s.type != kStream && e.classId.size() == 16)
            std::memcpy(out.data() + at + 80, e.classId.constData(), 16);
        put32(out, at + 96, e.stateBits);
        if (s.type != kStream) {
            put64(out, at + 100, e.created);
            put64(out, at + 108, e.modified);
        }
        // storages and unused entries have no sectors: their start is zero, not a chain's end
        put32(out, at + 116, s.type == kStream || s.type == kRoot ? s.start : 0);
        put64(out, at + 120, s.size);
    }

    // Must stay declared before m_sectorSize, which the constructor computes from it: members are
    // initialized in declaration order.
    int m_shift;
    qsizetype m_sectorSize;
    std::vector<Slot> m_slots;
};

}  // namespace

// Looks among direct children only, ignoring case, and answers null when there is none. The
// pointer goes into the children vector, so adding or removing children may invalidate it.
const Entry* Entry::child(const QString& name) const {
    for (const Entry& c : children)
        if (compareNames(c.name, name) == 0) return &c;
    return nullptr;
}

Entry* Entry::child(const QString& name) {
    // Casting const away is allowed because this overload runs only on an Entry that is not const.
    return const_cast<Entry*>(std::as_const(*this).child(name));
}

Entry read(const QByteArray& document) {
    Reader reader(document, false);
    return reader.tree();
}

std::optional<QByteArray> readStream(const QByteArray& document, const QString& name) {
    Reader reader(document, true);
    return reader.rootStream(name);
}

// The flag picks 4096-byte sectors over 512-byte ones; the cutoff for the mini stream is the same
// for both.
QByteArray write(const Entry& root, bool sector4096) {
    Writer writer(root, sector4096);
    return writer.document();
}

}  // namespace sheet::cfb
