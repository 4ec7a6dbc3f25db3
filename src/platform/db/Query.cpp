/*
 * Runs SQL statements on the Firebird engine and turns its message buffers into rows of QVariants.
 * The text and the parameters are merely stored until open() or exec(), which prepare the
 * statement if it is not prepared yet, build an InputMessage from the parameters and run it.
 * open() also loads the first row; next() moves on, and value() reads the decoded copy in m_row,
 * not the engine's buffer. The engine's handles live in Engine and are given up when the text
 * changes or the transaction goes, while the text and parameters stay. Engine failures while
 * preparing, running and fetching pass through fb::guardedOn, so callers see db::Error.
 */
#include "Query.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

#include "Connection.h"
#include "Fb.h"
#include "Sql.h"
#include "Win1252.h"

namespace db {

namespace {

// The engine counts days from 17 November 1858 and time in ten-thousandths of a second.
constexpr qint64 kDateBase = 2400001;  // QDate(1858, 11, 17).toJulianDay()
constexpr qint64 kTicksPerSecond = 10000;

// The base day itself is 0 and earlier days are negative; 1 January 1970 has Julian day 2440588
// and becomes 40587.
ISC_DATE encodeDate(const QDate& d) {
    return static_cast<ISC_DATE>(d.toJulianDay() - kDateBase);
}
QDate decodeDate(ISC_DATE d) {
    return QDate::fromJulianDay(d + kDateBase);
}
// Ten ticks make a millisecond: noon is 43,200,000 ms and becomes 432,000,000.
ISC_TIME encodeTime(const QTime& t) {
    return static_cast<ISC_TIME>(t.msecsSinceStartOfDay() * (kTicksPerSecond / 1000));
}
// The division drops the digit below the millisecond: 12345 ticks become 1234 ms.
QTime decodeTime(ISC_TIME t) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / (kTicksPerSecond / 1000)));
}

// Fields are copied out with memcpy because the buffer is plain bytes: reading through a cast
// pointer would break the aliasing rules and could be misaligned.
template <typename T>
T readAt(const unsigned char* buf, unsigned offset) {
    T v;
    std::memcpy(&v, buf + offset, sizeof v);
    return v;
}

template <typename T>
void writeAt(unsigned char* buf, unsigned offset, T v) {
    std::memcpy(buf + offset, &v, sizeof v);
}

// These types all travel as a 64-bit integer, bool included (as 0 or 1); InputMessage gives
// doubles, dates and texts branches of their own.
bool isIntegerVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

// The high half is signed in the engine's type and unsigned in BlobId; the casts keep the bits, so
// an id survives the trip through fromQuad and back.
ISC_QUAD toQuad(const BlobId& id) {
    ISC_QUAD q;
    q.gds_quad_high = static_cast<ISC_LONG>(id.high);
    q.gds_quad_low = id.low;
    return q;
}

BlobId fromQuad(const ISC_QUAD& q, bool text) {
    return BlobId{static_cast<quint32>(q.gds_quad_high), q.gds_quad_low, text};
}

}  // namespace

// An invalid date or time counts as NULL here; otherwise it would be encoded from a day or a
// millisecond count that stands for nothing. InputMessage asks this both when it chooses types and
// when it fills the buffer, so the two passes agree.
bool isNullValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    switch (v.typeId()) {
        case QMetaType::QDate:
            return !v.toDate().isValid();
        case QMetaType::QTime:
            return !v.toTime().isValid();
        case QMetaType::QDateTime:
            return !v.toDateTime().isValid();
        default:
            return false;
    }
}

// The engine's handles for one prepared statement, owned here and freed by the destructor. A null
// statement means "not prepared", which is what prepare() and setSql() test. outBuffer holds a
// single row in the layout that output describes, and each fetch overwrites it.
struct Query::Engine {
    Firebird::IStatement* statement = nullptr;
    Firebird::IMessageMetadata* input = nullptr;
    Firebird::IMessageMetadata* output = nullptr;
    Firebird::IResultSet* cursor = nullptr;
    std::vector<unsigned char> outBuffer;
    QStringList names;  // parameter name of each "?"
    unsigned type = 0;

