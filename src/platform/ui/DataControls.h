#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/ui/FieldLink.h"

// Controls bound to a field of a dataset's current record (see FieldLink for what they share).
// Each shows the field, starts an edit of the record when the user changes it, and writes the
// field when the user leaves it (check box and combo box at once: their change is complete).
// A closed dataset, a read-only field or a lookup or calculated field make the control read-only;
// so does having no field at all, which is how a control starts.
namespace ui {

// A one-line edit: the field's display text, its plain value while the user edits it. A text
// field's size limits the typing; an empty entry writes null; Esc drops the entry.
class DbEdit : public QLineEdit, private FieldControl {
    Q_OBJECT

  public:
    explicit DbEdit(QWidget* parent = nullptr);
    void bind(ds::Dataset* dataset, const QString& fieldName) { m_link.bind(dataset, fieldName); }
    FieldLink& link() { return m_link; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showField(const ds::Field* field) override;
    QVariant enteredValue() const override;
    void setEditable(bool editable) override { setReadOnly(!editable); }
    bool keepsRefusedEntry() const override { return true; }

    FieldLink m_link{this, *this};
};

// A check box over a flag: ticked when the field holds 1; ticking writes 1, unticking 0.
class DbCheckBox : public QCheckBox, private FieldControl {
    Q_OBJECT

  public:
    explicit DbCheckBox(const QString& text = {}, QWidget* parent = nullptr);
    void bind(ds::Dataset* dataset, const QString& fieldName) { m_link.bind(dataset, fieldName); }
    FieldLink& link() { return m_link; }

  protected:
    void nextCheckState() override;

  private:
    void showField(const ds::Field* field) override;
    QVariant enteredValue() const override { return isChecked() ? 1 : 0; }
    void setEditable(bool editable) override { m_editable = editable; }

    FieldLink m_link{this, *this};
    bool m_editable = false;
};

// A drop-down list. Either a fixed list (QComboBox::addItem: an item's data is the value written,
// its text when it has no data) or a lookup: the display field of every row of another dataset,
// writing that row's key field. A value not in the list shows no item.
class DbComboBox : public QComboBox, private FieldControl {
    Q_OBJECT

  public:
    explicit DbComboBox(QWidget* parent = nullptr);
    void bind(ds::Dataset* dataset, const QString& fieldName) { m_link.bind(dataset, fieldName); }
    FieldLink& link() { return m_link; }

    // Fills the list from `list`, and again whenever its rows change.
    void setLookup(ds::Dataset* list, const QString& keyField, const QString& displayField);

    // The list only suggests: any value may be typed, shown and written as typed (converted to
    // the field's type when the control is left or the record is saved), and a stored value
    // the list does not hold is shown as it is rather than as a blank.
    void setFreeText();

    void showPopup() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void showField(const ds::Field* field) override;
    QVariant enteredValue() const override;
    void setEditable(bool editable) override;
    bool keepsRefusedEntry() const override { return m_freeText; }
    QVariant itemValue(int index) const;
    void fillFromLookup();

    FieldLink m_link{this, *this};
    bool m_editable = false;
    bool m_freeText = false;
    QPointer<ds::Dataset> m_lookup;
    QString m_lookupKey;
    QString m_lookupDisplay;
};

// A date edit in dd/MM/yyyy with a calendar. An empty date (null) shows blank: typing or stepping
// into it starts from today; Delete or Backspace over the whole text empties it again.
class DbDateEdit : public QDateEdit, private FieldControl {
    Q_OBJECT

  public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    void bind(ds::Dataset* dataset, const QString& fieldName) { m_link.bind(dataset, fieldName); }
    FieldLink& link() { return m_link; }

    bool isEmpty() const { return date() == minimumDate() || text().trimmed().isEmpty(); }
    void clear() override;
    void stepBy(int steps) override;

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void showField(const ds::Field* field) override;
    QVariant enteredValue() const override;
    void setEditable(bool editable) override { setReadOnly(!editable); }
    bool keepsRefusedEntry() const override { return true; }
    void startFromToday();

    FieldLink m_link{this, *this};
};

// A multi-line text over a text blob (or a long text field); an empty text writes null.
class DbMemo : public QPlainTextEdit, private FieldControl {
    Q_OBJECT

  public:
    explicit DbMemo(QWidget* parent = nullptr);
    void bind(ds::Dataset* dataset, const QString& fieldName) { m_link.bind(dataset, fieldName); }
    FieldLink& link() { return m_link; }

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showField(const ds::Field* field) override;
    QVariant enteredValue() const override;
    void setEditable(bool editable) override { setReadOnly(!editable); }
    bool keepsRefusedEntry() const override { return true; }

    FieldLink m_link{this, *this};
};

}  // namespace ui
