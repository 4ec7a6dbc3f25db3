/*
 * Builds the entrants page and ties its controls to the EntrantsList it owns, which holds the
 * rules and the dataset the grid shows. A change of filter collects the controls into an
 * EntrantFilter, has the list read again and then renews the button captions. The windows for
 * adding and editing are followed by the same rebuild and a return to the entry by its id, while a
 * move to another competition leaves the reading to the list itself. The competition is obtained
 * from a callback at each use, so the page keeps no copy of it.
 */
#include "EntrantsPage.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "competition/IscrittoForm.h"
#include "competition/ZGareForm.h"
#include "core/Data.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/Decorations.h"
#include "platform/ui/ErrorReporting.h"

namespace {

// These values are the grid's column numbers and have to follow the order of the GridColumn list
// in the constructor. cellStyle compares against them: Tessera is 3 and Pagato is 9, so a column
// inserted in only one of the two places would shift the colours to the wrong cells.
enum Column { Ist, Agg, Note, Tessera, Arciere, Cl, Cat, Compagnia, Piazz, Pagato, Quota, Ruolo };

}  // namespace

EntrantsPage::EntrantsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                           competition::RandomSource& random, std::function<qint64()> competition,
                           QWidget* parent)
    : QWidget(parent),
      m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_random(random),
      m_competition(std::move(competition)),
      m_list(data, trGara, prompter) {
    edCerca = new QLineEdit(this);
    edCerca->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edCerca));
    edCerca->installEventFilter(this);  // anything but a digit is swallowed with a beep
    QPalette yellow = edCerca->palette();
    yellow.setColor(QPalette::Base, Colors::Search);
    edCerca->setPalette(yellow);
    btnInvia = new QPushButton(QStringLiteral("Invia ad altra gara"), this);

    auto* filterBox = new QGroupBox(QStringLiteral("Filtro"), this);
    auto box = [filterBox](const QString& text) {
        auto* b = new QCheckBox(text, filterBox);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // the whole caption shows
        return b;
    };
    CBNonPag = box(QStringLiteral("Mostra solo non pagati"));
    CBLista = box(QStringLiteral("Mostra solo lista d'attesa"));
    CBCapoS = box(QStringLiteral("Mostra solo Caposquadra"));
    CBNonConf = box(QStringLiteral("Mostra non confermati"));
    CBAssenti = box(QStringLiteral("Mostra assenti"));
    CBTessera = box(QStringLiteral("Ordina per tessera"));
    CBPiazzola = box(QStringLiteral("Ordina per piazzola"));
    EdtCompagnia = new QLineEdit(filterBox);
    // Six is also the longest code that EntrantsList::ApplyEntrantsFilter puts into its query as
    // typed.
    EdtCompagnia->setMaxLength(6);
    EdtCompagnia->setMaximumWidth(90);
    // up to six characters, the first two letters or digits, letters in upper case
    EdtCompagnia->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,2}|[A-Za-z0-9]{2}[A-Za-z0-9 ]{0,4}")),
        EdtCompagnia));
    btnRimuovi = new QPushButton(QStringLiteral("Rimuovi filtri"), filterBox);
    btnConta = new QPushButton(QStringLiteral("Conta visibili"), filterBox);
    auto* f = new QGridLayout(filterBox);
    f->setSizeConstraint(QLayout::SetMinimumSize);  // the filter is never cut short
    f->addWidget(CBNonPag, 0, 0);
    f->addWidget(CBLista, 1, 0);
    f->addWidget(CBCapoS, 2, 0);
    f->addWidget(CBNonConf, 0, 1);
    f->addWidget(CBAssenti, 1, 1);
    f->addWidget(CBTessera, 0, 2);
    f->addWidget(CBPiazzola, 1, 2);
    f->addWidget(new QLabel(QStringLiteral("Mostra solo la compagnia"), filterBox), 2, 1);
    f->addWidget(EdtCompagnia, 2, 2);
    f->addWidget(btnRimuovi, 0, 3);
    f->addWidget(btnConta, 1, 3);

    auto* legendBox = new QWidget(this);
    auto* l = new QVBoxLayout(legendBox);
    l->addWidget(ui::colourLegend(Colors::Unconfirmed, QStringLiteral("Iscrizione non Confermata"),
                                  legendBox));
    l->addWidget(
        ui::colourLegend(Colors::Confirmed, QStringLiteral("Iscrizione Confermata"), legendBox));
    l->addWidget(ui::colourLegend(Colors::Waiting, QStringLiteral("Lista d'attesa"), legendBox));
    l->addWidget(ui::colourLegend(Colors::Absent, QStringLiteral("Assente"), legendBox));

    grid = new ui::DatasetGrid(this);
    // Adapts the one-argument text functions of EntrantsList to the grid's callback, which also
    // passes an int that they have no use for.
    auto text = [](QString (*f)(const QVariant&)) {
        return [f](const QVariant& v, int) { return f(v); };
    };
    // The model points at the dataset inside m_list and does not own it. In each column the
    // designated initializers have to keep the order in which GridColumn declares its members, as
    // C++ requires.
    auto* model = new ui::DatasetModel(
        &m_list.tbIscritti,
        {ui::GridColumn{.title = QStringLiteral("Ist"),
                        .field = QStringLiteral("AR_IS"),
                        .text = text(&competition::EntrantsList::InstructorText),
                        .width = 30},
         ui::GridColumn{.title = QStringLiteral("Agg"),
                        .field = QStringLiteral("C_AGGREGAZIONE"),
                        .width = 50},
         ui::GridColumn{.title = QStringLiteral("Note"),
                        .field = QStringLiteral("C_HANOTE"),
                        .alignment = Qt::AlignCenter,
                        .width = 40},
         ui::GridColumn{.title = QStringLiteral("Tessera"),
                        .field = QStringLiteral("IS_TESSERA"),
                        .width = 70},
         ui::GridColumn{
             .title = QStringLiteral("Arciere"), .field = QStringLiteral("ARCIERE"), .width = 220},
         ui::GridColumn{
             .title = QStringLiteral("Cl."), .field = QStringLiteral("IS_CLASSE"), .width = 40},
         ui::GridColumn{
             .title = QStringLiteral("Cat."), .field = QStringLiteral("IS_CATEG"), .width = 40},
         ui::GridColumn{.title = QStringLiteral("Compagnia"),
                        .field = QStringLiteral("AR_COMPAGNIA"),
                        .width = 80},
         ui::GridColumn{.title = QStringLiteral("Piazz."),
                        .field = QStringLiteral("IS_PIAZZOLA"),
                        .text = text(&competition::EntrantsList::ButtText),
                        .width = 50},
         ui::GridColumn{.title = QStringLiteral("Pagato"),
                        .field = QStringLiteral("IS_PAGATO"),
                        .text = text(&competition::EntrantsList::PaidText),
                        .width = 55},
         ui::GridColumn{.title = QStringLiteral("Quota"),
                        .field = QStringLiteral("C_QUOTA"),
                        .text = text(&competition::EntrantsList::MoneyText),
                        .alignment = Qt::AlignRight | Qt::AlignVCenter,
                        .width = 60},
         ui::GridColumn{.title = QStringLiteral("Ruolo"),
                        .field = QStringLiteral("IS_CAPOSQ"),
                        .text = text(&competition::EntrantsList::RoleText),
                        .width = 45}},
        grid);
    // The style is worked out by the page because it depends on the dataset's current row as well
    // as on the cell's own value.
    model->cellStyle = [this](int row, int column) { return cellStyle(row, column); };
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);

    btnAggiungi = new QPushButton(QStringLiteral("Aggiungi Iscritti"), this);
    btnElimina = new QPushButton(QStringLiteral("Elimina Iscritto"), this);
    btnImporta = new QPushButton(QStringLiteral("Importa arcieri"), this);
    btnImporta->setToolTip(QStringLiteral("Importa i dati degli arcieri dal file excel FIARC"));
    cbAvanza = new QCheckBox(QStringLiteral("Avanz. automatico"), this);
    btnPresenza = new QPushButton(QStringLiteral("Conferma presenza"), this);
    // This caption only stands until UpdateEntrantButtons first runs and sets it from the current
    // row.
    btnPagato = new QPushButton(QStringLiteral("Segna non pagato"), this);

    auto* search = new QVBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Cerca iscritto per tessera"), this));
    search->addWidget(edCerca);
    search->addWidget(btnInvia);
    search->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(search);
    top->addWidget(filterBox, 1);
    top->addWidget(legendBox);
    auto* bottom = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(btnAggiungi), static_cast<QWidget*>(btnElimina),
                       static_cast<QWidget*>(btnImporta)})
        bottom->addWidget(w);
    bottom->addStretch();
    // The casts give the braced list a single element type; a QCheckBox pointer beside QPushButton
    // pointers would leave it without one and the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(cbAvanza), static_cast<QWidget*>(btnPresenza),
                       static_cast<QWidget*>(btnPagato)})
        bottom->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);

    // Uses clicked, which Qt emits for the user's action and not for setChecked(). The boxes that
    // the handlers below untick from code therefore do not each read the list again.
    for (QCheckBox* b : {CBNonPag, CBLista, CBCapoS, CBNonConf, CBAssenti})
        ui::connectGuarded(b, &QCheckBox::clicked, this, &EntrantsPage::ApplyEntrantsFilter);
    // the two orders exclude each other
    ui::connectGuarded(CBTessera, &QCheckBox::clicked, this, [this] {
        // The other box is unticked before the filter is collected, so the list is read once and
        // with a single order.
        if (CBTessera->isChecked()) CBPiazzola->setChecked(false);
        ApplyEntrantsFilter();
    });
    ui::connectGuarded(CBPiazzola, &QCheckBox::clicked, this, [this] {
        if (CBPiazzola->isChecked()) CBTessera->setChecked(false);
        ApplyEntrantsFilter();
    });
    // textEdited is not emitted by setText(), so putting the text in upper case does not call this
    // handler again. The list is read again after each edit.
    ui::connectGuarded(EdtCompagnia, &QLineEdit::textEdited, this, [this] {
        EdtCompagnia->setText(EdtCompagnia->text().toUpper());
        ApplyEntrantsFilter();
    });
    // Neither setChecked() nor clear() emits the signals connected above, so the list is read
    // once, by the explicit call at the end.
    ui::connectGuarded(btnRimuovi, &QPushButton::clicked, this, [this] {
        CBNonPag->setChecked(false);
        CBLista->setChecked(false);
        EdtCompagnia->clear();
        ApplyEntrantsFilter();
    });
    ui::connectGuarded(btnConta, &QPushButton::clicked, this, [this] { m_list.CountVisible(); });
    // Runs at each keystroke with the whole text. The result is ignored on purpose: while the
    // digits do not yet match a listed card, the current row simply stays.
    ui::connectGuarded(edCerca, &QLineEdit::textEdited, this,
                       [this](const QString& text) { m_list.FindCard(text); });
    // The captions are renewed after the action because the flag of the current row has changed,
    // or, with automatic advance, another row has become current. If the action throws, this line
    // is not reached.
    ui::connectGuarded(btnPresenza, &QPushButton::clicked, this, [this] {
        m_list.ConfirmPresence(cbAvanza->isChecked());
        UpdateEntrantButtons();
    });
    ui::connectGuarded(btnPagato, &QPushButton::clicked, this, [this] {
        m_list.MarkPayment(cbAvanza->isChecked());
        UpdateEntrantButtons();
    });
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, [this] { m_list.DeleteCurrent(); });
    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this, &EntrantsPage::add);
    ui::connectGuarded(btnImporta, &QPushButton::clicked, this, &EntrantsPage::BitBtn23Click);
    ui::connectGuarded(btnInvia, &QPushButton::clicked, this, &EntrantsPage::sendToOther);
    ui::connectGuarded(grid, &ui::DatasetGrid::chosen, this, &EntrantsPage::edit);
    ui::addCsvExport(grid, QStringLiteral("Iscritti"), data.ProtectedOutputs(), &prompter);
    // Keeps the captions in step when the user moves through the grid, since they describe the
    // current row.
    ui::connectGuarded(&m_list.tbIscritti, &ds::Dataset::currentChanged, this,
                       &EntrantsPage::UpdateEntrantButtons);
}

