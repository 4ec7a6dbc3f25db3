#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/db/Query.h"

namespace ds {

class Dataset;

enum class FieldKind { Data, Lookup, Calculated };

// One field of a dataset's current record. Fields are made when the dataset first opens (or
// declared earlier through Dataset::field, to attach hooks) and live as long as the dataset.
class Field {
  public:
    const QString& name() const { return m_name; }
    FieldKind kind() const { return m_kind; }
    db::ColumnType type() const { return m_type; }
    int size() const { return m_size; }    // characters of a text field
    int scale() const { return m_scale; }  // decimals of a fixed-point field
    Dataset& dataset() const { return *m_dataset; }

    // The current record's value: the edit buffer while editing or inserting.
    QVariant value() const;
    // The value as last read from (or written to) the database.
    QVariant oldValue() const;
    bool isNull() const;
    QString asString() const;  // "" for null
    qint64 asInteger() const;  // 0 for null or not a number
    double asFloat() const;
    QDate asDate() const;

    // Writes the current record (the dataset must be editing or inserting). The value is first
    // converted to the field's type (an unconvertible text, or one with characters the
    // database cannot hold, is a UserError; a code loses its blanks at both ends); then the
    // validation hook may refuse it, and the old value stays; then the change hook runs.
    void setValue(const QVariant& value);
    void clear() { setValue(QVariant()); }

    // The text a control or grid shows: the getText hook, else the value's plain text
    // (dates as dd/MM/yyyy).
    QString displayText() const;

    QString label;          // the column title, when it differs from the name
    bool required = false;  // a post with this field null is refused
    bool readOnly = false;  // controls do not write it
    // A code (class, category, company): the database does not tell "RI" from "RI ", so the
    // blanks around a typed code are dropped as it is written, and codes compare alike here.
    bool code = false;

    std::function<QString(const Field&)> getText;
    // Throws UserError to refuse the new value.
    std::function<void(const Field&, const QVariant& newValue)> validate;
    std::function<void(Field&)> onChange;

  private:
    friend class Dataset;
    Field(Dataset* dataset, const QString& name, FieldKind kind)
        : m_dataset(dataset), m_name(name), m_kind(kind) {}

    Dataset* m_dataset;
    QString m_name;
    FieldKind m_kind;
    db::ColumnType m_type = db::ColumnType::Text;
    int m_size = 0;
    int m_scale = 0;
    int m_index = -1;    // position in the row (data and calculated fields)
    QString m_column;    // underlying table column, for statements made from the table
    QString m_relation;  // its table
    // lookup fields: the key field here, and the lookup dataset's key and result fields
    QString m_keyField;
    Dataset* m_lookup = nullptr;
    QString m_lookupKey;
    QString m_lookupResult;
    std::function<QVariant(const Dataset&)> m_compute;
};

// Plain text of a value as the program shows it: "" for null, dates as dd/MM/yyyy.
QString plainText(const QVariant& value, int scale = -1);

}  // namespace ds
