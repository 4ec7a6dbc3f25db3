/*
 * Connects Qt input widgets to dataset fields, with a FieldLink in each widget carrying values
 * both ways. Towards the screen, showField puts the field's value into the widget; towards the
 * record, user input is announced with userChanged and enteredValue supplies what writeReporting
 * is to write. A tick or a list pick is written at once, whereas typed entries wait until the
 * focus really leaves the control. Null has its own look in each widget, such as no selected item
 * or the minimum date, and enteredValue must mirror what showField does with it.
 */
#include "DataControls.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace ui {

namespace {

// A popup of the control's own (a context menu, the calendar) or another window taking the focus
// (a message box, another program) is not the user leaving the control.
bool leavesControl(const QFocusEvent* event) {
    // Tab, a mouse click elsewhere and the other reasons count as leaving; opening the right-click
    // menu does not, so a half-typed entry is not written then.
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason;
}

// Writes the entry of a control the user is leaving; a refused one keeps the focus, with the
// typed text still in it.
void writeOnLeaving(QWidget* control, FieldLink& link) {
    if (link.writeReporting()) return;
    // Deferred to the event loop because the focus change is still under way here and the next
    // widget is about to receive it. Passing control as the context cancels the call if the
    // control is destroyed first.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

}  // namespace

// --- DbEdit

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for typing but not for setText, so showing a field does not count as a user
    // change.
    connect(this, &QLineEdit::textEdited, &m_link, &FieldLink::userChanged);
    m_link.bind(nullptr, {});
}

void DbEdit::showField(const ds::Field* field) {
    const bool limited = field && field->type() == db::ColumnType::Text && field->size() > 0;
    // A text field of size 20 accepts 20 characters; other fields get 32767, QLineEdit's own
    // default. The limit is set before the text because setText cuts to the limit in force.
    setMaxLength(limited ? field->size() : 32767);
    // Setting an equal text again would still move the cursor and drop the undo history.
    if (const QString shown = m_link.text(); text() != shown) setText(shown);
}

QVariant DbEdit::enteredValue() const {
    return text().isEmpty() ? QVariant() : QVariant(text());
}

void DbEdit::focusInEvent(QFocusEvent* event) {
    // Must come before the base call, which selects the whole text on Tab; replacing the text
    // afterwards would lose that selection.
    m_link.refresh();  // the plain value in place of the display text
    QLineEdit::focusInEvent(event);
}

void DbEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!leavesControl(event)) return;
    if (m_link.isModified())
        writeOnLeaving(this, m_link);
    else
        m_link.refresh();  // the display text again
}

void DbEdit::keyPressEvent(QKeyEvent* event) {
    // Esc is consumed only when there is an entry to drop; otherwise it goes on, so that a dialog
    // can still close on it.
    if (event->key() == Qt::Key_Escape && m_link.isModified()) {
        m_link.reset();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- DbCheckBox

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    m_link.bind(nullptr, {});
}

// Qt calls this for a click or the space bar, not for setChecked. userChanged is asked before the
// tick moves, so a refusal leaves the box as it was, and the write comes last because enteredValue
// reads the new state.
void DbCheckBox::nextCheckState() {
    if (!m_editable || !m_link.userChanged()) return;
    QCheckBox::nextCheckState();
    m_link.writeReporting();
}

void DbCheckBox::showField(const ds::Field* field) {
    setChecked(field && FieldLink::sameValue(field->value(), 1));
}

// --- DbComboBox

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent) {
    // activated is emitted for a user's pick only, not when showField calls setCurrentIndex.
    connect(this, &QComboBox::activated, this, [this] {
        if (m_link.userChanged()) m_link.writeReporting();
    });
    m_link.bind(nullptr, {});
}

void DbComboBox::setLookup(ds::Dataset* list, const QString& keyField,
                           const QString& displayField) {
    // Without this the previous list would go on triggering refills. A null list is allowed and
    // leaves the box empty.
    if (m_lookup) disconnect(m_lookup, nullptr, this, nullptr);
    m_lookup = list;
    m_lookupKey = keyField;
    m_lookupDisplay = displayField;
    if (list) {
        connect(list, &ds::Dataset::rowsChanged, this, &DbComboBox::fillFromLookup);
        connect(list, &ds::Dataset::dataChanged, this, &DbComboBox::fillFromLookup);
    }
    fillFromLookup();
}

// An inactive dataset or an unknown field name gives an empty list. Clearing also loses the
// selection, so the final refresh is needed to show the bound field's value again.
void DbComboBox::fillFromLookup() {
    clear();
    const ds::Field* key = m_lookup ? m_lookup->findField(m_lookupKey) : nullptr;
    const ds::Field* shown = m_lookup ? m_lookup->findField(m_lookupDisplay) : nullptr;
    if (key && shown && m_lookup->isActive())
        for (int row = 0; row < m_lookup->recordCount(); ++row)
            addItem(m_lookup->displayTextAt(row, *shown), m_lookup->valueAt(row, *key));
    m_link.refresh();
}

QVariant DbComboBox::itemValue(int index) const {
    const QVariant data = itemData(index);
    return data.isValid() ? data : QVariant(itemText(index));
}

void DbComboBox::setFreeText() {
    m_freeText = true;
    // The base class must be named: setEditable in this class means "may be changed by the user",
    // not "has a line edit". lineEdit() exists only after this call, so the lines using it have to
    // follow.
    QComboBox::setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setReadOnly(!m_editable);
    connect(lineEdit(), &QLineEdit::textEdited, &m_link, &FieldLink::userChanged);
    m_link.refresh();
}

