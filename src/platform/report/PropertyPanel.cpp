/*
 * Shows the one selected object of a report template as editable fields and writes edits back to
 * the editor. showSelection either clears the panel or calls load, which fills the fields with
 * their signals blocked. Most edits pass through change, which applies them to a copy of the
 * object and hands it on only if it differs; position and size go through commitGeometry. The
 * object's text and its visibility rule are checked while typed, but written only when editing
 * ends or commitPending is called, and only while the fault label under them is empty.
 */
#include "platform/report/PropertyPanel.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <vector>

#include "platform/report/DesignCanvas.h"

namespace report {

namespace {

QString kindName(ReportObject::Kind kind) {
    switch (kind) {
        case ReportObject::Kind::Text:
            return QStringLiteral("Testo");
        case ReportObject::Kind::Picture:
            return QStringLiteral("Immagine");
        case ReportObject::Kind::Line:
            return QStringLiteral("Linea");
        case ReportObject::Kind::Rectangle:
            return QStringLiteral("Rettangolo");
    }
    return {};
}

// setValue rounds to the two decimals and holds the value within the range, so 12.346 is shown and
// read back as 12.35. Without keyboard tracking the value is not announced at each key.
QDoubleSpinBox* millimetreBox(QWidget* parent, double minimum, double maximum) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setDecimals(2);
    box->setSingleStep(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    return box;
}

// The label is more than display: empty means no fault, and commitText and commitVisible test its
// text before they write.
QLabel* faultLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c00000;"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A button showing a colour, or offering to choose one when there is none.
void showColor(QPushButton* button, const QColor& color) {
    QPixmap swatch(14, 14);
    // Filled even when there is no colour, since a new pixmap holds undefined pixels; transparent
    // keeps the icon's space. The outline of a 13 pixel rectangle covers 14 pixels, so it runs
    // along the swatch's edge.
    swatch.fill(color.isValid() ? color : QColor(Qt::transparent));
    if (color.isValid()) {
        QPainter painter(&swatch);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 13, 13);
    }
    button->setIcon(QIcon(swatch));
    button->setText(color.isValid() ? color.name().toUpper() : QStringLiteral("Scegli…"));
}

}  // namespace