    ~Engine() { free(); }

    // The member is cleared before the call, so whatever close() does, a second closeCursor()
    // finds nothing to close. A successful close() gives up the interface by itself; release() is
    // needed only when it fails.
    void closeCursor() {
        if (!cursor) return;
        Firebird::IResultSet* c = cursor;
        cursor = nullptr;
        try {
            fb::Status st;
            c->close(&st);
        } catch (const Firebird::FbException&) {
            c->release();  // the transaction already ended it
        }
    }

    // The cursor goes before the statement it came from. All pointers end up null, so calling this
    // again, as the destructor does after release(), does nothing.
    void free() {
        closeCursor();
        if (input) input->release();
        if (output) output->release();
        input = output = nullptr;
        if (statement) {
            try {
                fb::Status st;
                statement->free(&st);
            } catch (const Firebird::FbException&) {
                statement->release();
            }
        }
        statement = nullptr;
    }
};

// Registers with both the transaction and the connection, and the destructor takes itself off both
// lists. m_engine is created here and lives as long as the query, so the methods use it without a
// null check. An empty text is accepted and can be set later.
Query::Query(Transaction& transaction, const QString& sql)
    : m_transaction(&transaction),
      m_connection(&transaction.connection()),
      m_engine(std::make_unique<Engine>()) {
    m_transaction->addClient(this);
    m_connection->add(this);
    if (!sql.isEmpty()) setSql(sql);
}

// The handles are freed first, while the query is still registered with the transaction and
// connection they belong to. Either pointer may be null by now, hence the tests.
Query::~Query() {
    m_engine.reset();
    if (m_transaction) m_transaction->removeClient(this);
    if (m_connection) m_connection->remove(this);
}

// After transactionDestroyed() this throws instead of handing out a dangling reference, so methods
// that need the transaction go through it.
Transaction& Query::tx() const {
    if (!m_transaction) throw Error(QStringLiteral("La transazione della query non esiste più"));
    return *m_transaction;
}

// The handles must go before the pointer is cleared. The query object survives, but preparing it
// again fails in tx().
void Query::transactionDestroyed() {
    release();
    m_transaction = nullptr;
}

// Gives up everything held in the engine but keeps m_lines and m_params, so the next open() or
// exec() prepares the same text again with the same values.
void Query::release() {
    m_engine->free();
    m_open = false;
    m_eof = true;
    m_row.clear();
}

void Query::setSql(const QString& sql) {
    setSql(sql.split(u'\n'));
}

// Parameter values are not touched by a change of text: a value set earlier still applies if the
// new text uses the same name. The column list is emptied and comes back with prepare().
void Query::setSql(const QStringList& lines) {
    if (lines == m_lines && m_engine->statement) {
        close();  // the same statement: the prepared one serves again
        return;
    }
    release();
    m_lines = lines;
    m_columns.clear();
    m_columnIndex.clear();
}

// Edits a copy, because setSql() compares the new lines with m_lines: changed in place they would
// look equal and the old prepared statement would go on serving. Missing lines are filled with
// empty ones, so index 4 on a text of two lines gives five.
void Query::setLine(int index, const QString& line) {
    QStringList lines = m_lines;
    while (lines.size() <= index) lines << QString();
    lines[index] = line;
    setSql(lines);
}

// Works on a copy for the same reason as setLine(). Since the text changes, the prepared statement
// is freed.
void Query::addLine(const QString& line) {
    QStringList lines = m_lines;
    lines << line;
    setSql(lines);
}

// A name used at several places in the text is listed once, at its first position.
QStringList Query::parameterNames() const {
    QStringList out;
    for (const QString& n : parseParameters(sql()).names)
        if (!out.contains(n)) out << n;
    return out;
}

bool Query::hasParameter(const QString& name) const {
    return parseParameters(sql()).names.contains(name.toUpper());
}

// Names are stored in capitals, so case does not matter to the caller. Nothing is checked against
// the statement, and the value is read only by open() or exec(); changing it needs no new
// prepare().
void Query::setParam(const QString& name, const QVariant& value) {
    m_params.insert(name.toUpper(), value);
}

