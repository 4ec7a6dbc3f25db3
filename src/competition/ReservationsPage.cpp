/*
 * Shows a competition's reservations in a grid beside the count of its places, and lets the user
 * add, edit and delete them. The constructor only prepares statements and controls;
 * OpenReservations must be called to read data, and again when the competition changes, since its
 * id is asked from a callback at the time of reading. Adding and editing go through a modal
 * TPrenotForm, deleting through the grid's own data set, and afterwards the places are counted
 * again from the database. List, window and counts share one transaction, so they see each other's
 * work.
 */
#include "ReservationsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "competition/PrenotForm.h"
#include "core/Data.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/Decorations.h"
#include "platform/ui/ErrorReporting.h"

namespace {

// A figure of the summary: its caption above a read-only number.
QLineEdit* figure(const QString& caption, QWidget* parent, QBoxLayout* row) {
    // The row layout belongs to no widget yet when this runs, so the box gets its parent
    // explicitly.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(box);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(110);
    auto* label = new QLabel(caption, box);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    row->addWidget(box, 0, Qt::AlignBottom);
    return edit;
}

// Aligned to the bottom like the figures, so that the sign stands level with the numbers and not
// with their captions.
void sign(const QString& text, QWidget* parent, QBoxLayout* row) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::largeBold(label->font(), 3));
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 0, Qt::AlignBottom);
}

// A read-only table whose row height follows the font. The waiting table reads that height back to
// work out its own size.
QTableWidget* table(QWidget* parent) {
    auto* t = new QTableWidget(parent);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    // setTextAlignment replaces the whole alignment, so the vertical part has to be added to
    // whichever horizontal one is asked for.
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

}  // namespace