PropertyPanel::PropertyPanel(TemplateEditor& editor, ui::Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_prompter(prompter) {
    // The fields must exist before showSelection fills or clears them. The panel does not
    // subscribe to the editor, so later selection changes reach it only when showSelection is
    // called again.
    build();
    showSelection();
}

// Builds every group once, whatever the object; load later hides those that do not suit its kind.
// The title stays outside m_body, so it remains readable when clear disables the body.
void PropertyPanel::build() {
    auto* layout = new QVBoxLayout(this);
    title = new QLabel(this);
    QFont bigger = title->font();
    bigger.setBold(true);
    title->setFont(bigger);
    layout->addWidget(title);
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    layout->addStretch(1);

    auto* place = new QGroupBox(QStringLiteral("Posizione e dimensioni"), m_body);
    auto* placeForm = new QFormLayout(place);
    x = millimetreBox(place, 0, 2000);
    y = millimetreBox(place, 0, 2000);
    width = millimetreBox(place, 0, 2000);
    height = millimetreBox(place, 0, 2000);
    placeForm->addRow(QStringLiteral("X"), x);
    placeForm->addRow(QStringLiteral("Y"), y);
    placeForm->addRow(QStringLiteral("Larghezza"), width);
    placeForm->addRow(QStringLiteral("Altezza"), height);
    body->addWidget(place);
    for (QDoubleSpinBox* box : {x, y, width, height})
        connect(box, &QDoubleSpinBox::editingFinished, this, [this] { commitGeometry(); });

    m_textGroup = new QGroupBox(QStringLiteral("Contenuto"), m_body);
    auto* textBox = new QVBoxLayout(m_textGroup);
    textLabel = new QLabel(m_textGroup);
    textLabel->setWordWrap(true);
    text = new QPlainTextEdit(m_textGroup);
    // Tab leaves the field instead of typing a tab, and leaving it is what commits the text.
    text->setTabChangesFocus(true);
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
    text->installEventFilter(this);
    textFault = faultLabel(m_textGroup);
    names = new QListWidget(m_textGroup);
    names->addItems(m_editor.knownNames());
    names->setFixedHeight(names->fontMetrics().lineSpacing() * 6 + 8);
    names->setToolTip(QStringLiteral("Doppio clic: inserisce il nome nel testo"));
    textBox->addWidget(textLabel);
    textBox->addWidget(text);
    textBox->addWidget(textFault);
    textBox->addWidget(
        new QLabel(QStringLiteral("Nomi disponibili (doppio clic per inserire):"), m_textGroup));
    textBox->addWidget(names);
    body->addWidget(m_textGroup);
    // load and clear block this signal, so the flag marks only text the user typed or inserted,
    // not text filled in by the panel.
    connect(text, &QPlainTextEdit::textChanged, this, [this] {
        m_textEdited = true;
        checkText();
    });
    connect(names, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { insertName(item->text()); });

    m_fontGroup = new QGroupBox(QStringLiteral("Carattere"), m_body);
    auto* fontForm = new QFormLayout(m_fontGroup);
    family = new QFontComboBox(m_fontGroup);
    // Sized by its longest font name it would widen the whole panel.
    family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    family->setMinimumContentsLength(12);
    size = new QDoubleSpinBox(m_fontGroup);
    size->setRange(1, 200);
    size->setDecimals(1);
    size->setSuffix(QStringLiteral(" pt"));
    size->setKeyboardTracking(false);
    bold = new QCheckBox(QStringLiteral("Grassetto"), m_fontGroup);
    italic = new QCheckBox(QStringLiteral("Corsivo"), m_fontGroup);
    underline = new QCheckBox(QStringLiteral("Sottolineato"), m_fontGroup);
    auto* styles = new QGridLayout;
    styles->addWidget(bold, 0, 0);
    styles->addWidget(italic, 0, 1);
    styles->addWidget(underline, 1, 0);
    fontForm->addRow(QStringLiteral("Nome"), family);
    fontForm->addRow(QStringLiteral("Dimensione"), size);
    fontForm->addRow(styles);
    body->addWidget(m_fontGroup);
    connect(family, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        change([&](ReportObject& o) { o.font.family = font.family(); });
    });
    connect(size, &QDoubleSpinBox::editingFinished, this,
            [this] { change([this](ReportObject& o) { o.font.size = size->value(); }); });
    connect(bold, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.font.bold = on; }); });
    connect(italic, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.font.italic = on; }); });
    connect(underline, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.font.underline = on; }); });

    m_alignGroup = new QGroupBox(QStringLiteral("Allineamento"), m_body);
    auto* alignForm = new QFormLayout(m_alignGroup);
    align = new QComboBox(m_alignGroup);
    // The index is cast to HAlign and back, so the entries must keep the enumeration's order. The
    // same holds for valign below.
    align->addItems(
        {QStringLiteral("Sinistra"), QStringLiteral("Centro"), QStringLiteral("Destra")});
    valign = new QComboBox(m_alignGroup);
    valign->addItems({QStringLiteral("Alto"), QStringLiteral("Centro"), QStringLiteral("Basso")});
    wrap = new QCheckBox(QStringLiteral("A capo automatico"), m_alignGroup);
    // in the order of TextFit
    fit = new QComboBox(m_alignGroup);
    fit->addItems({QStringLiteral("Accorcia con …"), QStringLiteral("Si allunga"),
                   QStringLiteral("Rimpicciolisce")});
    fit->setToolTip(QStringLiteral(
        "Se il testo non entra nel riquadro:\n"
        "Accorcia con …: si ferma al bordo e finisce con «…»;\n"
        "Si allunga: va a capo e la banda si allunga, spostando in basso quello che sta sotto;\n"
        "Rimpicciolisce: il carattere diventa più piccolo fino alla dimensione minima, poi «…»."));
    minSize = new QDoubleSpinBox(m_alignGroup);
    minSize->setRange(TemplateLimits::MinFontSize, 200);
    minSize->setDecimals(1);
    minSize->setSuffix(QStringLiteral(" pt"));
    minSize->setKeyboardTracking(false);
    alignForm->addRow(QStringLiteral("Orizzontale"), align);
    alignForm->addRow(QStringLiteral("Verticale"), valign);
    alignForm->addRow(wrap);
    alignForm->addRow(QStringLiteral("Se non entra"), fit);
    alignForm->addRow(QStringLiteral("Dimensione minima"), minSize);
    body->addWidget(m_alignGroup);
    connect(align, &QComboBox::activated, this,
            [this](int index) { change([index](ReportObject& o) { o.halign = HAlign(index); }); });
    connect(valign, &QComboBox::activated, this,
            [this](int index) { change([index](ReportObject& o) { o.valign = VAlign(index); }); });
    connect(wrap, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.wordWrap = on; }); });
    connect(fit, &QComboBox::activated, this,
            [this](int index) { change([index](ReportObject& o) { o.fit = TextFit(index); }); });
    connect(minSize, &QDoubleSpinBox::editingFinished, this,
            [this] { change([this](ReportObject& o) { o.minFontSize = minSize->value(); }); });

    m_frameGroup = new QGroupBox(QStringLiteral("Bordi e riempimento"), m_body);
    auto* frameForm = new QFormLayout(m_frameGroup);
    frameLeft = new QCheckBox(QStringLiteral("Sinistra"), m_frameGroup);
    frameTop = new QCheckBox(QStringLiteral("Sopra"), m_frameGroup);
    frameRight = new QCheckBox(QStringLiteral("Destra"), m_frameGroup);
    frameBottom = new QCheckBox(QStringLiteral("Sotto"), m_frameGroup);
    auto* sides = new QGridLayout;
    sides->addWidget(frameTop, 0, 0);
    sides->addWidget(frameBottom, 0, 1);
    sides->addWidget(frameLeft, 1, 0);
    sides->addWidget(frameRight, 1, 1);
    fill = new QPushButton(m_frameGroup);
    noFill = new QPushButton(QStringLiteral("Nessuno"), m_frameGroup);
    auto* fillRow = new QHBoxLayout;
    fillRow->addWidget(fill, 1);
    fillRow->addWidget(noFill);
    frameForm->addRow(QStringLiteral("Bordi"), sides);
    frameForm->addRow(QStringLiteral("Riempimento"), fillRow);
    body->addWidget(m_frameGroup);
    connect(frameLeft, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.frame.left = on; }); });
    connect(frameTop, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.frame.top = on; }); });
    connect(frameRight, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.frame.right = on; }); });
    connect(frameBottom, &QCheckBox::toggled, this,
            [this](bool on) { change([on](ReportObject& o) { o.frame.bottom = on; }); });
    connect(fill, &QPushButton::clicked, this, [this] { chooseColor(true); });
    // An invalid colour is how an object says it has no fill; load then disables this button.
    connect(noFill, &QPushButton::clicked, this,
            [this] { change([](ReportObject& o) { o.fill = QColor(); }); });

    m_lineGroup = new QGroupBox(QStringLiteral("Colore e linea"), m_body);
    auto* lineForm = new QFormLayout(m_lineGroup);
    color = new QPushButton(m_lineGroup);
    lineWidth = millimetreBox(m_lineGroup, 0, 10);
    lineWidth->setSingleStep(0.1);
    lineForm->addRow(QStringLiteral("Colore"), color);
    lineForm->addRow(QStringLiteral("Spessore"), lineWidth);
    body->addWidget(m_lineGroup);
    connect(color, &QPushButton::clicked, this, [this] { chooseColor(false); });
    connect(lineWidth, &QDoubleSpinBox::editingFinished, this,
            [this] { change([this](ReportObject& o) { o.lineWidth = lineWidth->value(); }); });

    auto* rule = new QGroupBox(QStringLiteral("Visibile se"), m_body);
    auto* ruleBox = new QVBoxLayout(rule);
    visible = new QLineEdit(rule);
    visible->setPlaceholderText(QStringLiteral("sempre"));
    visible->installEventFilter(this);
    // Names are offered when they contain what the whole line holds, in either case, so completion
    // serves a rule made of a single name; choosing one replaces the line.
    completer = new QCompleter(m_editor.knownNames(), visible);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    visible->setCompleter(completer);
    visibleFault = faultLabel(rule);
    ruleBox->addWidget(visible);
    ruleBox->addWidget(visibleFault);
    body->addWidget(rule);
    connect(visible, &QLineEdit::textChanged, this, [this] {
        m_visibleEdited = true;
        checkVisible();
    });
    // A line edit reports Enter and the loss of focus by itself, so the event filter has only the
    // text to commit.
    connect(visible, &QLineEdit::editingFinished, this, [this] { commitVisible(); });

    // Enter in a field must not press a button of the dialog.
    for (QPushButton* button : {fill, noFill, color}) button->setAutoDefault(false);
    // Names double-clicked before either field has had the focus go to the text.
    m_lastField = text;
    // The wheel over the panel scrolls it: a field a notch passes over must not change the
    // template (one notch over "Orizzontale" would move a text's alignment). A field the user
    // clicked or tabbed into takes the wheel as usual.
    for (QWidget* field : m_body->findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(field) || qobject_cast<QAbstractSpinBox*>(field)) {
            // Strong focus leaves out the wheel, which would otherwise focus the field first and
            // make the hasFocus test in eventFilter pass. The loop comes after the fields are
            // made, or later ones would be missed.
            field->setFocusPolicy(Qt::StrongFocus);
            field->installEventFilter(this);
        }
}

