#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Errors.h"
#include "Field.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace ds {

enum class State { Inactive, Browse, Edit, Insert };

// Something holding the user's entry for a field of the record (a data-aware control). A post
// asks every editor to write what it holds before the record is checked and saved; an editor
// refuses by throwing, which stops the post.
class RecordEditor {
  public:
    virtual void writePending() = 0;

  protected:
    ~RecordEditor() = default;
};

// The record set every window edits through. Opening it reads every row of its select (blob
// columns are read when a field asks for them); the insert, modify and delete statements write
// one record, the last two keyed by the record's old values (":OLD_X"), so that a key itself can
// change. A key drawn from a generator is drawn when a new record is started, not when it is
// posted.
//
// Saving is optimistic: before an update or a delete the row is read again and locked; when it
// is gone or no longer holds the values read (another window or computer saved it meanwhile),
// or when the statement touches no row, the save is refused with ConflictError and the record
// stays in editing with what the user typed. A new record written through the update table
// names only the columns that were given a value, so the others take their database defaults;
// after a save the row is read back, so that the record shows what the database holds.
//
// Master and details talk through direct calls, never through signals, so that a refusal
// travels back to whoever moved the master: a master posts its details before it moves or
// saves, and a detail follows its master's record, closing with it and opening again with it.
//
// Hooks run at the points their names say; any of them may throw Abort to abandon the
// operation silently, or UserError to refuse it with a message. A hard commit or rollback of
// the dataset's transaction closes it; the retaining forms leave it open.
class Dataset : public QObject, private db::TransactionClient {
    Q_OBJECT

  public:
    explicit Dataset(db::Transaction& transaction, QObject* parent = nullptr);
    ~Dataset() override;

    db::Transaction& transaction() const;

    // --- statements
    void setSelectSql(const QString& sql);
    void setSelectSql(const QStringList& lines);
    // Replaces one line of the select (a placeholder line); takes effect at the next open.
    void setSelectLine(int index, const QString& line);
    QStringList selectLines() const { return m_select.lines(); }
    void setInsertSql(const QString& sql) { setExplicit(m_insert, m_explicitInsert, sql); }
    void setModifySql(const QString& sql) { setExplicit(m_modify, m_explicitModify, sql); }
    void setDeleteSql(const QString& sql) { setExplicit(m_delete, m_explicitDelete, sql); }
    // Reads one record again after a post or on refreshRecord (parameters as for modify).
    void setRefreshSql(const QString& sql) { setExplicit(m_refresh, m_explicitRefresh, sql); }
    // Writes through `table`, keyed by keyFields: the statements not given explicitly are made, at
    // open, from the select's columns that belong to that table; the row check of an update or
    // delete compares those columns.
    void setUpdateTable(const QString& table, const QStringList& keyFields);
    // The field takes the generator's next value when a new record is started.
    void setGenerator(const QString& field, const QString& generator);

    // Parameters of the select (and of the other statements when no field has that name).
    void setParam(const QString& name, const QVariant& value);
    // The fields the rows are sorted by once read, texts in Italian order (db::italianCompare):
    // the engine sorts the Windows-1252 bytes, which puts ÇAKIR after VON WALDBURG. Rows equal
    // in them keep the statement's order. Empty: the statement's order alone.
    void setRowOrder(const QStringList& fields) { m_rowOrder = fields; }
    QVariant param(const QString& name) const;
    // Every select parameter named as a field of the master takes that field's value from the
    // master's current record; an open detail reopens when its master moves to another record.
    void setMaster(Dataset* master);