void DbComboBox::setEditable(bool editable) {
    m_editable = editable;
    if (m_freeText) lineEdit()->setReadOnly(!editable);
}

// The first matching item wins, and -1 means none. The index is set before the free text because
// changing it overwrites the line edit.
void DbComboBox::showField(const ds::Field* field) {
    int shown = -1;
    if (field && !field->isNull()) {
        const QVariant value = field->value();
        for (int i = 0; i < count() && shown < 0; ++i)
            if (FieldLink::sameValue(itemValue(i), value)) shown = i;
    }
    setCurrentIndex(shown);
    if (m_freeText && shown < 0) setEditText(field ? FieldLink::editText(*field) : QString());
}

QVariant DbComboBox::enteredValue() const {
    if (!m_freeText) return currentIndex() < 0 ? QVariant() : itemValue(currentIndex());
    const QString typed = currentText().trimmed();
    if (typed.isEmpty()) return {};
    // MatchFixedString ignores case, so typing "rossi" finds a listed "Rossi" and yields that
    // item's value rather than the typed text.
    const int listed = findText(typed, Qt::MatchFixedString);
    return listed >= 0 ? itemValue(listed) : QVariant(typed);
}

void DbComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Only free text can still be waiting here, since a pick is written as soon as it is made.
    if (m_freeText && leavesControl(event) && m_link.isModified()) writeOnLeaving(this, m_link);
}

void DbComboBox::showPopup() {
    if (m_editable) QComboBox::showPopup();
}

// QComboBox has no read-only mode, so the popup, keys and wheel are each blocked by m_editable. An
// ignored event passes to the parent, which lets a surrounding scroll area still use the wheel.
void DbComboBox::keyPressEvent(QKeyEvent* event) {
    if (m_editable)
        QComboBox::keyPressEvent(event);
    else
        event->ignore();
}

void DbComboBox::wheelEvent(QWheelEvent* event) {
    if (m_editable)
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

// --- DbDateEdit

DbDateEdit::DbDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    // The earliest date stands for "no date": the edit shows it as a blank.
    setSpecialValueText(QStringLiteral(" "));
    // Done before connecting, so this starting value is not announced as a user change. Unlike
    // textEdited in DbEdit, dateChanged also fires when showField sets a date.
    setDate(minimumDate());
    connect(this, &QDateEdit::dateChanged, &m_link, &FieldLink::userChanged);
    m_link.bind(nullptr, {});
}

void DbDateEdit::clear() {
    setDate(minimumDate());
}

void DbDateEdit::startFromToday() {
    setDate(QDate::currentDate());
    // With the day section selected, the next digit typed replaces the day.
    setSelectedSection(QDateTimeEdit::DaySection);
}

// The first step on a blank date only brings up today: one step up gives today, not tomorrow.
void DbDateEdit::stepBy(int steps) {
    if (isEmpty())
        startFromToday();
    else
        QDateEdit::stepBy(steps);
}

void DbDateEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
        if (erase && (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
            clear();
            event->accept();
            return;
        }
        const QString typed = event->text();
        // Today is filled in first and the digit then goes to the base class, which applies it to
        // the selected day.
        if (isEmpty() && typed.size() == 1 && typed.at(0).isDigit()) startFromToday();
    }
    QDateEdit::keyPressEvent(event);
}

void DbDateEdit::mousePressEvent(QMouseEvent* event) {
    // The base call comes first because it is what opens the calendar popup.
    QDateEdit::mousePressEvent(event);
    // an empty date would open the calendar at the earliest date there is
    if (isEmpty() && calendarWidget()->isVisible())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}

void DbDateEdit::focusOutEvent(QFocusEvent* event) {
    // a text erased piece by piece leaves the last valid date behind it: the user meant no date
    if (!isReadOnly() && text().trimmed().isEmpty() && date() != minimumDate()) clear();
    QDateEdit::focusOutEvent(event);
    // Unlike DbEdit, this calls writeReporting without first asking whether the link is modified.
    if (leavesControl(event)) writeOnLeaving(this, m_link);
}

void DbDateEdit::showField(const ds::Field* field) {
    const QDate value = field ? field->asDate() : QDate();
    // A null or invalid date is mapped to the minimum, which isEmpty() and enteredValue() turn
    // back into null.
    setDate(value.isValid() ? value : minimumDate());
}

QVariant DbDateEdit::enteredValue() const {
    return isEmpty() ? QVariant() : QVariant(date());
}

// --- DbMemo

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, &m_link, &FieldLink::userChanged);
    m_link.bind(nullptr, {});
}

void DbMemo::showField(const ds::Field* field) {
    const QString shown = field ? FieldLink::editText(*field) : QString();
    // setPlainText resets the cursor and undo history and emits textChanged, so it is skipped when
    // the text already matches.
    if (toPlainText() != shown) setPlainText(shown);
}

QVariant DbMemo::enteredValue() const {
    const QString text = toPlainText();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (leavesControl(event)) writeOnLeaving(this, m_link);
}

void DbMemo::keyPressEvent(QKeyEvent* event) {
    // As in DbEdit, Esc is taken only while an entry is pending.
    if (event->key() == Qt::Key_Escape && m_link.isModified()) {
        m_link.reset();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace ui
