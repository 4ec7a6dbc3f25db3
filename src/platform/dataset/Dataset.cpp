/*
 * Keeps all rows of a select in memory, moves a cursor over them and writes changes back one
 * record at a time. open() runs the select, binds its columns to fields and builds the statements.
 * edit() or append() then fills m_buffer, and post() writes it under a savepoint, reads the row
 * back and returns to Browse. Cursor moves pass through checkBrowse(), which posts a pending edit
 * first, and details follow their master through notifyDetails() and masterMoved(). Writes are
 * remembered in m_written by row number, so that after a lost connection they become m_lost and
 * the next post makes them again.
 */
#include "Dataset.h"

#include "platform/db/ItalianOrder.h"

#include "platform/db/Error.h"
#include "platform/db/Sql.h"

namespace ds {

namespace {

// A column name as the engine gave it, written so that any name reads back as itself.
QString quoted(const QString& identifier) {
    // SQL folds an unquoted name to upper case, so only a plain upper-case one may go bare: NOME
    // stays as it is, Nome must be quoted to read back as Nome.
    if (db::isPlainIdentifier(identifier) && identifier == identifier.toUpper()) return identifier;
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// What a required field may not hold: nothing, an invalid date, or blanks only.
bool isBlank(const QVariant& v) {
    if (db::isNullValue(v)) return true;
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

// Equality for key searches, master values and the row check. Two nulls are equal and a null
// differs from any value; numbers compare as doubles (5 equals 5.0), the rest as text, so a number
// 10 also matches the string "10".
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool an = db::isNullValue(a);
    const bool bn = db::isNullValue(b);
    if (an || bn) return an && bn;
    const int blob = qMetaTypeId<db::BlobId>();
    // Blobs are equal by id, without reading their content; a blob against a value of another type
    // is different.
    if (a.typeId() == blob || b.typeId() == blob)
        return a.typeId() == b.typeId() && a.value<db::BlobId>() == b.value<db::BlobId>();
    auto numeric = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double ||
               t == QMetaType::UInt || t == QMetaType::ULongLong || t == QMetaType::Bool;
    };
    if (numeric(a) && numeric(b)) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

}  // namespace

Dataset::Dataset(db::Transaction& transaction, QObject* parent)
    : QObject(parent), m_transaction(&transaction), m_select(transaction) {
    // Rows then hold a blob's id instead of its content, which resolved() reads when the field is
    // asked for.
    m_select.setBlobsOnDemand(true);
    m_transaction->addClient(this);
}

// Nothing is posted here: an edit still in the buffer is dropped. Both registrations are undone so
// that neither the master nor the transaction keeps a pointer to this object.
Dataset::~Dataset() {
    if (m_master) m_master->m_details.removeAll(this);
    if (m_transaction) m_transaction->removeClient(this);
}

db::Transaction& Dataset::transaction() const {
    if (!m_transaction)
        throw db::Error(QStringLiteral("La transazione del dataset non esiste più"));
    return *m_transaction;
}

// The rows are closed while the transaction pointer is still set. With the pointer null,
// transaction() throws and the destructor no longer calls removeClient().
void Dataset::transactionDestroyed() {
    close();
    m_transaction = nullptr;
}

// --- statements

void Dataset::setSelectSql(const QString& sql) {
    m_select.setSql(sql);
}

void Dataset::setSelectSql(const QStringList& lines) {
    m_select.setSql(lines);
}

void Dataset::setSelectLine(int index, const QString& line) {
    m_select.setLine(index, line);
}

void Dataset::setStatement(std::unique_ptr<db::Query>& q, const QString& sql) {
    // An empty text removes the statement, and its absence is what the callers test: without
    // m_modify post() throws, without m_refresh readBack() returns false.
    if (sql.isEmpty()) {
        q.reset();
        return;
    }
    if (!q) {
        q = std::make_unique<db::Query>(transaction());
        q->setBlobsOnDemand(true);
    }
    q->setSql(sql);
}

void Dataset::setExplicit(std::unique_ptr<db::Query>& q, bool& flag, const QString& sql) {
    // The flag keeps makeStatements() from replacing the caller's text. An empty text clears it,
    // and the generated statement comes back at the next open.
    flag = !sql.isEmpty();
    setStatement(q, sql);
}

void Dataset::addEditor(RecordEditor* editor) {
    if (!m_editors.contains(editor)) m_editors << editor;
}

void Dataset::removeEditor(RecordEditor* editor) {
    m_editors.removeAll(editor);
}

void Dataset::setUpdateTable(const QString& table, const QStringList& keyFields) {
    m_updateTable = table.toUpper();
    m_keyFields.clear();
    for (const QString& k : keyFields) m_keyFields << k.toUpper();
    // The cached inserts name the old table. The other statements are rebuilt when the next open
    // binds the fields.
    m_inserts.clear();
}

void Dataset::setGenerator(const QString& field, const QString& generator) {
    m_generatorField = field.toUpper();
    m_generator = generator;
}

// The value reaches the select at the next open(); bind() also uses it for a statement parameter
// that matches no data field.
void Dataset::setParam(const QString& name, const QVariant& value) {
    m_params.insert(name.toUpper(), value);
}

QVariant Dataset::param(const QString& name) const {
    return m_params.value(name.toUpper());
}

void Dataset::setMaster(Dataset* master) {
    if (m_master) m_master->m_details.removeAll(this);
    m_master = master;
    m_reopenWithMaster = false;
    if (master && !master->m_details.contains(this)) master->m_details << this;
}

// Gives one value for each parameter of the select, in the select's order, with an invalid value
// where the master has no such field, so that positions match parameterNames() in open().
QVariantList Dataset::masterParams() const {
    QVariantList values;
    if (!m_master || !m_master->isActive()) return values;
    for (const QString& name : m_select.parameterNames())
        if (const Field* f = m_master->findField(name))
            values << f->value();
        else
            values << QVariant();
    return values;
}

void Dataset::notifyDetails() {
    // A copy, because a detail that moves can run hooks that change the list; the QPointer skips a
    // detail destroyed meanwhile.
    const QList<QPointer<Dataset>> details = m_details;
    for (const QPointer<Dataset>& d : details)
        if (d) d->masterMoved();
}

void Dataset::postDetails() {
    const QList<QPointer<Dataset>> details = m_details;
    for (const QPointer<Dataset>& d : details)
        if (d && d->isActive()) d->checkBrowse();
}

// Follows the master: closes with it, reopens with it, and otherwise reads its rows again when the
// values it depends on have changed.
void Dataset::masterMoved() {
    if (!m_master) return;
    if (!m_master->isActive()) {
        if (isActive()) {
            close();
            // Marks a detail closed by its master, so that only such a detail reopens with it; one
            // that was already closed stays closed.
            m_reopenWithMaster = true;
        }
        return;
    }
    if (!isActive()) {
        if (m_reopenWithMaster) open();
        return;
    }
    if (m_master->isEditing()) return;  // follows once the master's record is posted
    const QVariantList values = masterParams();
    bool same = values.size() == m_masterValues.size();
    for (int i = 0; same && i < values.size(); ++i) same = sameValue(values[i], m_masterValues[i]);
    // Reading again would lose the detail's cursor for nothing, for example when the master posted
    // a change to a column the detail's select does not use as a parameter.
    if (same) return;
    // open() throws the buffer away, so a pending edit has to be posted before it.
    checkBrowse();
    open();
}

// --- lifecycle

void Dataset::open() {
    // Closing also closes the open details and marks them for reopening; the notifyDetails() at
    // the end brings them back.
    if (isActive()) close();
    m_reopenWithMaster = false;
    m_select.clearParams();
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        m_select.setParam(it.key(), it.value());
    // Set after the dataset's own parameters, so a master field wins over a value of the same name
    // given to setParam(). Parameters the master has no field for keep their own value.
    if (m_master && m_master->isActive()) {
        m_masterValues = masterParams();
        const QStringList names = m_select.parameterNames();
        for (int i = 0; i < names.size(); ++i)
            if (m_master->findField(names[i])) m_select.setParam(names[i], m_masterValues[i]);
    }
    m_select.open();
    // Has to come before compute(), which needs the field indexes and the full row width.
    bindFields();
    QVector<db::Row> rows = m_select.fetchAll();
    for (db::Row& r : rows) compute(r);
    // The order is applied after the calculated fields have their values, since it may name one of
    // them; names without a field are ignored.
    std::vector<int> order;
    for (const QString& name : m_rowOrder)
        if (const Field* f = findField(name); f && f->m_index >= 0) order.push_back(f->m_index);
    db::italianSort(rows, order);
    m_rows = std::move(rows);
    // The cursor is set directly and not by setCurrent(), so opening runs afterOpen but not
    // afterScroll.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setState(State::Browse);
    emit rowsChanged();
    emit currentChanged(m_current);
    if (afterOpen) afterOpen(*this);
    notifyDetails();
}

// Matches the select's columns to the fields by name. A Field object that already exists is moved
// over, not rebuilt, so pointers to it, its label and its hooks survive a reopen.
void Dataset::bindFields() {
    const QVector<db::Column>& cols = m_select.columns();
    // data fields take the select's order; declared or added fields keep theirs after them
    std::vector<std::unique_ptr<Field>> data, extra;
    for (const db::Column& c : cols) {
        std::unique_ptr<Field> f;
        for (auto& existing : m_fields)
            if (existing && existing->kind() == FieldKind::Data &&
                existing->name().compare(c.name, Qt::CaseInsensitive) == 0)
                f = std::move(existing);
        // A column nobody declared gets a field of its own, named after the column in upper case.
        if (!f) f.reset(new Field(this, c.name.toUpper(), FieldKind::Data));
        f->m_type = c.type;
        f->m_size = c.type == db::ColumnType::Text ? c.length : 0;
        f->m_scale = c.scale;
        f->m_column = c.field;
        f->m_relation = c.relation;
        data.push_back(std::move(f));
    }
    for (auto& f : m_fields) {
        if (!f) continue;
        if (f->kind() == FieldKind::Data) {
            // On the first open a declared field missing from the select is an error. On later
            // opens the field is destroyed instead, and references to it end there.
            if (!m_fieldsBound) {
                throw db::Error(
                    QStringLiteral("Il campo %1 non è nel risultato della query").arg(f->name()));
            }
            continue;  // a column the select no longer returns
        }
        extra.push_back(std::move(f));
    }
    m_fields.clear();
    for (auto& f : data) m_fields.push_back(std::move(f));
    m_dataCount = static_cast<int>(m_fields.size());
    for (auto& f : extra) m_fields.push_back(std::move(f));
    // With data fields first, an index below m_dataCount is at once the field's place, the
    // select's column and the cell in the row. With 3 columns and 2 added fields, the data are 0
    // to 2 and the others 3 and 4, and compute() widens the fetched rows from 3 cells to 5.
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) m_fields[i]->m_index = i;
    m_fieldsBound = true;
    makeStatements();
}

void Dataset::makeStatements() {
    m_inserts.clear();
    // Without an update table nothing is generated, and writing depends on the explicit
    // statements.
    if (m_updateTable.isEmpty()) return;
    QStringList sets, where, all, compared;
    for (int i = 0; i < m_dataCount; ++i) {
        const Field& f = *m_fields[i];
        // Columns that a join brings from other tables are shown but not written.
        if (f.m_relation.compare(m_updateTable, Qt::CaseInsensitive) != 0) continue;
        // The column is the table's own, the parameter is the field's name: a column NOME selected
        // as N gives NOME = :N. The alias below lets the result be matched to the fields by name.
        sets << quoted(f.m_column) + QStringLiteral(" = :") + f.name();
        const QString column = quoted(f.m_column) + QStringLiteral(" AS ") + quoted(f.name());
        all << column;
        compared << column;
    }
    // The key is looked for by its old value, since the SET list can hold the key too. With table
    // T, key ID and a column NOME this gives UPDATE T SET ID = :ID, NOME = :NOME WHERE ID =
    // :OLD_ID.
    for (const QString& k : m_keyFields) {
        const Field* f = findField(k);
        if (!f) throw db::Error(QStringLiteral("Campo chiave %1 non trovato").arg(k));
        where << quoted(f->m_column) + QStringLiteral(" = :OLD_") + f->name();
    }
    const QString w = where.join(QStringLiteral(" AND "));
    if (!m_explicitModify)
        setStatement(m_modify, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                   .arg(m_updateTable, sets.join(QStringLiteral(", ")), w));
    if (!m_explicitDelete)
        setStatement(m_delete, QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_updateTable, w));
    if (!m_explicitRefresh)
        setStatement(
            m_refresh,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(all.join(u','), m_updateTable, w));
    // The row as it is now, locked against other writers: what an update or delete compares
    // with the values it read (a blob by its id, which any change of the blob renews).
    setStatement(m_check, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                              .arg(compared.isEmpty() ? QStringLiteral("1") : compared.join(u','),
                                   m_updateTable, w));
}