QVariant Query::param(const QString& name) const {
    return m_params.value(name.toUpper());
}

// Does nothing when a statement is already there, which lets open() and exec() call it each time.
// The result columns are known from here on, before anything runs.
void Query::prepare() {
    if (m_engine->statement) return;
    if (!m_connection) throw Error(QStringLiteral("La connessione al database non esiste più"));
    const ParsedSql parsed = parseParameters(sql());
    // The engine gets the length in bytes of the converted text, not the number of characters in
    // the QString.
    const QByteArray text = toWin1252(parsed.text);
    Transaction& t = tx();
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        Engine& e = *m_engine;
        e.statement = m_connection->attachment()->prepare(
            &st, t.handle(), static_cast<unsigned>(text.size()), text.constData(), 3,
            Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        e.type = e.statement->getType(&st);
        e.input = e.statement->getInputMetadata(&st);
        e.output = e.statement->getOutputMetadata(&st);
        e.names = parsed.names;
        // Sized once for the whole result: the cursor is opened with this same output layout, so
        // each row fits.
        e.outBuffer.assign(e.output->getMessageLength(&st), 0);

        m_columns.clear();
        m_columnIndex.clear();
        const unsigned n = e.output->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            Column c;
            c.name = QString::fromLatin1(e.output->getAlias(&st, i));
            c.field = QString::fromLatin1(e.output->getField(&st, i));
            c.relation = QString::fromLatin1(e.output->getRelation(&st, i));
            c.nullable = e.output->isNullable(&st, i);
            // The engine gives decimals a negative scale; NUMERIC(9,2) has -2 and is kept as 2,
            // the number of decimal places.
            c.scale = -e.output->getScale(&st, i);
            c.length = static_cast<int>(e.output->getLength(&st, i));
            // The lowest bit only says whether the column may be null, so it is masked off before
            // the comparison.
            switch (e.output->getType(&st, i) & ~1u) {
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    // A scaled integer is announced as Float because fetchRow() divides it and
                    // delivers a double.
                    c.type = c.scale > 0 ? ColumnType::Float : ColumnType::Integer;
                    break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT:
                    c.type = ColumnType::Float;
                    break;
                case SQL_TYPE_DATE:
                    c.type = ColumnType::Date;
                    break;
                case SQL_TYPE_TIME:
                    c.type = ColumnType::Time;
                    break;
                case SQL_TIMESTAMP:
                    c.type = ColumnType::Timestamp;
                    break;
                case SQL_BLOB:
                    c.type = e.output->getSubType(&st, i) == 1 ? ColumnType::TextBlob
                                                               : ColumnType::ByteBlob;
                    break;
                case SQL_BOOLEAN:
                    c.type = ColumnType::Boolean;
                    break;
                default:
                    c.type = ColumnType::Text;
                    break;
            }
            // Taken before the column is appended, so the size is its index. When two columns
            // share a name the later one takes the entry; the earlier is still reachable by index.
            m_columnIndex.insert(c.name.toUpper(), static_cast<int>(m_columns.size()));
            m_columns << c;
        }
    });
}

