/*
 * Shows the rows of one butt from ScoreEntry in an editable grid and hands the user's actions to
 * m_rules, which checks and saves them. The grid makes Enter step on like Tab and keeps the cursor
 * on the score columns. A cell still being typed in is not yet in the row, so saving, confirming,
 * reopening, swapping and opening an archer first call commitOpenEditor. OK and Annulla both end
 * in done, which saves or cancels and keeps the window open when saving fails; confirming saves by
 * itself and closes without passing there.
 */
#include "PiazzolaForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "competition/IscrittoForm.h"
#include "core/Data.h"
#include "core/MessagePrompter.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"

namespace {

using scoring::ScoreEntry;

// In the score grid Enter does what Tab does, also while a cell is being typed in.
class EnterAsTab : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The view installs the delegate as event filter on the editors it opens, so these keys arrive
    // here before the editor sees them.
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* widget = static_cast<QWidget*>(editor);
                // The value must be handed over before the editor closes, or what was typed is
                // lost. EditNextItem then makes the view step on through moveCursor, so the limits
                // set there hold for Enter too.
                emit commitData(widget);
                emit closeEditor(widget, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }
};

// The score grid: typing starts editing a cell; the three columns that name the archer are never
// the current cell; Tab on the last cell of the last row and Down on the last row go nowhere, so
// that no row is ever added after the last entrant.
class ScoreGrid : public ui::DatasetGrid {
  public:
    ScoreGrid(const ScoreEntry& rules, QWidget* parent) : DatasetGrid(parent), m_rules(rules) {
        setSelectionBehavior(QAbstractItemView::SelectItems);
        // Only keys open a cell: neither a click nor a double click is among the triggers.
        setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
        // The view does not take ownership of a delegate; the grid as parent is what deletes it.
        setItemDelegate(new EnterAsTab(this));
        // Without this Tab would leave the grid, and with it Enter, which keyPressEvent turns into
        // Tab.
        setTabKeyNavigation(true);
    }

    // Called on Ctrl+Del; while it is not set the key does nothing.
    std::function<void()> onDeleteRow;

    // What is typed in a cell still open goes into the row.
    void commitOpenEditor() {
        // Null when no editor is open on the current cell, so the call is harmless at any time.
        // NoHint closes the editor without moving on.
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

  protected:
    // On the last row Down, and a plain Tab from the last visible column, return the current cell.
    // Other moves go to the base class, and a target on the archer's columns is shifted to the
    // first score of its row: a Tab that lands on row 1, column 0 ends on row 1, Punti, and Left
    // from Punti stays there.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.row() == model()->rowCount() - 1) {
            if (action == MoveDown) return current;
            if (action == MoveNext && modifiers == Qt::NoModifier &&
                current.column() == m_rules.lastVisibleColumn())
                return current;
        }
        QModelIndex next = DatasetGrid::moveCursor(action, modifiers);
        if (next.isValid() && next.column() < ScoreEntry::FirstEditable)
            next = model()->index(next.row(), ScoreEntry::FirstEditable);
        return next;
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QTableView::keyPressEvent(&tab);
            event->accept();  // the window's OK button must not act on it
            return;
        }
        // Needs Ctrl alone; Delete by itself or with further modifiers goes on to the table.
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            if (onDeleteRow) onDeleteRow();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);  // not the list's Enter
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        DatasetGrid::currentChanged(current, previous);
        // A click sets the current cell without asking moveCursor, so the archer's columns have to
        // be guarded here as well.
        if (current.isValid() && current.column() < ScoreEntry::FirstEditable) {
            // RxDBGrid1ColEnter: a click on the archer's columns lands on his points
            const QModelIndex points = model()->index(current.row(), ScoreEntry::FirstEditable);
            // Queued, so that the view finishes the change it is reporting before the cell changes
            // again; with the grid as context the call is dropped if the grid is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this, points] {
                    if (points.isValid()) setCurrentIndex(points);
                },
                Qt::QueuedConnection);
        }
    }

  private:
    const ScoreEntry& m_rules;
};

}  // namespace