// Gives the explicit insert if there is one, otherwise one built for the columns marked in
// m_assigned. The reference belongs to this dataset, and setUpdateTable() or makeStatements() ends
// a generated one.
db::Query& Dataset::insertStatement() {
    if (m_explicitInsert || m_updateTable.isEmpty()) {
        if (!m_insert) throw std::logic_error("Il dataset non ha un'istruzione di inserimento");
        return *m_insert;
    }
    // Only the columns given a value: the others take the defaults the database declares.
    QStringList cols, params;
    for (int i = 0; i < m_dataCount; ++i) {
        const Field& f = *m_fields[i];
        if (f.m_relation.compare(m_updateTable, Qt::CaseInsensitive) != 0) continue;
        if (!m_assigned.value(i)) continue;
        cols << quoted(f.m_column);
        params << u':' + f.name();
    }
    const QString key = cols.join(u',');
    // One query is kept for each set of columns: records that fill ID and NOME share the one under
    // "ID,NOME", and a record that also fills a third column gets another.
    std::unique_ptr<db::Query>& q = m_inserts[key];
    if (!q) {
        q = std::make_unique<db::Query>(
            transaction(), cols.isEmpty()
                               ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_updateTable)
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(m_updateTable, key, params.join(u',')));
    }
    return *q;
}