// The wheel to the scroll area the panel sits in, as if the field were not there.
void PropertyPanel::scrollPanel(QWheelEvent* event) {
    // Starts at the panel's parent, so a scroll area inside the panel, such as the text field, is
    // not found. The nearest one outside wins; with none the notch is lost, because eventFilter
    // consumes it either way.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QWheelEvent scroll(event->position(), event->globalPosition(), event->pixelDelta(),
                               event->angleDelta(), event->buttons(), event->modifiers(),
                               event->phase(), event->inverted());
            QCoreApplication::sendEvent(area->verticalScrollBar(), &scroll);
            return;
        }
}

// The widgets whose signals load and clear must block. A new field with a change handler has to be
// listed here, or filling it would run that handler as if the user had edited it. The buttons are
// left out because they act on clicks, which loading does not cause.
std::vector<QObject*> PropertyPanel::editors() const {
    return {x,       y,         width,     height,     text,        family,    size,
            bold,    italic,    underline, align,      valign,      wrap,      fit,
            minSize, frameLeft, frameTop,  frameRight, frameBottom, lineWidth, visible};
}

void PropertyPanel::showSelection() {
    const auto& selection = m_editor.selection();
    // Only a single object can be edited: none or several leave the panel disabled with just a
    // title. m_ref is reset before clear, so it no longer names the object shown before.
    if (selection.size() != 1) {
        m_ref = {};
        clear();
        title->setText(selection.empty()
                           ? QStringLiteral("Nessun oggetto selezionato")
                           : QStringLiteral("%1 oggetti selezionati").arg(selection.size()));
        return;
    }
    load();
}