// Looks only at key presses in the search box. A letter is printable and not a digit, so it beeps
// and returning true keeps it from the box; "7" goes through. Arrows give an empty text, and
// Backspace or Enter a character that is not printable, so they pass as well. The empty test also
// has to come before at(0), which needs a character to read. Pasted text does not come this way as
// characters and is left to the validator.
bool EntrantsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCerca && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit()) {
            QApplication::beep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the state of the controls at the moment of the call. The company text goes over as typed,
// since the list trims it itself.
competition::EntrantFilter EntrantsPage::filter() const {
    competition::EntrantFilter f;
    f.notPaid = CBNonPag->isChecked();
    f.waiting = CBLista->isChecked();
    f.captains = CBCapoS->isChecked();
    f.unconfirmed = CBNonConf->isChecked();
    f.absent = CBAssenti->isChecked();
    f.byCard = CBTessera->isChecked();
    f.byButt = CBPiazzola->isChecked();
    f.company = EdtCompagnia->text();
    return f;
}

// The captions come second, because reading the list again may have changed which row is current.
void EntrantsPage::ApplyEntrantsFilter() {
    m_list.ApplyEntrantsFilter(m_competition(), filter());
    UpdateEntrantButtons();
}

void EntrantsPage::UpdateEntrantButtons() {
    btnPresenza->setText(m_list.PresenceCaption());
    btnPagato->setText(m_list.PaymentCaption());
}

// Pagato and Tessera are coloured by their own value, with black text on the Yes colour and white
// on the other. The remaining columns share the colour of the entry's state, so a row reads as one
// band. The current row is bold in every column, but its text is set to black only in the state
// cells, which leaves the contrast of the other two alone.
ui::CellStyle EntrantsPage::cellStyle(int row, int column) const {
    const ds::Dataset& rows = m_list.tbIscritti;
    ui::CellStyle style;
    const bool current = row == rows.recNo();
    style.bold = current;
    if (column == Pagato) {
        const QVariant paid = rows.valueAt(row, rows.field(QStringLiteral("IS_PAGATO")));
        style.background = competition::EntrantsList::PaidColour(paid);
        style.text = paid.toLongLong() == 1 ? Qt::black : Qt::white;
    } else if (column == Tessera) {
        style.background = competition::EntrantsList::CardColour(
            rows.valueAt(row, rows.field(QStringLiteral("AR_TIPOTESS"))));
        style.text = style.background == Colors::Yes ? Qt::black : Qt::white;
    } else {
        style.background = competition::EntrantsList::StateColour(rows, row);
        if (current) style.text = Qt::black;
    }
    return style;
}

void EntrantsPage::BitBtn23Click() {
    // The callback is tested before the call, since calling an empty std::function throws. The
    // list is read again only when it returns true.
    if (importEntrants && importEntrants(*this)) ApplyEntrantsFilter();
}

// The entry window may have stored entries whatever way it closed ("Salva e Nuovo", a save
// before "Annulla"): the list is read again every time, and stays on the entry it was on.
void EntrantsPage::add() {
    // Taken before the window opens, because ApplyEntrantsFilter closes and reopens the dataset
    // and the current row is lost with it.
    const QVariant current = m_list.CurrentEntry();
    TIscrittoForm::execute(m_data, m_random, nullptr, true, 0, m_competition(), this);
    ApplyEntrantsFilter();
    (void)m_list.GoToEntry(current);  // an entry gone meanwhile leaves the list on its first row
}

// Back to the same entry, not the same row number: the edit may have moved it (marked absent,
// put on the waiting list), and the highlighted row is what the next button acts on.
void EntrantsPage::edit(int row) {
    // Card and id are read from the row that was chosen, and copied before the window opens: after
    // the list is read again the same index may belong to another entry. The card tells the window
    // which entry to open, the id finds the row afterwards.
    const ds::Dataset& rows = m_list.tbIscritti;
    const qint64 card = rows.valueAt(row, rows.field(QStringLiteral("IS_TESSERA"))).toLongLong();
    const QVariant entry = rows.valueAt(row, rows.field(QStringLiteral("IS_ID")));
    TIscrittoForm::execute(m_data, m_random, nullptr, false, card, m_competition(), this);
    ApplyEntrantsFilter();
    (void)m_list.GoToEntry(entry);  // filtered out or deleted: the list stays on its first row
    // ApplyEntrantsFilter set the captions before GoToEntry moved the current row, so they are set
    // once more for the row that is current now.
    UpdateEntrantButtons();
}

// Closing the selection without accepting changes nothing. The chosen id needs no check here, as
// SendTo turns down 0 and the competition the entrant is already in. SendTo also reopens the list
// with its present filter and restores the position, so only the captions are left to renew.
void EntrantsPage::sendToOther() {
    TZGareForm list(m_data, m_prompter, this);
    if (list.exec() != QDialog::Accepted) return;
    m_list.SendTo(m_competition(), list.SelectedGara());
    UpdateEntrantButtons();
}