// Without a prompter the window makes and owns a MessagePrompter; one passed in is only referred
// to and must outlive the window. m_rules is built on trPiazzola and m_prompter, so the class must
// declare both before it.
TPiazzolaForm::TPiazzolaForm(TData& data, competition::RandomSource& random, qint64 competition,
                             qint64 butt, QWidget* parent, ui::Prompter* prompter)
    : QDialog(parent),
      m_data(data),
      m_random(random),
      m_ownPrompter(prompter ? nullptr : std::make_unique<MessagePrompter>(this)),
      m_prompter(prompter ? *prompter : *m_ownPrompter),
      trPiazzola(data.dbTrivola, db::TxMode::ReadCommitted),
      m_rules(trPiazzola, m_prompter) {
    setWindowTitle(QStringLiteral("Inserimento punteggi"));
    // Comes before the widgets, because the labels, column headings and hidden columns below
    // depend on what the competition uses.
    m_rules.open(competition, butt);

    lblTitolo = new QLabel(this);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(24);
    lblTitolo->setFont(title);
    lblAvviso = new QLabel(QStringLiteral("Nel campo Spot inserire il numero totale di Spot "
                                          "(Spot+Super)"),
                           this);
    lblAvviso->setWordWrap(true);
    lblAvviso->setFont(QFont(QStringLiteral("Arial")));
    QPalette red = lblAvviso->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblAvviso->setPalette(red);
    lblAvviso->setVisible(m_rules.usesArrows());
    lblTelefono = new QLabel(this);
    lblTelefono->setObjectName(QStringLiteral("lblTelefono"));
    lblTelefono->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: #5a3c00; padding: 3px 6px; }")
            .arg(Colors::PhoneToVerify.name()));
    btnConferma = new QPushButton(QStringLiteral("Conferma piazzola (F8)"), this);
    // In a QDialog Enter presses an auto-default button. It is switched off on every button here
    // because Enter belongs to the grid.
    btnConferma->setAutoDefault(false);
    btnConferma->setShortcut(QKeySequence(Qt::Key_F8));
    btnConferma->setToolTip(QStringLiteral("I punteggi corrispondono al cartellino: salva e "
                                           "chiude la piazzola ai telefoni"));
    btnRiapri = new QPushButton(QStringLiteral("Riapri ai telefoni"), this);
    btnRiapri->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    btnOk->setAutoDefault(false);
    btnAnnulla->setAutoDefault(false);
    ComboBox1 = new QComboBox(this);
    // Editable, so the other butt can be typed as well as picked; BitBtn3Click passes on the text,
    // not the index.
    ComboBox1->setEditable(true);
    BitBtn3 = new QPushButton(QStringLiteral("Scambia con"), this);
    BitBtn3->setAutoDefault(false);

    auto* grid = new ScoreGrid(m_rules, this);
    RxDBGrid1 = grid;
    const auto number = Qt::AlignRight | Qt::AlignVCenter;
    const auto text = Qt::AlignLeft | Qt::AlignVCenter;
    // The order must match the column numbers of ScoreEntry: FirstEditable, isVisible and
    // lastVisibleColumn all count positions in this list.
    auto* model = new ui::DatasetModel(
        &m_rules.tbPiazzola,
        {{QStringLiteral("Tessera"), QStringLiteral("IS_TESSERA"), {}, number, 70},
         {QStringLiteral("Arciere"), QStringLiteral("ARCIERE"), {}, text, 220},
         {QStringLiteral("Cl.-Cat."), QStringLiteral("CLCAT"), {}, text, 70},
         {QStringLiteral("Punti"), QStringLiteral("IS_PUNTI"), {}, number, 60, true},
         {QStringLiteral("Spot"), QStringLiteral("IS_SPOT"), {}, number, 60, true},
         {QStringLiteral("Super"), QStringLiteral("IS_SUPER"), {}, number, 60, true},
         {QStringLiteral("Frecce"), QStringLiteral("IS_BERSAGLI"), {}, number, 60, true},
         {m_rules.usesSpecial(1) ? m_rules.specialName(1) : QStringLiteral("Spc1"),
          QStringLiteral("IS_SPEC_1"),
          {},
          number,
          80,
          true},
         {m_rules.usesSpecial(2) ? m_rules.specialName(2) : QStringLiteral("Spc2"),
          QStringLiteral("IS_SPEC_2"),
          {},
          number,
          80,
          true}},
        grid);
    model->cellStyle = [](int, int column) {
        ui::CellStyle style;
        if (column < ScoreEntry::FirstEditable) style.background = Colors::ReadOnlyCell;
        return style;
    };
    grid->setModel(model);
    // Unused columns are hidden rather than left out, so the column numbers stay the same in every
    // competition.
    for (int c = 0; c < ScoreEntry::ColumnCount; ++c)
        grid->setColumnHidden(c, !m_rules.isVisible(c));
    grid->horizontalHeader()->setSectionsMovable(false);  // the order is the typing order
    // Ctrl+Del comes from a key event and not from a guarded connection, so the guard is put
    // around the deletion here.
    grid->onDeleteRow = [this] {
        ui::runGuarded([this] {
            deleteRow();
            return true;
        });
    };

    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(lblTitolo);
    titles->addWidget(lblAvviso);
    titles->addWidget(lblTelefono);
    top->addLayout(titles, 1);
    top->addWidget(ComboBox1);
    top->addWidget(BitBtn3);
    top->addSpacing(20);
    top->addWidget(btnConferma, 0, Qt::AlignTop);
    top->addWidget(btnRiapri, 0, Qt::AlignTop);
    top->addWidget(btnOk, 0, Qt::AlignTop);
    top->addWidget(btnAnnulla, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(RxDBGrid1, 1);
    resize(900, 380);

    // Accept and reject both call done, and so does Escape through reject; saving and cancelling
    // are therefore written only there.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    ui::connectGuarded(BitBtn3, &QPushButton::clicked, this, &TPiazzolaForm::BitBtn3Click);
    ui::connectGuarded(btnConferma, &QPushButton::clicked, this,
                       &TPiazzolaForm::btnConfermaClick);
    ui::connectGuarded(btnRiapri, &QPushButton::clicked, this, &TPiazzolaForm::btnRiapriClick);
    ui::connectGuarded(RxDBGrid1, &ui::DatasetGrid::chosen, this,
                       &TPiazzolaForm::RxDBGrid1DblClick);
    ui::addCsvExport(RxDBGrid1, QStringLiteral("Punteggi piazzola %1").arg(butt),
                     data.ProtectedOutputs(), &m_prompter);
    showButt();
}