// Drops a pending edit without posting it; callers that want it saved go through checkBrowse()
// first.
void Dataset::close() {
    if (!isActive()) return;
    m_select.close();
    m_rows.clear();
    // Both maps are keyed by row number and mean nothing once m_rows is gone. Lost writes not yet
    // made again are given up here.
    m_written.clear();
    m_lost.clear();
    m_blobs.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    setState(State::Inactive);
    emit rowsChanged();
    emit currentChanged(-1);
    notifyDetails();
}

void Dataset::refresh() {
    if (!isActive()) {
        open();
        return;
    }
    checkBrowse();
    // Taken after the pending edit is posted, so that a changed key is looked for by its new
    // value; open() puts the cursor back on the first row.
    const QVariantList key = keyValues();
    const int oldRow = m_current;
    open();
    if (locateKey(key)) return;
    // The record is gone or has no key: the cursor stays near its old place. From row 9, with 8
    // rows now, it goes to row 7.
    if (oldRow >= 0 && !m_rows.isEmpty()) setCurrent(std::min(oldRow, recordCount() - 1));
}

void Dataset::setState(State s) {
    if (s == m_state) return;
    m_state = s;
    emit stateChanged(s);
}

// --- cursor

void Dataset::checkBrowse() {
    // The details are posted even when this dataset itself is not in editing.
    postDetails();
    if (isEditing()) post();
}

