#include "FieldLink.h"

#include <QLocale>
#include <QScopedValueRollback>
#include <QWidget>

#include "platform/ui/ErrorReporting.h"

namespace ui {

FieldLink::FieldLink(QWidget* widget, FieldControl& control)
    : m_widget(widget), m_control(control) {}

FieldLink::~FieldLink() {
    if (m_dataset) m_dataset->removeEditor(this);
}

void FieldLink::bind(ds::Dataset* dataset, const QString& fieldName) {
    if (m_dataset) {
        disconnect(m_dataset, nullptr, this, nullptr);
        m_dataset->removeEditor(this);
    }
    m_dataset = dataset;
    m_fieldName = fieldName;
    m_modified = false;
    if (dataset) {
        // Showing a field may read it (a blob is read when first shown): a failure is reported
        // here, never carried through the dataset's signal.
        connectGuarded(dataset, &ds::Dataset::stateChanged, this, [this] {
            if (m_startingEdit) return;
            if (!m_dataset->isEditing()) m_modified = false;  // posted, cancelled or closed
            show();
        });
        connectGuarded(dataset, &ds::Dataset::currentChanged, this, &FieldLink::datasetMoved);
        connectGuarded(dataset, &ds::Dataset::rowsChanged, this, &FieldLink::datasetMoved);
        connectGuarded(dataset, &ds::Dataset::dataChanged, this, &FieldLink::recordChanged);
        dataset->addEditor(this);
        connect(dataset, &QObject::destroyed, this, [this] {
            m_modified = false;
            show();
        });
    }
    show();
}

ds::Field* FieldLink::field() const {
    if (!m_dataset || m_fieldName.isEmpty()) return nullptr;
    return m_dataset->findField(m_fieldName);
}

bool FieldLink::canModify() const {
    const ds::Field* f = field();
    return f && m_dataset->isActive() && f->kind() == ds::FieldKind::Data && !f->readOnly;
}

bool FieldLink::userChanged() {
    if (m_showing || m_modified) return true;
    if (!canModify()) {
        show();
        return false;
    }
    if (!m_dataset->isEditing()) {
        try {
            // The edit (an append, on an empty set) makes the dataset tell every control to show
            // the record again; this one keeps what the user has just entered.
            const QScopedValueRollback starting(m_startingEdit, true);
            m_dataset->edit();
        } catch (const std::exception& error) {
            show();
            reportError(error);
            return false;
        }
    }
    m_modified = true;
    m_valueAtEdit = field()->value();
    return true;
}

void FieldLink::write() {
    if (!m_modified) return;
    m_modified = false;
    ds::Field* f = field();
    if (!f || !m_dataset->isEditing()) {
        show();
        return;
    }
    try {
        f->setValue(m_control.enteredValue());
    } catch (const std::exception&) {
        // the field kept its old value; a typed entry waits in the control to be corrected
        if (m_control.keepsRefusedEntry())
            m_modified = true;
        else
            show();
        throw;
    }
}

bool FieldLink::writeReporting() {
    try {
        write();
        return true;
    } catch (const std::exception& error) {
        reportError(error);
        return false;
    }
}

void FieldLink::reset() {
    m_modified = false;
    show();
}

void FieldLink::refresh() {
    if (!m_modified) show();
}

void FieldLink::show() {
    const QScopedValueRollback showing(m_showing, true);
    const bool open = m_dataset && m_dataset->isActive();
    m_control.setEditable(canModify());
    m_control.showField(open ? field() : nullptr);
}

void FieldLink::datasetMoved() {
    if (m_startingEdit) return;
    m_modified = false;  // a move posts first, and the post has written the entry
    show();
}

void FieldLink::recordChanged(int row) {
    if (m_startingEdit || !m_dataset || row != m_dataset->recNo()) return;
    if (m_modified) {
        // another field of the record changed: the user's entry stays, unless its own field was
        // written meanwhile
        if (const ds::Field* f = field(); f && sameValue(f->value(), m_valueAtEdit)) return;
        m_modified = false;
    }
    show();
}

QString FieldLink::text() const {
    const ds::Field* f = field();
    if (!f || !m_dataset->isActive()) return {};
    return m_widget->hasFocus() && canModify() ? editText(*f) : f->displayText();
}

bool FieldLink::sameValue(const QVariant& a, const QVariant& b) {
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull) return aNull && bNull;
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Bool:
                return true;
            default:
                return false;
        }
    };
    if (numeric(a) && numeric(b)) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

QString FieldLink::editText(const ds::Field& field) {
    const QVariant value = field.value();
    if (value.typeId() != QMetaType::Double) return ds::plainText(value);
    // the field reads a comma as the decimal point, but not a thousands separator
    QLocale italian(QLocale::Italian);
    italian.setNumberOptions(QLocale::OmitGroupSeparator);
    return field.scale() > 0 ? italian.toString(value.toDouble(), 'f', field.scale())
                             : italian.toString(value.toDouble(), 'g', 15);
}

}  // namespace ui
