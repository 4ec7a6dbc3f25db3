#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "Transaction.h"

namespace db {

class Connection;

// What a result column holds, as the engine describes it.
enum class ColumnType { Integer, Float, Text, Date, Time, Timestamp, TextBlob, ByteBlob, Boolean };

struct Column {
    QString name;      // the column's alias (its name when not renamed)
    QString field;     // the underlying column name, empty for an expression
    QString relation;  // the table it comes from, empty for an expression
    ColumnType type = ColumnType::Text;
    int length = 0;  // characters for text, bytes otherwise
    int scale = 0;   // decimals of a fixed-point number (0 for whole numbers)
    bool nullable = true;
};

using Row = QVector<QVariant>;

// A blob column's value left unread: what a query gives instead of the blob's content when it
// reads blobs on demand (setBlobsOnDemand). Query::readBlob turns it into the content; written
// back unchanged as a parameter, the same blob is kept without copying it.
struct BlobId {
    quint32 high = 0;
    quint32 low = 0;
    bool text = false;  // a text blob (its content comes back as QString)
    bool operator==(const BlobId& o) const { return high == o.high && low == o.low; }
};

// A null or empty value, as the database layer sees it: an invalid QVariant, a null QVariant,
// or an invalid date or time (which no column can hold).
bool isNullValue(const QVariant& value);

// One SQL statement on a transaction. The text is held as lines, so that a placeholder line can
// be replaced before the statement runs; parameters are named (":NAME", ":OLD_NAME") and always
// travel as values, never as text pasted into the statement.
//
// Values come back as QVariant: null (invalid), qint64, double, QString, QDate, QTime, QDateTime,
// bool, QString for a text blob and QByteArray for a byte blob.
class Query : private TransactionClient {
  public:
    explicit Query(Transaction& transaction, const QString& sql = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Transaction& transaction() { return tx(); }
    // The transaction it runs on; null once that transaction is gone.
    const Transaction* boundTransaction() const { return m_transaction; }

    void setSql(const QString& sql);
    void setSql(const QStringList& lines);
    void setLine(int index, const QString& line);
    void addLine(const QString& line);
    const QStringList& lines() const { return m_lines; }
    QString sql() const { return m_lines.join(u'\n'); }

    // Names of the statement's parameters, upper case, each once, in order of appearance.
    QStringList parameterNames() const;
    bool hasParameter(const QString& name) const;
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams() { m_params.clear(); }

    // Blob columns come back as BlobId, read only when asked for through readBlob: a select of
    // many rows then reads no blob at all.
    void setBlobsOnDemand(bool onDemand) { m_blobsOnDemand = onDemand; }
    QVariant readBlob(const BlobId& id);

    // Runs a select and stands on its first row (eof() when there is none).
    void open();
    bool isOpen() const { return m_open; }
    bool eof() const { return m_eof; }
    // Moves to the next row; false at the end.
    bool next();
    void close();
    // Every remaining row, from the current one on; closes the cursor.
    QVector<Row> fetchAll();

    // Runs a statement that returns no rows; answers the number of rows it touched.
    qint64 exec();

    // The result's columns (known after open, or after prepare()).
    void prepare();
    const QVector<Column>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;  // -1 when absent
    const Row& row() const { return m_row; }
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const { return !value(name).isValid(); }

    // open(), the first column of the first row (null when there is no row), close().
    QVariant scalar();

  private:
    friend class Connection;
    void transactionEnded() override { close(); }
    void transactionLost() override { release(); }
    void transactionDestroyed() override;
    Transaction& tx() const;
    // Frees the engine's statement (the connection is closing or the text changed).
    void release();
    void detachFromConnection() {
        release();
        m_connection = nullptr;
    }
    void fetchRow();

    struct Engine;  // the engine's handles, kept out of this header
    Transaction* m_transaction;
    Connection* m_connection;
    QStringList m_lines;
    QHash<QString, QVariant> m_params;
    std::unique_ptr<Engine> m_engine;
    QVector<Column> m_columns;
    QHash<QString, int> m_columnIndex;
    Row m_row;
    bool m_eof = true;
    bool m_open = false;
    bool m_blobsOnDemand = false;
};

}  // namespace db

Q_DECLARE_METATYPE(db::BlobId)

namespace db {

// Draws the next value of a generator (increment 1). Generators do not roll back: a value drawn
// for a record that is then abandoned is consumed.
qint64 nextValue(Transaction& transaction, const QString& generator);

}  // namespace db