void PropertyPanel::clear() {
    // The blockers last until the function ends, so emptying the fields starts no handler. The
    // combo boxes keep their last entry.
    std::vector<QSignalBlocker> quiet;
    for (QObject* editor : editors()) quiet.emplace_back(editor);
    for (QDoubleSpinBox* box : m_body->findChildren<QDoubleSpinBox*>()) box->clear();
    for (QCheckBox* box : m_body->findChildren<QCheckBox*>()) box->setChecked(false);
    text->clear();
    visible->clear();
    // Reset before the body is disabled: a focused text may lose the focus then, and commitText
    // must find nothing to write.
    m_textEdited = m_visibleEdited = false;
    textFault->clear();
    visibleFault->clear();
    m_body->setEnabled(false);
}

// Fills the panel from the first selected object; showSelection calls it only when there is
// exactly one. Typed text that has no fault but is not yet committed is replaced, as is anything
// typed for another object, so commitPending has to run first where it must be kept.
void PropertyPanel::load() {
    // Taken before m_ref moves on, to tell a refresh of the same object from a change of object.
    const ObjectRef shown = m_ref;
    m_ref = m_editor.selection().front();
    const ReportObject& o = current();
    // A faulty text stays as typed while the same object is shown: it is never in the template.
    const bool same = shown == m_ref;
    // All three must hold: a text with a reported fault outlives the refresh after a change of
    // font size, but not a switch to another object.
    const bool keepText = same && m_textEdited && !textFault->text().isEmpty();
    const bool keepVisible = same && m_visibleEdited && !visibleFault->text().isEmpty();
    m_textEdited = keepText;
    m_visibleEdited = keepVisible;
    {
        // Unblocked, setPlainText and setText would raise the edited flags just set, and the check
        // boxes would call change. The block ends with this scope, before the checks below.
        std::vector<QSignalBlocker> quiet;
        for (QObject* editor : editors()) quiet.emplace_back(editor);
        m_body->setEnabled(true);
        title->setText(o.name.isEmpty() ? kindName(o.kind)
                                        : QStringLiteral("%1 «%2»").arg(kindName(o.kind), o.name));
        x->setValue(o.geometry.x());
        y->setValue(o.geometry.y());
        width->setValue(o.geometry.width());
        height->setValue(o.geometry.height());
        // Written only if different, because setPlainText puts the cursor at the start and drops
        // the undo history.
        if (!keepText && text->toPlainText() != o.text) text->setPlainText(o.text);
        family->setCurrentFont(QFont(o.font.family));
        size->setValue(o.font.size);
        bold->setChecked(o.font.bold);
        italic->setChecked(o.font.italic);
        underline->setChecked(o.font.underline);
        align->setCurrentIndex(int(o.halign));
        valign->setCurrentIndex(int(o.valign));
        wrap->setChecked(o.wordWrap);
        fit->setCurrentIndex(int(o.fit));
        minSize->setValue(o.minFontSize);
        frameLeft->setChecked(o.frame.left);
        frameTop->setChecked(o.frame.top);
        frameRight->setChecked(o.frame.right);
        frameBottom->setChecked(o.frame.bottom);
        showColor(fill, o.fill);
        noFill->setEnabled(o.fill.isValid());
        showColor(color, o.color);
        lineWidth->setValue(o.lineWidth);
        if (!keepVisible && visible->text() != o.visible) visible->setText(o.visible);
    }
    // A text shows content, font, alignment, frame and colour; a picture content and frame; a
    // rectangle frame, colour and thickness; a line colour and thickness. Position and visibility
    // rule are there for all four.
    const bool isText = o.kind == ReportObject::Kind::Text;
    const bool isPicture = o.kind == ReportObject::Kind::Picture;
    const bool isLine = o.kind == ReportObject::Kind::Line;
    m_textGroup->setVisible(isText || isPicture);
    textLabel->setText(isPicture ? QStringLiteral("Espressione dell'immagine (es. campo del logo)")
                                 : QStringLiteral("Testo, con [espressioni] tra parentesi quadre"));
    m_fontGroup->setVisible(isText);
    m_alignGroup->setVisible(isText);
    m_frameGroup->setVisible(!isLine);
    m_lineGroup->setVisible(!isPicture);
    // The casts rely on build giving these groups form layouts. A text has a colour but no
    // thickness, so only that row is hidden.
    static_cast<QFormLayout*>(m_lineGroup->layout())->setRowVisible(lineWidth, !isText);
    static_cast<QFormLayout*>(m_alignGroup->layout())
        ->setRowVisible(minSize, o.fit == TextFit::Shrink);
    // textChanged was blocked while loading, so the fault labels describe the previous contents
    // until these two checks run.
    checkText();
    checkVisible();
}