namespace {

// Builds the input message: each parameter travels in the type of its value, so that the
// engine itself converts it (and refuses what does not convert, with its own message).
class InputMessage {
  public:
    // Starts from the layout the engine declared and changes the type of each parameter to suit
    // its value, then fills a buffer in the resulting layout. values must hold one entry for each
    // "?", in order. With no parameters m_meta stays null and the buffer empty, so meta() returns
    // the declared layout and buffer() a null pointer.
    InputMessage(Firebird::IAttachment* att, Firebird::ITransaction* tra,
                 Firebird::IMessageMetadata* declared, const QVector<QVariant>& values)
        : m_values(values) {
        fb::Status st;
        const unsigned n = declared->getCount(&st);
        if (n == 0) return;
        Firebird::IMetadataBuilder* b = declared->getBuilder(&st);
        try {
            for (unsigned i = 0; i < n; ++i) {
                const QVariant& v = values[i];
                // A NULL keeps the declared type, since fill() writes no more than its null flag.
                if (isNullValue(v)) continue;
                const unsigned declaredType = declared->getType(&st, i) & ~1u;
                // A blob parameter carries an id, not the data, so its type must stay; fill()
                // supplies the id.
                if (declaredType == SQL_BLOB) continue;
                if (isIntegerVariant(v)) {
                    b->setType(&st, i, SQL_INT64);
                    b->setLength(&st, i, sizeof(ISC_INT64));
                    // The scale must be reset: left at the -2 of a NUMERIC(9,2), an integer 5
                    // would be read as 0.05.
                    b->setScale(&st, i, 0);
                } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                    b->setType(&st, i, SQL_DOUBLE);
                    b->setLength(&st, i, sizeof(double));
                    b->setScale(&st, i, 0);
                } else if (v.typeId() == QMetaType::QDate) {
                    b->setType(&st, i, SQL_TYPE_DATE);
                    b->setLength(&st, i, sizeof(ISC_DATE));
                } else if (v.typeId() == QMetaType::QTime) {
                    b->setType(&st, i, SQL_TYPE_TIME);
                    b->setLength(&st, i, sizeof(ISC_TIME));
                } else if (v.typeId() == QMetaType::QDateTime) {
                    b->setType(&st, i, SQL_TIMESTAMP);
                    b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                } else {
                    const QByteArray bytes = bytesOf(v);
                    b->setType(&st, i, SQL_VARYING);
                    // The length counts the bytes of the text without its two-byte prefix, and is
                    // at least 1 even for an empty text.
                    b->setLength(&st, i,
                                 static_cast<unsigned>(std::max<qsizetype>(bytes.size(), 1)));
                    b->setScale(&st, i, 0);
                }
            }
            // The offsets follow from the new types, so fill() must ask this layout for them and
            // not the declared one.
            m_meta = b->getMetadata(&st);
        } catch (...) {
            b->release();
            throw;
        }
        b->release();
        try {
            fill(att, tra);
        } catch (...) {
            m_meta->release();  // the destructor does not run for a constructor that throws
            throw;
        }
    }

    ~InputMessage() {
        if (m_meta) m_meta->release();
    }
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;

    Firebird::IMessageMetadata* meta(Firebird::IMessageMetadata* declared) const {
        return m_meta ? m_meta : declared;
    }
    unsigned char* buffer() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

  private:
    void fill(Firebird::IAttachment* att, Firebird::ITransaction* tra) {
        fb::Status st;
        const unsigned n = m_meta->getCount(&st);
        const QVector<QVariant>& values = m_values;
        m_buffer.assign(m_meta->getMessageLength(&st), 0);
        unsigned char* buf = m_buffer.data();
        for (unsigned i = 0; i < n; ++i) {
            const QVariant& v = values[i];
            const unsigned off = m_meta->getOffset(&st, i);
            const bool null = isNullValue(v);
            // The flag is written for values as well as for NULLs: -1 means NULL, 0 means that the
            // field counts.
            writeAt<ISC_SHORT>(buf, m_meta->getNullOffset(&st, i), null ? -1 : 0);
            if (null) continue;
            switch (m_meta->getType(&st, i) & ~1u) {
                case SQL_INT64:
                    writeAt<ISC_INT64>(buf, off, v.toLongLong());
                    break;
                case SQL_DOUBLE:
                    writeAt<double>(buf, off, v.toDouble());
                    break;
                case SQL_TYPE_DATE:
                    writeAt<ISC_DATE>(buf, off, encodeDate(v.toDate()));
                    break;
                case SQL_TYPE_TIME:
                    writeAt<ISC_TIME>(buf, off, encodeTime(v.toTime()));
                    break;
                case SQL_TIMESTAMP: {
                    const QDateTime dt = v.toDateTime();
                    ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
                    writeAt<ISC_TIMESTAMP>(buf, off, ts);
                    break;
                }
                case SQL_BLOB:
                    // A BlobId is passed on as it is and refers to a blob already stored. Any
                    // other value is first written as a new blob in the same transaction, before
                    // the statement runs.
                    writeAt<ISC_QUAD>(buf, off,
                                      v.typeId() == qMetaTypeId<BlobId>()
                                          ? toQuad(v.value<BlobId>())
                                          : createBlob(att, tra, bytesOf(v)));
                    break;
                default: {
                    const QByteArray bytes = bytesOf(v);
                    // A varying text is a 16-bit byte count followed by the bytes, with no
                    // terminator. The room is there because the constructor took the length from
                    // the same bytesOf().
                    writeAt<ISC_USHORT>(buf, off, static_cast<ISC_USHORT>(bytes.size()));
                    std::memcpy(buf + off + sizeof(ISC_USHORT), bytes.constData(),
                                static_cast<size_t>(bytes.size()));
                    break;
                }
            }
        }
    }