TPiazzolaForm::~TPiazzolaForm() = default;

void TPiazzolaForm::showPhoneState() {
    const scoring::PhoneState state = m_rules.phoneState();
    // With None the label gets the second text too, but it is hidden just below.
    lblTelefono->setText(state == scoring::PhoneState::ToVerify
                             ? QStringLiteral("☎ Punteggi dal telefono, da verificare sul "
                                              "cartellino")
                             : QStringLiteral("Piazzola confermata: i telefoni non la cambiano"));
    lblTelefono->setVisible(state != scoring::PhoneState::None);
    btnRiapri->setVisible(state == scoring::PhoneState::Confirmed);
}

void TPiazzolaForm::btnConfermaClick() {
    static_cast<ScoreGrid*>(RxDBGrid1)->commitOpenEditor();
    if (!m_rules.ConfirmButt()) {
        // The cursor goes to the first score of the row the rules stopped on, and the window stays
        // open.
        RxDBGrid1->setCurrentIndex(
            RxDBGrid1->model()->index(m_rules.tbPiazzola.recNo(), ScoreEntry::FirstEditable));
        return;
    }
    QDialog::done(QDialog::Accepted);  // saved and confirmed: nothing left to save
}

void TPiazzolaForm::btnRiapriClick() {
    static_cast<ScoreGrid*>(RxDBGrid1)->commitOpenEditor();
    // The label and the button change only if the butt was really reopened.
    if (m_rules.ReopenButt()) showPhoneState();
}