// apply works on a copy, so comparing it with the object in the template tells a real change:
// leaving a box untouched updates nothing and does not call changed. The function does not refill
// the panel itself; colour swatches and hidden rows follow at the next load.
void PropertyPanel::change(const std::function<void(ReportObject&)>& apply) {
    if (!hasObject()) return;
    guarded(m_prompter, [&] {
        ReportObject edited = current();
        apply(edited);
        if (edited == current()) return;
        m_editor.updateObject(m_ref, edited);
        if (changed) changed();
    });
}

void PropertyPanel::commitGeometry() {
    if (!hasObject()) return;
    guarded(m_prompter, [&] {
        // All four boxes are read, whichever was edited, so the rectangle is replaced as a whole.
        const QRectF geometry(x->value(), y->value(), width->value(), height->value());
        if (geometry == current().geometry) return;
        m_editor.setGeometry(m_ref, geometry);
        if (changed) changed();
    });
}

// A picture's text is one bare expression, while other text may mix words with expressions in
// square brackets, so each has its own check. The answer lands in the label that commitText
// consults.
void PropertyPanel::checkText() {
    if (!hasObject()) return;
    guarded(m_prompter, [&] {
        const QString typed = text->toPlainText();
        textFault->setText(current().kind == ReportObject::Kind::Picture
                               ? m_editor.expressionFault(typed)
                               : m_editor.textFault(typed));
    });
}