    static QByteArray bytesOf(const QVariant& v) {
        if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
        return toWin1252(v.toString());
    }

    // Writes the bytes in segments of at most 32768: 70,000 bytes go as 32768, 32768 and 4464.
    // Empty input writes no segment but still creates a blob, so it is stored as empty and not as
    // NULL.
    static ISC_QUAD createBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra,
                               const QByteArray& bytes) {
        fb::Status st;
        ISC_QUAD id{};
        Firebird::IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
        try {
            constexpr qsizetype kSegment = 32768;
            for (qsizetype pos = 0; pos < bytes.size(); pos += kSegment) {
                const qsizetype len = std::min(kSegment, bytes.size() - pos);
                blob->putSegment(&st, static_cast<unsigned>(len), bytes.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return id;
    }

    QVector<QVariant> m_values;
    Firebird::IMessageMetadata* m_meta = nullptr;
    std::vector<unsigned char> m_buffer;
};

// A statement that writes refuses text the database would store as '?': the user is told which
// characters, and nothing is written. A search may look for anything; it simply finds nothing.
void refuseUnstorable(unsigned type, const QVector<QVariant>& values) {
    // Byte arrays are not examined, because bytesOf() sends them unconverted; only QString values
    // go through Windows-1252.
    if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) return;
    for (const QVariant& v : values)
        if (v.typeId() == QMetaType::QString && !fitsWin1252(v.toString()))
            throw Error(unstorableText(v.toString()));
}

QByteArray readBlobBytes(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id) {
    fb::Status st;
    Firebird::IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
    QByteArray out;
    try {
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
            // Any other result appends what arrived, so a segment longer than the chunk comes in
            // several pieces.
            if (r == Firebird::IStatus::RESULT_NO_DATA) break;
            out.append(chunk, got);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    return out;
}

}  // namespace

// Runs the statement and stands on its first row at once, so a caller reads value() before calling
// next(). With no rows, or for a statement without result columns, m_eof is set instead.
void Query::open() {
    close();
    prepare();
    Transaction& t = tx();
    fb::guardedOn(m_connection, [&] {
        fb::Status st;
        Engine& e = *m_engine;
        QVector<QVariant> values;
        for (const QString& n : e.names) values << m_params.value(n);
        // Comes before InputMessage, which may already write blobs to the database.
        refuseUnstorable(e.type, values);
        Firebird::IAttachment* att = m_connection->attachment();
        InputMessage in(att, t.handle(), e.input, values);
        if (e.type == isc_info_sql_stmt_select || e.type == isc_info_sql_stmt_select_for_upd) {
            e.cursor = e.statement->openCursor(&st, t.handle(), in.meta(e.input), in.buffer(),
                                               e.output, 0);
            m_open = true;
            fetchRow();
        } else {
            // a statement with a single row of results (RETURNING, EXECUTE PROCEDURE)
            e.statement->execute(&st, t.handle(), in.meta(e.input), in.buffer(), e.output,
                                 e.outBuffer.data());
            m_open = true;
            // A statement without result columns leaves the query open but at its end, so next()
            // and fetchAll() find nothing.
            m_eof = m_columns.isEmpty();
            if (!m_eof) {
                fetchRow();
            }
        }
    });
}

// Decodes the row in outBuffer into m_row. With a cursor it first fetches the next one; without,
// execute() has already filled the buffer. Callers wrap it in fb::guardedOn, since it throws the
// engine's own exceptions.
void Query::fetchRow() {
    Engine& e = *m_engine;
    fb::Status st;
    if (e.cursor) {
        if (e.cursor->fetchNext(&st, e.outBuffer.data()) != Firebird::IStatus::RESULT_OK) {
            m_eof = true;
            m_row.clear();
            // The cursor is closed as soon as the rows run out, without waiting for close(); m_eof
            // keeps next() from asking again.
            e.closeCursor();
            return;
        }
    }
    m_eof = false;
    const unsigned char* buf = e.outBuffer.data();
    Row row(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) {
        const auto ui = static_cast<unsigned>(i);
        // The entry stays an invalid QVariant, which is how a NULL reaches the caller.
        if (readAt<ISC_SHORT>(buf, e.output->getNullOffset(&st, ui)) == -1) continue;
        const unsigned off = e.output->getOffset(&st, ui);
        const unsigned type = e.output->getType(&st, ui) & ~1u;
        const Column& c = m_columns[i];
        QVariant v;
        switch (type) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                const qint64 raw = type == SQL_SHORT  ? readAt<ISC_SHORT>(buf, off)
                                   : type == SQL_LONG ? readAt<ISC_LONG>(buf, off)
                                                      : readAt<ISC_INT64>(buf, off);
                // With two decimal places a stored 12345 becomes 123.45.
                if (c.scale > 0)
                    v = static_cast<double>(raw) / std::pow(10.0, c.scale);
                else
                    v = raw;
                break;
            }
            case SQL_FLOAT:
                v = static_cast<double>(readAt<float>(buf, off));
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                v = readAt<double>(buf, off);
                break;
            case SQL_TYPE_DATE:
                v = decodeDate(readAt<ISC_DATE>(buf, off));
                break;
            case SQL_TYPE_TIME:
                v = decodeTime(readAt<ISC_TIME>(buf, off));
                break;
            case SQL_TIMESTAMP: {
                const auto ts = readAt<ISC_TIMESTAMP>(buf, off);
                v = QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
                break;
            }
            case SQL_BOOLEAN:
                v = readAt<unsigned char>(buf, off) != 0;
                break;
            case SQL_BLOB: {
                const auto quad = readAt<ISC_QUAD>(buf, off);
                // The row gets just the id; the caller passes it to readBlob() when the content is
                // wanted. The quad does not say whether it is text, so that is taken from the
                // column.
                if (m_blobsOnDemand) {
                    v = QVariant::fromValue(fromQuad(quad, c.type == ColumnType::TextBlob));
                    break;
                }
                const QByteArray bytes =
                    readBlobBytes(m_connection->attachment(), tx().handle(), quad);
                if (c.type == ColumnType::TextBlob)
                    v = fromWin1252(bytes);
                else
                    v = bytes;
                break;
            }
            case SQL_VARYING: {
                const auto len = readAt<ISC_USHORT>(buf, off);
                const char* p = reinterpret_cast<const char*>(buf + off + sizeof(ISC_USHORT));
                // Binary columns stay bytes; decoding them as Windows-1252 would turn them into
                // text.
                if (e.output->getCharSet(&st, ui) == 1)  // OCTETS
                    v = QByteArray(p, len);
                else
                    v = fromWin1252(p, len);
                break;
            }
            default: {  // SQL_TEXT: fixed length, as the engine pads it
                const char* p = reinterpret_cast<const char*>(buf + off);
                const auto len = static_cast<int>(e.output->getLength(&st, ui));
                if (e.output->getCharSet(&st, ui) == 1)
                    v = QByteArray(p, len);
                else
                    v = fromWin1252(p, len);
                break;
            }
        }
        row[i] = v;
    }
    // Assigned only once the whole row is decoded, so a blob that fails to load leaves no
    // half-filled row.
    m_row = row;
}