    // --- lifecycle
    void open();
    void close();
    // Reads every row again, staying on the same record when it is still there.
    void refresh();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // --- cursor (rows from 0; -1 when there is none)
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int recNo() const { return m_current; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first record whose field equals value; false (and no move) when none does.
    // Whoever edits after a locate must know it found the row, so the answer cannot be dropped.
    [[nodiscard]] bool locate(const QString& field, const QVariant& value);

    // --- editing
    void append();
    void edit();
    void post();
    void cancel();
    // Deletes the current record; a pending edit is dropped only once beforeDelete has let the
    // deletion go ahead.
    void remove();
    // Reads the current record again; a pending edit is dropped first. A record that is no
    // longer there leaves the set.
    void refreshRecord();

    // The values of the key fields (setUpdateTable) in the current record as stored.
    QVariantList keyValues() const;
    // Moves to the record with these key values; false (and no move) when none has them.
    [[nodiscard]] bool locateKey(const QVariantList& key);

    // The controls holding entries for this dataset's fields (see RecordEditor).
    void addEditor(RecordEditor* editor);
    void removeEditor(RecordEditor* editor);

    // --- fields
    // Before the first open, declares the field (to attach hooks); afterwards, an unknown name
    // is an error.
    Field& field(const QString& name);
    const Field& field(const QString& name) const;
    Field* findField(const QString& name) const;
    QList<Field*> fields() const;
    Field& addLookupField(const QString& name, const QString& keyField, Dataset* lookup,
                          const QString& lookupKey, const QString& lookupResult, int size = 30);
    Field& addCalculatedField(const QString& name, std::function<QVariant(const Dataset&)> compute,
                              db::ColumnType type = db::ColumnType::Text);
    // The value of a field in any row, for grids (no query, no cursor move).
    QVariant valueAt(int row, const Field& field) const;
    QString displayTextAt(int row, const Field& field) const;

    // --- hooks
    using Hook = std::function<void(Dataset&)>;
    Hook afterOpen;
    Hook beforeInsert;
    Hook onNewRecord;
    Hook beforeEdit;
    Hook beforePost;
    Hook afterPost;
    Hook beforeCancel;
    Hook afterCancel;
    Hook beforeDelete;
    Hook afterDelete;
    Hook afterScroll;

  signals:
    void stateChanged(ds::State state);
    void currentChanged(int row);
    // The values of one row changed.
    void dataChanged(int row);
    // Rows came, went or were read again (open, close, refresh, append, remove, cancel).
    void rowsChanged();

  private:
    friend class Field;
    // A detail closed with its transaction opens again with its master.
    void transactionEnded() override {
        const bool wasActive = isActive();
        close();
        if (m_master && wasActive) m_reopenWithMaster = true;
    }
    void transactionDestroyed() override;
    // The attachment died (server restarted, network broken): the rows read and the record being
    // typed stay, so the window keeps them, and the writes the server lost with it (posted, not
    // yet committed) become pending edits again: the set goes into editing, and the next post
    // makes them again on the new attachment, each checked against the row as it was before,
    // so that nothing another PC saved meanwhile is written over.
    void transactionLost() override;
    void setStatement(std::unique_ptr<db::Query>& q, const QString& sql);
    void setExplicit(std::unique_ptr<db::Query>& q, bool& flag, const QString& sql);
    void setState(State s);
    void checkBrowse();  // posts pending changes (the details' first) before the cursor moves
    void postDetails();
    void setCurrent(int row);
    void bindFields();
    void makeStatements();
    db::Query& insertStatement();
    void checkRowUnchanged(const db::Row& old);
    db::Row rewriteLost(int row);
    void forgetRow(int row);
    bool heldElsewhere(const db::Row& old);
    void underSavepoint(const std::function<void()>& write);
    void runSavepoint(std::unique_ptr<db::Query>& q, const QString& sql);
    bool readBack(db::Row& row, const db::Row& key);
    void compute(db::Row& row);
    void bind(db::Query& q, const db::Row& values, const db::Row& old) const;
    QVariant rowValue(const db::Row* row, const Field& f) const;
    QVariant resolved(const db::Row* row, int index) const;
    const db::Row* currentRow() const;
    void masterMoved();
    void notifyDetails();
    QVariantList masterParams() const;
    QVariant lookupValue(const Field& f, const QVariant& key) const;

    db::Transaction* m_transaction;
    db::Query m_select;
    QStringList m_rowOrder;
    std::unique_ptr<db::Query> m_insert, m_modify, m_delete, m_refresh, m_check;
    std::unique_ptr<db::Query> m_savepoint, m_undoToSavepoint, m_releaseSavepoint;
    bool m_explicitInsert = false, m_explicitModify = false, m_explicitDelete = false,
         m_explicitRefresh = false;
    // Inserts made from the update table, one per set of columns given a value.
    std::map<QString, std::unique_ptr<db::Query>> m_inserts;
    QVector<bool> m_assigned;  // the fields of the new record that were given a value
    QString m_updateTable;
    QStringList m_keyFields;
    QString m_generatorField, m_generator;
    QHash<QString, QVariant> m_params;
    QPointer<Dataset> m_master;
    QVariantList m_masterValues;
    QList<QPointer<Dataset>> m_details;
    bool m_reopenWithMaster = false;  // closed because the master closed
    QList<RecordEditor*> m_editors;
    mutable QHash<quint64, QVariant> m_blobs;  // contents read so far, by blob id

    // A row written in the transaction and not committed as far as this set knows: the row as it
    // was before the first such write (empty for a new one), the columns a new one was given,
    // and the transaction's generation then (a later one means a commit or rollback ended it).
    struct Written {
        db::Row before;
        bool inserted = false;
        QVector<bool> assigned;
        quint64 generation = 0;
    };
    std::map<int, Written> m_written;  // by row
    std::map<int, Written> m_lost;     // writes a dead attachment took, made again at the next post

    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_fieldsBound = false;
    int m_dataCount = 0;
    QVector<db::Row> m_rows;
    db::Row m_buffer;                    // the record being edited or inserted
    const db::Row* m_calcRow = nullptr;  // the row calculated fields are computed for
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
};

}  // namespace ds