void PropertyPanel::checkVisible() {
    if (!hasObject()) return;
    guarded(m_prompter, [&] {
        // An empty rule counts as correct and clears the label; spaces around a rule are ignored
        // here as they are in commitVisible.
        const QString typed = visible->text().trimmed();
        visibleFault->setText(typed.isEmpty() ? QString() : m_editor.expressionFault(typed));
    });
}

// Called when the text loses the focus and by commitPending. With a fault the typed text stays in
// the field and the template keeps what it had.
void PropertyPanel::commitText() {
    if (!hasObject() || !m_textEdited || !textFault->text().isEmpty()) return;
    const QString typed = text->toPlainText();
    // Lowered before change, so that a call coming back here through changed or a message finds
    // nothing left to commit.
    m_textEdited = false;
    change([&typed](ReportObject& o) { o.text = typed; });
}

void PropertyPanel::commitVisible() {
    if (!hasObject() || !m_visibleEdited || !visibleFault->text().isEmpty()) return;
    // Stored without outer spaces, so " a " becomes "a"; the next load puts the trimmed rule in
    // the field.
    const QString typed = visible->text().trimmed();
    m_visibleEdited = false;
    change([&typed](ReportObject& o) { o.visible = typed; });
}

// Writes what was typed while its field still has the focus, for use before the template is read
// or the selection moves. Faulty input is left out. Lines and rectangles show no text field, so
// for them only the rule is committed.
void PropertyPanel::commitPending() {
    if (!hasObject()) return;
    const auto kind = current().kind;
    if (kind == ReportObject::Kind::Text || kind == ReportObject::Kind::Picture) commitText();
    // Asked again because commitText may call changed, and what runs there may leave the panel
    // without an object.
    if (hasObject()) commitVisible();
}

// One dialog serves both colours. An object with no fill opens it at white, but gets that white
// only if the user accepts.
void PropertyPanel::chooseColor(bool forFill) {
    if (!hasObject()) return;
    const QColor initial = forFill ? current().fill : current().color;
    const QColor chosen = QColorDialog::getColor(
        initial.isValid() ? initial : QColor(Qt::white), this,
        forFill ? QStringLiteral("Colore di riempimento") : QStringLiteral("Colore"));
    if (!chosen.isValid()) return;  // the user gave up
    change([&](ReportObject& o) { (forFill ? o.fill : o.color) = chosen; });
}

// Inserts at the cursor of the field last focused, since the double click has moved the focus to
// the list. With the name Totale a text gets "[Totale]"; a picture and the rule, which are
// expressions already, get "Totale". The insertion counts as typing: it is checked at once and
// written when the field is left.
void PropertyPanel::insertName(const QString& name) {
    if (!hasObject()) return;
    if (m_lastField == visible) {
        visible->insert(name);
        visible->setFocus();
        return;
    }
    const bool bare = current().kind == ReportObject::Kind::Picture;
    text->insertPlainText(bare ? name : QStringLiteral("[%1]").arg(name));
    text->setFocus();
}

// Serves the text, the rule and the fields that react to the wheel. A notch over an unfocused
// combo or spin box is consumed here with true; other events go on to their widget.
bool PropertyPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* field = qobject_cast<QWidget*>(watched);
        const bool choice =
            qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSpinBox*>(watched);
        if (field && choice && !field->hasFocus()) {
            scrollPanel(static_cast<QWheelEvent*>(event));
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && (watched == text || watched == visible))
        m_lastField = static_cast<QWidget*>(watched);
    // A text has no "editing finished" of its own: leaving it is when it is done.
    if (event->type() == QEvent::FocusOut && watched == text) commitText();
    return QWidget::eventFilter(watched, event);
}

}  // namespace report