// Fills whatever depends on the butt; it runs at opening and again after a swap, so the list is
// cleared first to avoid double items.
void TPiazzolaForm::showButt() {
    showPhoneState();
    lblTitolo->setText(m_rules.Title());
    ComboBox1->clear();
    ComboBox1->addItems(m_rules.buttItems());
    // Keeps the index within the list: with 5 items an index of 5 becomes 4, and with none it
    // becomes -1, which selects nothing.
    ComboBox1->setCurrentIndex(std::min(m_rules.buttItem(), ComboBox1->count() - 1));
}

void TPiazzolaForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RxDBGrid1->setFocus(Qt::OtherFocusReason);
    // A butt without archers has no cell to stand on.
    if (RxDBGrid1->model()->rowCount() > 0)
        RxDBGrid1->setCurrentIndex(RxDBGrid1->model()->index(0, ScoreEntry::FirstEditable));
}

void TPiazzolaForm::done(int result) {
    if (result == QDialog::Accepted) {
        static_cast<ScoreGrid*>(RxDBGrid1)->commitOpenEditor();
        // A save that returns false or fails leaves the window open, with the cursor on the row
        // where the dataset stands, so nothing typed is lost.
        if (!ui::runGuarded([this] { return m_rules.Save(); })) {
            RxDBGrid1->setCurrentIndex(
                RxDBGrid1->model()->index(m_rules.tbPiazzola.recNo(), ScoreEntry::FirstEditable));
            return;
        }
    } else {
        // The result is not looked at: the window closes even when cancelling fails.
        ui::runGuarded([this] {
            m_rules.Cancel();
            return true;
        });
    }
    QDialog::done(result);
}

void TPiazzolaForm::BitBtn3Click() {
    static_cast<ScoreGrid*>(RxDBGrid1)->commitOpenEditor();
    m_rules.SwapWith(ComboBox1->currentText());
    // The title and the list of butts are read again after the swap.
    showButt();
}

void TPiazzolaForm::RxDBGrid1DblClick() {
    ds::Dataset& rows = m_rules.tbPiazzola;
    if (rows.isEmpty()) return;
    static_cast<ScoreGrid*>(RxDBGrid1)->commitOpenEditor();
    // The row is posted first so that the archer's window, which is given this same transaction,
    // finds the scores just typed.
    if (rows.isEditing()) rows.post();
    // The card is what tells the archer's window whom to open, so an empty dataset has to return
    // before this.
    const qint64 card = rows.field(QStringLiteral("IS_TESSERA")).asInteger();
    TIscrittoForm::execute(m_data, m_random, &trPiazzola, false, card, m_rules.competition(), this);
    // Brings into the grid what the archer's window may have changed.
    rows.refresh();
}

// Acts on the dataset's current row, and any answer other than Ok leaves it alone. An empty butt
// returns before the question, as there is nothing to delete.
void TPiazzolaForm::deleteRow() {
    ds::Dataset& rows = m_rules.tbPiazzola;
    if (rows.isEmpty()) return;
    if (m_prompter.ask(QStringLiteral("Eliminare il record?"), QStringLiteral("Conferma"),
                       ui::Icon::Question, ui::Button::Ok | ui::Button::Cancel,
                       ui::Button::Cancel) != ui::Button::Ok)
        return;
    rows.remove();
}