bool Query::next() {
    if (!m_open || m_eof) return false;
    // The single row was loaded by open(), so the first next() already reaches the end.
    if (!m_engine->cursor) {  // single-row result
        m_eof = true;
        m_row.clear();
        return false;
    }
    fb::guardedOn(m_connection, [&] { fetchRow(); });
    return !m_eof;
}

// Ends the cursor but keeps the statement prepared, so the next open() runs it again without a new
// prepare(). With m_eof set, value(int) returns an invalid QVariant.
void Query::close() {
    m_engine->closeCursor();
    m_open = false;
    m_eof = true;
    m_row.clear();
}

// Collects from the current row onwards: right after open() that is the whole result, after one
// next() the first row is left out. A query that is not open gives an empty list. The query is
// closed afterwards.
QVector<Row> Query::fetchAll() {
    QVector<Row> rows;
    if (!m_open) return rows;
    while (!m_eof) {
        rows << m_row;
        next();
    }
    close();
    return rows;
}

// Runs the statement without keeping rows and returns the number of records it changed; a select
// returns 0. The query is left closed.
qint64 Query::exec() {
    close();
    prepare();
    Transaction& t = tx();
    return fb::guardedOn(m_connection, [&] {
        fb::Status st;
        Engine& e = *m_engine;
        QVector<QVariant> values;
        for (const QString& n : e.names) values << m_params.value(n);
        refuseUnstorable(e.type, values);
        InputMessage in(m_connection->attachment(), t.handle(), e.input, values);
        // A statement such as INSERT with RETURNING delivers a row, so the engine needs a layout
        // and a buffer for it even though exec() does not read them.
        const bool hasOutput = !m_columns.isEmpty() && e.type != isc_info_sql_stmt_select &&
                               e.type != isc_info_sql_stmt_select_for_upd;
        if (e.type == isc_info_sql_stmt_select || e.type == isc_info_sql_stmt_select_for_upd) {
            // run for its effects only
            Firebird::IResultSet* rs = e.statement->openCursor(&st, t.handle(), in.meta(e.input),
                                                               in.buffer(), e.output, 0);
            // This cursor is not stored in Engine, so closeCursor() would not find it and it has
            // to be released here on failure.
            try {
                rs->close(&st);
            } catch (...) {
                rs->release();
                throw;
            }
            return qint64(0);
        }
        e.statement->execute(&st, t.handle(), in.meta(e.input), in.buffer(),
                             hasOutput ? e.output : nullptr,
                             hasOutput ? e.outBuffer.data() : nullptr);
        return static_cast<qint64>(e.statement->getAffectedRecords(&st));
    });
}

