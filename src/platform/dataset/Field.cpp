/*
 * Gives a dataset's fields their typed reading and writing. Reads go through the dataset's
 * rowValue, on the current record or on the stored row, and come out as a variant, a plain type or
 * Italian-style text. A write runs one way: conversion to the column type, text checks, the
 * validate hook, the dataset's edit buffer, then recomputation, the change hook and the signal.
 * Whatever throws before the buffer is written leaves the record as it was.
 */
#include "Field.h"

#include <QLocale>
#include <cmath>

#include "Dataset.h"
#include "platform/db/Win1252.h"

namespace ds {

namespace {

// Turns a typed text or a program's value into the type the column holds. Null stays null, and a
// blank text counts as null for numbers and dates. Text columns keep their blanks here, since the
// trimmed copy serves only parsing.
QVariant convert(const Field& f, const QVariant& v) {
    if (db::isNullValue(v)) return {};
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString().trimmed() : QString();
    switch (f.type()) {
        case db::ColumnType::Integer:
        case db::ColumnType::Boolean: {
            if (isText) {
                if (text.isEmpty()) return {};
                bool ok = false;
                const qint64 n = text.toLongLong(&ok);
                if (!ok)
                    throw UserError(QStringLiteral("'%1' non è un valore intero valido").arg(text));
                return n;
            }
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            if (v.typeId() == QMetaType::Double) return qint64(std::llround(v.toDouble()));
            return v.toLongLong();
        }
        case db::ColumnType::Float: {
            if (isText) {
                if (text.isEmpty()) return {};
                bool ok = false;
                QString t = text;
                // The comma is replaced in a copy, so "12,5" parses as 12.5 while a refusal still
                // quotes what was typed.
                const double d = t.replace(u',', u'.').toDouble(&ok);
                if (!ok) throw UserError(QStringLiteral("'%1' non è un numero valido").arg(text));
                return d;
            }
            return v.toDouble();
        }
        case db::ColumnType::Date: {
            if (isText) {
                if (text.isEmpty()) return {};
                // Day comes first: "5/3/2024" is 5 March. A date that does not exist, such as
                // 31/02/2024, matches no format and is refused.
                for (const char* format : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd"}) {
                    const QDate d = QDate::fromString(text, QString::fromLatin1(format));
                    if (d.isValid()) return d;
                }
                throw UserError(QStringLiteral("'%1' non è una data valida").arg(text));
            }
            if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
            return v.toDate();
        }
        case db::ColumnType::ByteBlob:
            return v.toByteArray();
        case db::ColumnType::Time:
        case db::ColumnType::Timestamp:
            return v;
        case db::ColumnType::Text:
        case db::ColumnType::TextBlob:
            return v.toString();
    }
    return v;
}

}  // namespace

QString plainText(const QVariant& value, int scale) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        case QMetaType::Double:
            // With scale 2, 12.5 shows as "12,50"; with a negative scale it shows as "12,5", up to
            // 15 significant digits.
            return scale >= 0 ? QLocale(QLocale::Italian).toString(value.toDouble(), 'f', scale)
                              : QLocale(QLocale::Italian).toString(value.toDouble(), 'g', 15);
        default:
            return value.toString();
    }
}

QVariant Field::value() const {
    return m_dataset->rowValue(m_dataset->currentRow(), *this);
}

QVariant Field::oldValue() const {
    const int row = m_dataset->recNo();
    // A record being inserted has no stored version, so its old value is null even when m_current
    // points at a row.
    if (row < 0 || row >= m_dataset->m_rows.size() || m_dataset->state() == State::Insert)
        return {};
    return m_dataset->rowValue(&m_dataset->m_rows[row], *this);
}

bool Field::isNull() const {
    return db::isNullValue(value());
}

QString Field::asString() const {
    return plainText(value(), -1);
}

qint64 Field::asInteger() const {
    return value().toLongLong();
}

double Field::asFloat() const {
    return value().toDouble();
}

QDate Field::asDate() const {
    return value().toDate();
}

QString Field::displayText() const {
    if (getText) return getText(*this);
    return plainText(value(), m_type == db::ColumnType::Float && m_scale > 0 ? m_scale : -1);
}

void Field::setValue(const QVariant& v) {
    // Lookup and calculated values are derived, so writing one is a programming error
    // (logic_error), not a UserError.
    if (m_kind != FieldKind::Data)
        throw std::logic_error("Il campo " + m_name.toStdString() + " non è modificabile");
    if (!m_dataset->isEditing())
        throw std::logic_error("Il dataset non è in modifica: impossibile scrivere " +
                               m_name.toStdString());
    QVariant converted = convert(*this, v);
    if (converted.typeId() == QMetaType::QString) {
        converted = db::composed(converted.toString());
        if (!db::fitsWin1252(converted.toString()))
            throw UserError(db::unstorableText(converted.toString()));
        // Trimmed before validate runs, so the hook judges the very text that will be stored.
        if (code) converted = converted.toString().trimmed();
    }
    if (validate) validate(*this, converted);  // a refusal leaves the old value
    m_dataset->m_buffer[m_index] = converted;
    // Clearing a field marks it as well, so a null set on purpose counts as a given value.
    if (m_index < m_dataset->m_assigned.size()) m_dataset->m_assigned[m_index] = true;
    // Must precede onChange, so that the hook reads calculated fields that already reflect the new
    // value.
    m_dataset->compute(m_dataset->m_buffer);
    if (onChange) onChange(*this);
    emit m_dataset->dataChanged(m_dataset->recNo());
}

}  // namespace ds