// Clamps the row to the set, or to -1 when it is empty. It does not post: callers run
// checkBrowse() first, or the buffer would be shown as the new row's. Hooks, signal and details
// run only on a real move.
void Dataset::setCurrent(int row) {
    if (m_rows.isEmpty())
        row = -1;
    else
        row = std::clamp(row, 0, recordCount() - 1);
    const bool moved = row != m_current;
    m_current = row;
    if (moved) {
        emit currentChanged(row);
        if (afterScroll) afterScroll(*this);
        notifyDetails();
    }
}

void Dataset::first() {
    if (!isActive()) return;
    checkBrowse();
    setCurrent(0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void Dataset::last() {
    if (!isActive()) return;
    checkBrowse();
    setCurrent(recordCount() - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void Dataset::next() {
    if (!isActive()) return;
    checkBrowse();
    m_bof = false;
    // The cursor stays on the last row, and m_eof is set only by the step beyond it. With 3 rows,
    // two steps reach row 2 with m_eof still false and the third sets it, so a loop until the end
    // also handles the last row.
    if (m_current + 1 >= recordCount()) {
        m_eof = true;
        return;
    }
    m_eof = false;
    setCurrent(m_current + 1);
}

void Dataset::prior() {
    if (!isActive()) return;
    checkBrowse();
    m_eof = false;
    // The mirror of next(): m_bof is set by the step before row 0, not by reaching it.
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    setCurrent(m_current - 1);
}

void Dataset::moveTo(int row) {
    if (!isActive()) return;
    checkBrowse();
    m_bof = m_eof = false;
    setCurrent(row);
}

// Stops at the first match. A hit goes through moveTo() and so posts a pending edit; a miss leaves
// cursor and edit untouched.
bool Dataset::locate(const QString& name, const QVariant& value) {
    const Field& f = field(name);
    for (int r = 0; r < m_rows.size(); ++r) {
        if (sameValue(valueAt(r, f), value)) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

QVariantList Dataset::keyValues() const {
    QVariantList key;
    if (m_current < 0 || m_current >= m_rows.size()) return key;
    // Reads the stored row, not the buffer. A key field that does not exist is left out, and the
    // shorter list then makes locateKey() answer false.
    for (const QString& k : m_keyFields)
        if (const Field* f = findField(k)) key << rowValue(&m_rows[m_current], *f);
    return key;
}

bool Dataset::locateKey(const QVariantList& key) {
    if (key.size() != m_keyFields.size() || key.isEmpty()) return false;
    for (int r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (int i = 0; match && i < m_keyFields.size(); ++i)
            match = sameValue(valueAt(r, field(m_keyFields[i])), key[i]);
        if (match) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

// --- editing

void Dataset::append() {
    if (!isActive()) throw std::logic_error("Dataset chiuso: impossibile aggiungere");
    checkBrowse();
    if (beforeInsert) beforeInsert(*this);
    db::Row row(static_cast<int>(m_fields.size()));
    const int at = recordCount();
    m_rows.append(row);
    m_buffer = row;
    // No column has a value yet. insertStatement() names just the columns marked here, which
    // leaves the others to the database's defaults.
    m_assigned = QVector<bool>(row.size(), false);
    m_current = at;
    m_bof = m_eof = false;
    setState(State::Insert);
    emit rowsChanged();
    emit currentChanged(at);
    try {
        if (!m_generator.isEmpty()) {
            const int key = field(m_generatorField).m_index;
            m_buffer[key] = db::nextValue(transaction(), m_generator);
            // Without the mark the insert would leave the generated key out.
            m_assigned[key] = true;
        }
        // After the key, so that a calculated field can use it, and before onNewRecord, which then
        // sees a complete row.
        compute(m_buffer);
        if (onNewRecord) onNewRecord(*this);
    } catch (...) {
        // A failing generator or hook must not leave the placeholder behind: cancel() removes it
        // and goes back to Browse.
        cancel();
        throw;
    }
    emit dataChanged(at);
}

void Dataset::edit() {
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (!isActive()) throw std::logic_error("Dataset chiuso: impossibile modificare");
    if (m_current < 0) {
        append();  // editing an empty set starts a new record, as the controls expect
        return;
    }
    if (beforeEdit) beforeEdit(*this);
    // The buffer is a copy. The row in m_rows keeps the values that were read, which post() needs
    // for the comparison and for the old key.
    m_buffer = m_rows[m_current];
    setState(State::Edit);
}

// Fills every parameter of a statement. A data field's name comes first, then OLD_ plus a field
// name, which takes the value from the old row, then a value from setParam(); a name that fits
// none of these is an error, not a null.
void Dataset::bind(db::Query& q, const db::Row& values, const db::Row& old) const {
    for (const QString& name : q.parameterNames()) {
        if (const Field* f = findField(name); f && f->kind() == FieldKind::Data) {
            q.setParam(name, values[f->m_index]);
        } else if (name.startsWith(QStringLiteral("OLD_"))) {
            const Field* of = findField(name.mid(4));
            if (!of || of->kind() != FieldKind::Data)
                throw db::Error(QStringLiteral("Parametro %1 senza campo").arg(name));
            // An insert has no old row, so its OLD_ parameters become null.
            q.setParam(name, old.isEmpty() ? QVariant() : old[of->m_index]);
        } else if (m_params.contains(name)) {
            q.setParam(name, m_params.value(name));
        } else {
            throw db::Error(QStringLiteral("Parametro %1 senza campo").arg(name));
        }
    }
}

// Writes the buffer and takes the database's version of the row. m_rows, the buffer and the state
// change after the savepoint has succeeded, so a refusal leaves the record in editing with what
// was typed.
void Dataset::post() {
    if (!isEditing()) return;
    if (m_state == State::Edit) postDetails();  // their rows go first, then the master's key
    // Writing a pending value may add or remove editors: the loop runs over a copy and skips one
    // that is no longer registered.
    for (RecordEditor* editor : QList<RecordEditor*>(m_editors))
        if (m_editors.contains(editor)) editor->writePending();
    if (beforePost) beforePost(*this);
    // Checked after beforePost, so the hook can still fill a required field.
    for (int i = 0; i < m_dataCount; ++i) {
        const Field& f = *m_fields[i];
        if (f.required && isBlank(m_buffer[i]))
            throw UserError(QStringLiteral("Il campo '%1' deve avere un valore")
                                .arg(f.label.isEmpty() ? f.name() : f.label));
    }
    const bool inserting = m_state == State::Insert;
    if (!inserting && !m_modify)
        throw std::logic_error("Il dataset non ha un'istruzione di modifica");
    db::Row posted = m_buffer;
    const quint64 generation = transaction().generation();
    // the row as it was read, or as it was before a write that a dead attachment took with it
    const auto lost = m_lost.find(m_current);
    const db::Row before = lost != m_lost.end() ? lost->second.before
                           : inserting          ? db::Row()
                                                : m_rows[m_current];
    // Kept aside until all the writes have succeeded; a failure part way must not leave m_rows
    // with values the savepoint has undone.
    std::map<int, db::Row> rewritten;
    underSavepoint([&] {
        if (inserting) {
            db::Query& q = insertStatement();
            bind(q, m_buffer, db::Row());
            q.exec();
        } else {
            // The check locks the row before it compares, so nobody can change it between the
            // comparison and the update.
            checkRowUnchanged(before);
            bind(*m_modify, m_buffer, before);
            if (m_modify->exec() == 0) throw ConflictError();
        }
        // what the database holds now: its defaults, its rounding, a new blob
        if (readBack(posted, posted)) compute(posted);
        // The other lost rows are written in the same savepoint: either they and the current
        // record are all written, or none is.
        for (const auto& [row, w] : m_lost)
            if (row != m_current) rewritten[row] = rewriteLost(row);
    });
    // a blob replaced within a transaction may hand its id to the new one
    m_blobs.clear();
    // These writes now belong to the present transaction and are tracked under its generation,
    // ready for another loss.
    for (const auto& [row, w] : m_lost) {
        m_written[row] = w;
        m_written[row].generation = generation;
    }
    // The first entry of a generation stays. If a row was read as A and saved as B and then as C,
    // its earlier state must remain A, because A is what the database holds after a rollback.
    // Likewise a row inserted and then edited still counts as inserted.
    if (const auto it = m_written.find(m_current);
        it == m_written.end() || it->second.generation != generation)
        m_written[m_current] = {before, inserting, m_assigned, generation};
    m_lost.clear();
    for (const auto& [row, values] : rewritten) {
        m_rows[row] = values;
        emit dataChanged(row);
    }
    m_rows[m_current] = posted;
    m_buffer.clear();
    setState(State::Browse);
    emit dataChanged(m_current);
    if (afterPost) afterPost(*this);
    notifyDetails();
}

// Makes one lost write again from the values still shown in m_rows: an insert if the row was new,
// otherwise an update. Runs inside post()'s savepoint and leaves m_rows to the caller.
db::Row Dataset::rewriteLost(int row) {
    const Written& w = m_lost.at(row);
    db::Row values = m_rows[row];
    if (w.inserted) {
        // the columns it was given then, and any a later edit filled in
        const QVector<bool> saved = m_assigned;
        // insertStatement() reads m_assigned, which belongs to the record being posted: it is lent
        // to this row and given back on both ways out.
        m_assigned = w.assigned;
        m_assigned.resize(values.size());
        for (int i = 0; i < values.size(); ++i)
            if (!db::isNullValue(values[i])) m_assigned[i] = true;
        db::Query* q = nullptr;
        try {
            q = &insertStatement();
        } catch (...) {
            m_assigned = saved;
            throw;
        }
        m_assigned = saved;
        bind(*q, values, db::Row());
        q->exec();
    } else {
        // The engine undid the earlier write, so the row must again be as it was before it. Read
        // as A and saved as B, it is compared with A and then set to B; another value means
        // somebody else changed it.
        checkRowUnchanged(w.before);
        bind(*m_modify, values, w.before);
        if (m_modify->exec() == 0) throw ConflictError();
    }
    if (readBack(values, values)) compute(values);
    return values;
}

// Moves the writes of the transaction that was lost from m_written to m_lost, and leaves the
// dataset in editing so that a post makes them again.
void Dataset::transactionLost() {
    const quint64 generation = m_transaction ? m_transaction->generation() : 0;
    // Entries of other generations were not part of this transaction and are dropped. A row
    // already in m_lost keeps its older entry, which holds the state before the first lost write.
    for (const auto& [row, w] : m_written)
        if (w.generation == generation && !m_lost.count(row)) m_lost[row] = w;
    m_written.clear();
    // A record already in editing needs nothing more: its post also goes through m_lost.
    if (m_lost.empty() || isEditing() || m_current < 0) return;
    // Not moved (that would run the window's hooks while the attachment is being let go): the
    // current record goes into editing with what it shows, and its post makes every lost write.
    m_buffer = m_rows[m_current];
    const auto current = m_lost.find(m_current);
    // A lost insert no longer exists in the database, so it has to go back to Insert with its own
    // column marks; an update would find no row.
    if (current != m_lost.end() && current->second.inserted) {
        m_assigned = current->second.assigned;
        setState(State::Insert);
    } else {
        setState(State::Edit);
    }
}

// Keeps the tracked writes on their rows when one is removed. Without row 2, entries for rows 1, 2
// and 5 become 1 and 4.
void Dataset::forgetRow(int row) {
    for (std::map<int, Written>* tracked : {&m_written, &m_lost}) {
        std::map<int, Written> shifted;
        for (auto& [r, w] : *tracked)
            if (r != row) shifted[r > row ? r - 1 : r] = std::move(w);
        *tracked = std::move(shifted);
    }
}

void Dataset::runSavepoint(std::unique_ptr<db::Query>& q, const QString& sql) {
    if (!q) q = std::make_unique<db::Query>(transaction(), sql);
    q->exec();
}

void Dataset::underSavepoint(const std::function<void()>& write) {
    // The row check, the write and the reading back as one step: a refusal or a failure leaves
    // nothing of them in the transaction, not even the lock the check took, so that the other
    // user can go on saving and the record stays in editing as it was.
    runSavepoint(m_savepoint, QStringLiteral("SAVEPOINT DATASET_WRITE"));
    try {
        write();
    } catch (...) {
        try {
            runSavepoint(m_undoToSavepoint, QStringLiteral("ROLLBACK TO SAVEPOINT DATASET_WRITE"));
        } catch (const db::Error& e) {
            // the first failure is the one to report; the transaction's end undoes the rest
            qWarning("Annullamento parziale non riuscito: %s", e.what());
        }
        throw;
    }
    // ONLY releases this savepoint alone; without it the engine also releases those set after it.
    runSavepoint(m_releaseSavepoint, QStringLiteral("RELEASE SAVEPOINT DATASET_WRITE ONLY"));
}

// Locks the row and compares it with the values given, throwing ConflictError if it changed or is
// gone. Without a check statement it does nothing, and the row count of the write is the remaining
// test.
void Dataset::checkRowUnchanged(const db::Row& old) {
    if (!m_check) return;
    bind(*m_check, old, old);
    try {
        m_check->open();
    } catch (const db::Error& e) {
        // Somebody holds the row, or, for a snapshot, changed it after the snapshot began: the
        // engine says both in the same words. What is committed now tells them apart.
        if (e.isLockConflict() && transaction().mode() != db::TxMode::ReadCommitted &&
            !heldElsewhere(old))
            throw ConflictError();
        throw;
    }
    // No row under the old key: it was deleted, or its key was changed.
    if (m_check->eof()) {
        m_check->close();
        throw ConflictError();
    }
    const QVector<db::Column>& columns = m_check->columns();
    bool same = true;
    // Compares just the columns of the update table. If the select has none of them, the check
    // selects a plain 1, which matches no data field, and only the row's existence counts.
    for (int c = 0; same && c < columns.size(); ++c)
        if (const Field* f = findField(columns[c].name); f && f->kind() == FieldKind::Data)
            same = sameValue(old.value(f->m_index), m_check->value(c));
    m_check->close();
    if (!same) throw ConflictError();
}

// Returns true if the row is locked now; the caller then reports the original lock error, and a
// conflict otherwise.
bool Dataset::heldElsewhere(const db::Row& old) {
    // Another transaction that could lock the row now, and at once, proves that nobody holds it:
    // what stopped this snapshot is a change saved after it began.
    db::Transaction probe(transaction().connection(), db::TxMode::ReadCommitted);
    db::Query q(probe, m_check->sql());
    bind(q, old, old);
    try {
        q.open();
    } catch (const db::Error& e) {
        if (e.isLockConflict()) return true;
        throw;
    }
    q.close();
    // Gives up at once the lock the probe has just taken.
    probe.rollback();
    return false;
}

// Reads the row again by its key and overwrites the cells the refresh statement returns; joined
// columns and added fields keep their values. False means no statement or no row, with the row
// left as it was. Both arguments may be the same row, since the key is bound before any cell is
// written.
bool Dataset::readBack(db::Row& row, const db::Row& key) {
    if (!m_refresh) return false;
    bind(*m_refresh, key, key);
    m_refresh->open();
    if (m_refresh->eof()) {
        m_refresh->close();
        return false;
    }
    for (int i = 0; i < m_dataCount; ++i)
        if (const int c = m_refresh->columnIndex(m_fields[i]->name()); c >= 0)
            row[i] = m_refresh->value(c);
    m_refresh->close();
    return true;
}

void Dataset::cancel() {
    if (!isEditing()) return;
    if (beforeCancel) beforeCancel(*this);
    const bool inserting = m_state == State::Insert;
    m_buffer.clear();
    // the writes a dead attachment took are given up too: each row shows what it was before
    bool rowsGone = false;
    // From the last row to the first, so that removing one leaves the numbers still to come valid:
    // with lost inserts at 4 and 6, row 6 goes before row 4.
    for (auto it = m_lost.rbegin(); it != m_lost.rend(); ++it) {
        const auto& [row, w] = *it;
        // The current new record is taken out below, together with its placeholder.
        if (row == m_current && inserting) continue;
        if (!w.inserted) {
            m_rows[row] = w.before;
            continue;
        }
        m_rows.removeAt(row);
        // A row removed above the current one moves it up by one.
        if (row < m_current) --m_current;
        rowsGone = true;
    }
    m_lost.clear();
    if (inserting) {
        forgetRow(m_current);
        m_rows.removeAt(m_current);
        // After a cancelled append to 5 rows the cursor goes from 5 to 4; if the set was empty it
        // becomes -1.
        m_current = std::min(m_current, recordCount() - 1);
    }
    setState(State::Browse);
    if (inserting || rowsGone) {
        emit rowsChanged();
        emit currentChanged(m_current);
    } else {
        emit dataChanged(m_current);
    }
    if (afterCancel) afterCancel(*this);
    notifyDetails();
}

void Dataset::remove() {
    // A new record is not in the database yet, so giving it up is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (!isActive() || m_current < 0) return;
    postDetails();  // their rows go first: the delete may take them with it
    // asked while the edit is still there: a "no" keeps what the user typed
    if (beforeDelete) beforeDelete(*this);
    if (m_state == State::Edit) cancel();
    if (!m_delete) throw std::logic_error("Il dataset non ha un'istruzione di eliminazione");
    underSavepoint([&] {
        // After the cancel above, this row holds the values as read, which the check and the OLD_
        // parameters need.
        const db::Row& old = m_rows[m_current];
        checkRowUnchanged(old);
        bind(*m_delete, old, old);
        if (m_delete->exec() == 0) throw ConflictError();
    });
    m_blobs.clear();
    forgetRow(m_current);
    m_rows.removeAt(m_current);
    // The cursor lands on the row that followed, or on the new last one: removing row 4 of 5 goes
    // to row 3, and removing the only row gives -1.
    const int row = std::min(m_current, recordCount() - 1);
    m_current = row;
    m_eof = m_rows.isEmpty();
    emit rowsChanged();
    emit currentChanged(row);
    if (afterDelete) afterDelete(*this);
    notifyDetails();
}

// Reads the current record again and gives up a pending edit, where refresh() would post it.
// Without a refresh statement the whole set is read again.
void Dataset::refreshRecord() {
    if (!isActive() || m_current < 0) return;
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit) cancel();
    if (!m_refresh) {
        refresh();
        return;
    }
    // Blob content kept from earlier reads may be out of date, so it is fetched again on demand.
    m_blobs.clear();
    db::Row row = m_rows[m_current];
    if (!readBack(row, row)) {
        // gone: another user deleted it
        forgetRow(m_current);
        m_rows.removeAt(m_current);
        m_current = std::min(m_current, recordCount() - 1);
        m_eof = m_rows.isEmpty();
        emit rowsChanged();
        emit currentChanged(m_current);
        notifyDetails();
        return;
    }
    compute(row);
    m_rows[m_current] = row;
    emit dataChanged(m_current);
    notifyDetails();
}

// --- fields

Field& Dataset::field(const QString& name) {
    if (Field* f = findField(name)) return *f;
    // Before the first open an unknown name declares a data field, which bindFields() must then
    // find in the select; afterwards it is an error.
    if (m_fieldsBound) throw db::Error(QStringLiteral("Campo %1 non trovato").arg(name));
    m_fields.emplace_back(new Field(this, name.toUpper(), FieldKind::Data));
    return *m_fields.back();
}

const Field& Dataset::field(const QString& name) const {
    if (const Field* f = findField(name)) return *f;
    throw db::Error(QStringLiteral("Campo %1 non trovato").arg(name));
}

Field* Dataset::findField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

QList<Field*> Dataset::fields() const {
    QList<Field*> out;
    for (const auto& f : m_fields) out << f.get();
    return out;
}

// A lookup has no stored value: rowValue() searches the other dataset at each read. Rows already
// loaded therefore need no widening here.
Field& Dataset::addLookupField(const QString& name, const QString& keyField, Dataset* lookup,
                               const QString& lookupKey, const QString& lookupResult, int size) {
    auto* f = new Field(this, name.toUpper(), FieldKind::Lookup);
    f->m_keyField = keyField;
    f->m_lookup = lookup;
    f->m_lookupKey = lookupKey;
    f->m_lookupResult = lookupResult;
    f->m_size = size;
    m_fields.emplace_back(f);
    f->m_index = static_cast<int>(m_fields.size()) - 1;
    return *f;
}

Field& Dataset::addCalculatedField(const QString& name,
                                   std::function<QVariant(const Dataset&)> compute,
                                   db::ColumnType type) {
    auto* f = new Field(this, name.toUpper(), FieldKind::Calculated);
    f->m_compute = std::move(compute);
    f->m_type = type;
    m_fields.emplace_back(f);
    f->m_index = static_cast<int>(m_fields.size()) - 1;
    // Rows already loaded get the new cell and its value at once; later ones get theirs in open().
    for (db::Row& r : m_rows) {
        r.resize(static_cast<int>(m_fields.size()));
        // Written with this-> because the parameter of the same name hides the method.
        this->compute(r);
    }
    return *f;
}

// Widens the row if needed and fills its calculated cells, in field order, so a calculated field
// can use one added before it.
void Dataset::compute(db::Row& row) {
    if (row.size() < static_cast<int>(m_fields.size()))
        row.resize(static_cast<int>(m_fields.size()));
    const db::Row* saved = m_calcRow;
    // Makes currentRow() return this row, so that the functions, which read fields from the
    // dataset, see the row being computed and not the cursor's. The old pointer is put back even
    // on failure, since calls can nest.
    m_calcRow = &row;
    try {
        for (const auto& f : m_fields)
            if (f->kind() == FieldKind::Calculated) row[f->m_index] = f->m_compute(*this);
    } catch (...) {
        m_calcRow = saved;
        throw;
    }
    m_calcRow = saved;
}

// The row that field reads refer to: first the one being computed or displayed, then the edit
// buffer, then the stored row; null when there is none.
const db::Row* Dataset::currentRow() const {
    if (m_calcRow) return m_calcRow;
    if (isEditing()) return &m_buffer;
    if (m_current < 0 || m_current >= m_rows.size()) return nullptr;
    return &m_rows[m_current];
}

QVariant Dataset::lookupValue(const Field& f, const QVariant& key) const {
    if (!f.m_lookup || !f.m_lookup->isActive() || !key.isValid() || key.isNull()) return {};
    const Field* k = f.m_lookup->findField(f.m_lookupKey);
    const Field* r = f.m_lookup->findField(f.m_lookupResult);
    if (!k || !r) return {};
    // The first match wins. A null key was turned away above, so it does not match a null in the
    // lookup dataset.
    for (int i = 0; i < f.m_lookup->recordCount(); ++i)
        if (sameValue(f.m_lookup->valueAt(i, *k), key)) return f.m_lookup->valueAt(i, *r);
    return {};
}

QVariant Dataset::rowValue(const db::Row* row, const Field& f) const {
    if (!row) return {};
    if (f.kind() == FieldKind::Lookup) {
        const Field* key = findField(f.m_keyField);
        // The key is resolved by rowValue() too, so it may itself be a lookup field.
        return key ? lookupValue(f, rowValue(row, *key)) : QVariant();
    }
    if (f.m_index < 0 || f.m_index >= row->size()) return {};
    return resolved(row, f.m_index);
}

QVariant Dataset::resolved(const db::Row* row, int index) const {
    const QVariant& v = (*row)[index];
    if (v.typeId() != qMetaTypeId<db::BlobId>()) return v;
    // A blob is read the first time its field is asked for, and kept aside: the row keeps the
    // blob's id, which a save compares and writes back unchanged.
    const auto id = v.value<db::BlobId>();
    // The two halves of the id form one 64-bit key: high 1 and low 5 give 4294967301.
    const quint64 key = (quint64(id.high) << 32) | id.low;
    if (const auto it = m_blobs.constFind(key); it != m_blobs.cend()) return it.value();
    QVariant content = const_cast<Dataset*>(this)->m_select.readBlob(id);
    m_blobs.insert(key, content);
    return content;
}

QVariant Dataset::valueAt(int row, const Field& f) const {
    if (row < 0 || row >= m_rows.size()) return {};
    // The row in editing shows what was typed, so grids and searches see the buffer before it is
    // posted.
    if (row == m_current && isEditing()) return rowValue(&m_buffer, f);
    return rowValue(&m_rows[row], f);
}

QString Dataset::displayTextAt(int row, const Field& f) const {
    if (!f.getText) {
        // Only a float column with decimals passes its scale on; otherwise -1 is passed.
        const int scale = f.type() == db::ColumnType::Float && f.scale() > 0 ? f.scale() : -1;
        return plainText(valueAt(row, f), scale);
    }
    // the hook reads the field, which reads the current record: point it at the row asked for
    const db::Row* r = (row == m_current && isEditing())   ? &m_buffer
                       : (row >= 0 && row < m_rows.size()) ? &m_rows[row]
                                                           : nullptr;
    if (!r) return {};
    auto* self = const_cast<Dataset*>(this);
    // The same redirection as in compute(), needed here from a const method. It is undone on both
    // ways out, or later field reads would go on using this row.
    const db::Row* saved = self->m_calcRow;
    self->m_calcRow = r;
    QString text;
    try {
        text = f.getText(f);
    } catch (...) {
        self->m_calcRow = saved;
        throw;
    }
    self->m_calcRow = saved;
    return text;
}

}  // namespace ds