ReservationsPage::ReservationsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                                   std::function<qint64()> competition, QWidget* parent)
    : QWidget(parent),
      tbPrenotazioni(trGara),
      m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_competition(std::move(competition)),
      m_summary(trGara) {
    // Reservations with flag 0 come first, then the waiting ones with flag 1, by priority within
    // each group. For example, flag and priority (1,1), (0,2), (0,1) are listed as (0,1), (0,2),
    // (1,1).
    tbPrenotazioni.setSelectSql(
        QStringList{QStringLiteral("select * from PRENOTAZIONI WHERE PR_GARA=:GA_ID"),
                    QStringLiteral("order by PR_INATTESA,PR_PRIORITA")});
    tbPrenotazioni.setUpdateTable(QStringLiteral("PRENOTAZIONI"), {QStringLiteral("PR_ID")});
    // Deletes by key alone, so a change made to the row's other columns since it was read, such as
    // a renumbered priority, does not stop the deletion.
    tbPrenotazioni.setDeleteSql(
        QStringLiteral("delete from PRENOTAZIONI\nwhere\n  PR_ID = :OLD_PR_ID"));

    grid = new ui::DatasetGrid(this);
    // The waiting flag has no column of its own; it is shown by the row colour that cellStyle
    // gives and the legend explains.
    auto* model =
        new ui::DatasetModel(&tbPrenotazioni,
                             {ui::GridColumn{.title = QStringLiteral("Compagnia"),
                                             .field = QStringLiteral("PR_SIGLA"),
                                             .width = 90},
                              ui::GridColumn{.title = QStringLiteral("Quantità"),
                                             .field = QStringLiteral("PR_QTA"),
                                             .alignment = Qt::AlignRight | Qt::AlignVCenter,
                                             .width = 70},
                              ui::GridColumn{.title = QStringLiteral("Priorità"),
                                             .field = QStringLiteral("PR_PRIORITA"),
                                             .alignment = Qt::AlignRight | Qt::AlignVCenter,
                                             .width = 70}},
                             grid);
    model->cellStyle = [this](int row, int column) { return cellStyle(row, column); };
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    btnAggiungi = new QPushButton(QStringLiteral("Aggiungi Prenotazione"), this);
    btnElimina = new QPushButton(QStringLiteral("Elimina prenotazione"), this);

    auto* left = new QVBoxLayout;
    left->addWidget(ui::colourLegend(Colors::Waiting, QStringLiteral("Lista d'attesa"), this));
    left->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAggiungi);
    buttons->addWidget(btnElimina);
    left->addLayout(buttons);

    // The row reads as the subtraction that PlacesSummary::Refresh makes, in the same order: 100 -
    // 30 - 60 = 10. A change to that formula has to be matched by the signs here.
    auto* summary = new QGroupBox(QStringLiteral("Riepilogo posti"), this);
    auto* sum = new QHBoxLayout;
    edPostiDisponibili = figure(QStringLiteral("Posti disponibili"), summary, sum);
    sign(QStringLiteral("-"), summary, sum);
    edPostiPrenotati = figure(QStringLiteral("Posti prenotati"), summary, sum);
    sign(QStringLiteral("-"), summary, sum);
    edNumIscritti = figure(QStringLiteral("Numero Iscritti"), summary, sum);
    sign(QStringLiteral("="), summary, sum);
    auto* remaining = new QGroupBox(QStringLiteral("Posti Rimanenti"), summary);
    lblRimanenti = new QLabel(remaining);
    lblRimanenti->setFont(ui::largeBold(lblRimanenti->font(), 3));
    lblRimanenti->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblRimanenti->setMinimumWidth(110);
    auto* r = new QVBoxLayout(remaining);
    r->addWidget(lblRimanenti);
    sum->addWidget(remaining);
    sum->addStretch();
    grdInAttesa = table(summary);
    grdInAttesa->horizontalHeader()->hide();
    grdInAttesa->setColumnCount(2);
    grdInAttesa->setColumnWidth(0, 110);
    grdInAttesa->setColumnWidth(1, 60);
    // Exactly three rows high, for the three kinds the summary returns: with a font 16 pixels high
    // a row is 22, so 22 * 3 + 4 = 70. The width is the two columns, 110 + 60, plus 6. The scroll
    // bars are off, so a fourth kind would be out of sight until this height is changed.
    grdInAttesa->setFixedSize(176, grdInAttesa->verticalHeader()->defaultSectionSize() * 3 + 4);
    grdInAttesa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdInAttesa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* s = new QVBoxLayout(summary);
    s->addLayout(sum);
    s->addWidget(new QLabel(QStringLiteral("In Attesa"), summary));
    s->addWidget(grdInAttesa);

    auto* perClass = new QGroupBox(QStringLiteral("Iscritti per classe/categoria"), this);
    cbIncludiAttesa = new QCheckBox(QStringLiteral("Includi arcieri in lista d'attesa"), perClass);
    grdClassiCateg = table(perClass);
    grdClassiCateg->setColumnCount(3);
    grdClassiCateg->setHorizontalHeaderLabels(
        {QStringLiteral("Classe"), QStringLiteral("Categ"), QStringLiteral("N°")});
    grdClassiCateg->setColumnWidth(0, 70);
    grdClassiCateg->setColumnWidth(1, 70);
    grdClassiCateg->horizontalHeader()->setStretchLastSection(true);
    grdClassiCateg->setMaximumWidth(260);
    auto* c = new QVBoxLayout(perClass);
    c->addWidget(cbIncludiAttesa);
    c->addWidget(grdClassiCateg, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(summary);
    right->addWidget(perClass, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);

    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this, &ReservationsPage::add);
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, &ReservationsPage::remove);
    // The grid passes the chosen row, which edit() turns into a reservation's key.
    ui::connectGuarded(grid, &ui::DatasetGrid::chosen, this, &ReservationsPage::edit);
    ui::addCsvExport(grid, QStringLiteral("Prenotazioni"), data.ProtectedOutputs(), &prompter);
    ui::addCsvExport(grdClassiCateg, QStringLiteral("Iscritti per classe e categoria"),
                     data.ProtectedOutputs(), &prompter);
    // "clicked" answers the user, not a setChecked() from code; code that sets the box must
    // refresh the summary itself.
    ui::connectGuarded(cbIncludiAttesa, &QCheckBox::clicked, this,
                       &ReservationsPage::RefreshPlacesSummary);
}

void ReservationsPage::OpenReservations() {
    reopen();
    RefreshPlacesSummary();
}

// Reads the whole list again instead of patching one row, because saving a reservation also
// renumbers the priorities of the others and may reorder them. The row the user was on is not
// restored here; edit() sees to that itself.
void ReservationsPage::reopen() {
    tbPrenotazioni.close();
    tbPrenotazioni.setParam(QStringLiteral("GA_ID"), m_competition());
    tbPrenotazioni.open();
}

