#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "platform/dataset/Dataset.h"

class QWidget;

namespace ui {

// What a data-aware control does for its FieldLink.
class FieldControl {
  public:
    // Shows the field's current value; null when there is nothing to show (no dataset, dataset
    // closed, no such field).
    virtual void showField(const ds::Field* field) = 0;
    // What the user entered, to be written into the field (null for an empty entry).
    virtual QVariant enteredValue() const = 0;
    // Lets the user change the control, or not.
    virtual void setEditable(bool editable) = 0;
    // A text the user typed stays in the control when the field refuses it, so that it can be
    // corrected; a click (check box, list) just shows the field again.
    virtual bool keepsRefusedEntry() const { return false; }

  protected:
    ~FieldControl() = default;
};

// The logic every data-aware control shares. The control shows the field of the dataset's current
// record and follows the dataset; the user's first change starts an edit of the dataset; what the
// user entered is written into the field when the control is left or the dataset posts. A refused
// value (the field's validation, or a text that does not convert) leaves the field's old value;
// a typed entry stays in the control to be corrected, a clicked one gives way to the old value.
//
// The field is looked up by name whenever it is needed: a dataset makes its fields when it opens,
// so the link may be bound before that.
class FieldLink : public QObject, private ds::RecordEditor {
    Q_OBJECT

  public:
    FieldLink(QWidget* widget, FieldControl& control);
    ~FieldLink() override;

    void bind(ds::Dataset* dataset, const QString& fieldName);
    ds::Dataset* dataset() const { return m_dataset; }
    const QString& fieldName() const { return m_fieldName; }
    // The bound field; null when unbound or when the dataset has no such field (yet).
    ds::Field* field() const;
    // The dataset is open and the field is a data field the controls may write.
    bool canModify() const;
    // The control holds an entry not yet written into the field.
    bool isModified() const { return m_modified; }

    // The user changed the control. Starts editing the record on the first change; when it
    // cannot (a read-only field, a refused edit, which is reported), the control shows the field
    // again and the answer is false.
    bool userChanged();
    // Writes the user's entry into the field, if there is one. A refusal is rethrown: within a
    // post it stops the post.
    void write();
    // write(), with a refusal reported instead of thrown: for leaving the control. False when
    // the entry was refused.
    bool writeReporting();
    // Drops the user's entry and shows the field again.
    void reset();
    // Shows the field again, unless the user's entry is pending.
    void refresh();

    // The text a text control shows: the plain value while the control has focus and can be
    // edited, the field's display text otherwise.
    QString text() const;

    // Whether two field values are the same: numbers by value, null equal only to null.
    static bool sameValue(const QVariant& a, const QVariant& b);
    // A value as the user types it: like the displayed plain text, without thousands separators.
    static QString editText(const ds::Field& field);

  private:
    // A post asks for the entry directly (not through a signal), so that a refusal stops it.
    void writePending() override { write(); }
    void show();
    void datasetMoved();
    void recordChanged(int row);

    QWidget* m_widget;
    FieldControl& m_control;
    QPointer<ds::Dataset> m_dataset;
    QString m_fieldName;
    bool m_modified = false;
    bool m_showing = false;       // the link itself is filling the control
    bool m_startingEdit = false;  // the user's first change is putting the record into editing
    QVariant m_valueAtEdit;       // the field's value when the user's entry began
};

}  // namespace ui