int Query::columnIndex(const QString& name) const {
    return m_columnIndex.value(name.toUpper(), -1);
}

// Having no current row, an index out of range and a NULL all give an invalid QVariant, so the
// caller cannot tell them apart here.
QVariant Query::value(int index) const {
    if (m_eof || index < 0 || index >= m_row.size()) return {};
    return m_row[index];
}

// Unlike an index, an unknown name throws. A known name without a current row still gives an
// invalid QVariant.
QVariant Query::value(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0) throw Error(QStringLiteral("Campo %1 non trovato").arg(name));
    return value(i);
}

// Meant for the ids that fetchRow() delivers on demand; it needs no open cursor, just the query's
// transaction. The flag in the id decides between decoded text and raw bytes.
QVariant Query::readBlob(const BlobId& id) {
    if (!m_connection) throw Error(QStringLiteral("La connessione al database non esiste più"));
    Transaction& t = tx();
    return fb::guardedOn(m_connection, [&]() -> QVariant {
        const QByteArray bytes = readBlobBytes(m_connection->attachment(), t.handle(), toQuad(id));
        if (id.text) return fromWin1252(bytes);
        return bytes;
    });
}

// The first column of the first row, or an invalid QVariant when there is none. The value is
// copied before close(), which clears the row.
QVariant Query::scalar() {
    open();
    const QVariant v = value(0);
    close();
    return v;
}

}  // namespace db

namespace db {

qint64 nextValue(Transaction& transaction, const QString& generator) {
    // A generator's name cannot travel as a parameter; only a plain identifier is accepted.
    if (!isPlainIdentifier(generator))
        throw Error(QStringLiteral("Nome di generatore non valido: %1").arg(generator));
    // RDB$DATABASE has exactly one row, so the generator advances once per call. Generators stand
    // outside transactions: a rollback does not give the number back, and gaps are normal.
    Query q(transaction,
            QStringLiteral("SELECT NEXT VALUE FOR %1 FROM RDB$DATABASE").arg(generator));
    return q.scalar().toLongLong();
}

}  // namespace db