// Counts from the database and not from the grid, so it must run after a change has been written.
// It takes the competition's id and the check box as they are at the moment of the call.
void ReservationsPage::RefreshPlacesSummary() {
    m_figures = m_summary.Refresh(m_competition(), cbIncludiAttesa->isChecked());
    edPostiDisponibili->setText(QString::number(m_figures.available));
    edPostiPrenotati->setText(QString::number(m_figures.reserved));
    edNumIscritti->setText(QString::number(m_figures.entrants));
    lblRimanenti->setText(QString::number(m_figures.remaining));

    // Setting the row count drops surplus rows from the last refresh, and setItem deletes the item
    // it replaces, so repeated refreshes leave no old cells behind.
    grdInAttesa->setRowCount(static_cast<int>(m_figures.waiting.size()));
    for (int i = 0; i < m_figures.waiting.size(); ++i) {
        const auto& w = m_figures.waiting[i];
        grdInAttesa->setItem(i, 0, cell(w.type));
        grdInAttesa->setItem(i, 1, cell(QString::number(w.number), Qt::AlignRight));
    }
    grdClassiCateg->setRowCount(static_cast<int>(m_figures.perClass.size()));
    for (int i = 0; i < m_figures.perClass.size(); ++i) {
        const auto& k = m_figures.perClass[i];
        grdClassiCateg->setItem(i, 0, cell(k.classCode));
        grdClassiCateg->setItem(i, 1, cell(k.category));
        grdClassiCateg->setItem(i, 2, cell(QString::number(k.count), Qt::AlignRight));
    }
}

// Works from the row being painted, not the current one: bold marks the current record, which is
// the one remove() would delete, and the background marks a waiting one. A null flag reads as 0
// and stays uncoloured.
ui::CellStyle ReservationsPage::cellStyle(int row, int) const {
    ui::CellStyle style;
    style.bold = row == tbPrenotazioni.recNo();
    if (tbPrenotazioni.valueAt(row, tbPrenotazioni.field(QStringLiteral("PR_INATTESA")))
            .toLongLong() == 1) {
        style.background = Colors::Waiting;
        // Set together with the background, so that the light text of a dark theme is not drawn on
        // this colour.
        style.text = Qt::black;
    }
    return style;
}

void ReservationsPage::add() {
    {
        // Id 0 starts a new reservation. The inner block destroys the window, and with it its
        // record sets on the shared transaction, before the list is read again.
        TPrenotForm form(m_data, m_tr, m_competition(), 0, this, &m_prompter);
        form.exec();
    }
    reopen();
    RefreshPlacesSummary();
}

void ReservationsPage::edit(int row) {
    // The key is taken before the window opens, since reopening the list may put another
    // reservation on this row.
    const qint64 id =
        tbPrenotazioni.valueAt(row, tbPrenotazioni.field(QStringLiteral("PR_ID"))).toLongLong();
    {
        TPrenotForm form(m_data, m_tr, m_competition(), id, this, &m_prompter);
        form.exec();
    }
    reopen();
    RefreshPlacesSummary();
    // Goes back to the same row number, not to the same reservation: one moved from priority 1 to
    // 3 leaves its old row to another. If the list has shrunk, say row 4 with 4 records left, the
    // position is left as reopening set it.
    if (row < tbPrenotazioni.recordCount()) tbPrenotazioni.moveTo(row);
}

// Deletes the current record, the one shown in bold, after asking. Without an open list or a
// record there is nothing to name in the question, so it returns at once.
void ReservationsPage::remove() {
    if (!tbPrenotazioni.isActive() || tbPrenotazioni.isEmpty()) return;
    const QString company = tbPrenotazioni.field(QStringLiteral("PR_SIGLA")).asString();
    // "No" is the default button, so pressing Enter by habit deletes nothing.
    if (m_prompter.ask(QStringLiteral("Eliminare la prenotazione della compagnia ") + company +
                           QStringLiteral("?"),
                       QStringLiteral("Eliminazione prenotazione"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) == ui::Button::Yes) {
        tbPrenotazioni.remove();
        // Not reached if the deletion throws. It commits whatever else is pending on the shared
        // transaction too, and retains it so that the open record sets stay open.
        m_tr.commitRetaining();
    }
    RefreshPlacesSummary();
}
