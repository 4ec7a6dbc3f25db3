/*
 * Builds the modal editor of competition types over the data module's shared tbTipiGara: the grid
 * and both edits are bound to the same dataset, so the edits work on the grid's current row.
 * Changes stay pending while the window is open. Each way of closing passes through done(), which
 * asks FormCloseQuery to end the edit before the dialog may go.
 */
#include "TipiGaraForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"

TTipiGaraForm::TTipiGaraForm(TData& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setWindowTitle(QStringLiteral("Tipi di gara"));
    ds::Dataset* types = &data.tbTipiGara;

    DBGrid1 = new ui::DatasetGrid(this);
    DBGrid1->setModel(new ui::DatasetModel(
        types,
        {ui::GridColumn{QStringLiteral("Tipo Gara"), QStringLiteral("TG_TIPO")},
         ui::GridColumn{QStringLiteral("Num. Piazzole"),
                        QStringLiteral("TG_NUMPIAZZ"),
                        {},
                        Qt::AlignRight | Qt::AlignVCenter}},
        DBGrid1));
    // The type column takes the width the other column leaves.
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui::addCsvExport(DBGrid1, QStringLiteral("Tipi di gara"), data.ProtectedOutputs());

    edTipo = new ui::DbEdit(this);
    edTipo->bind(types, QStringLiteral("TG_TIPO"));
    edNumPiazzole = new ui::DbEdit(this);
    edNumPiazzole->bind(types, QStringLiteral("TG_NUMPIAZZ"));
    edNumPiazzole->setMaximumWidth(80);
    edNumPiazzole->setAlignment(Qt::AlignRight);

    btnAggiungi = new QPushButton(QStringLiteral("Aggiungi"), this);
    btnElimina = new QPushButton(QStringLiteral("Elimina"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    // Enter in an edit means OK, as in every dialog of the program
    btnAggiungi->setAutoDefault(false);
    btnElimina->setAutoDefault(false);
    btnAnnulla->setAutoDefault(false);
    btnOk->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Tipo"), edTipo);
    fields->addRow(QString::fromUtf8("N° Piazzole"), edNumPiazzole);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAggiungi);
    buttons->addWidget(btnElimina);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // These slots touch the dataset or the focus and are connected through the guarded helper; OK
    // and Annulla need only the plain connection, since done() guards the work they start.
    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this, &TTipiGaraForm::btnAggiungiClick);
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, &TTipiGaraForm::btnEliminaClick);
    ui::connectGuarded(DBGrid1, &QAbstractItemView::clicked, this,
                       &TTipiGaraForm::DBGrid1CellClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    resize(440, 420);
    // Done after resize(), because the centred rectangle is computed from size().
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));
}

void TTipiGaraForm::btnAggiungiClick() {
    // The new row must be current before the focus moves, so that what is typed in edTipo goes
    // into it.
    m_data.tbTipiGara.append();
    edTipo->setFocus(Qt::OtherFocusReason);
}

void TTipiGaraForm::btnEliminaClick() {
    m_data.tbTipiGara.remove();
}

void TTipiGaraForm::DBGrid1CellClick() {
    edTipo->setFocus(Qt::MouseFocusReason);
}

bool TTipiGaraForm::FormCloseQuery(int result) {
    const bool ok = result == QDialog::Accepted;
    // A refused save on OK keeps the window, so that the user can put it right or give up; giving
    // up always closes, and whatever fails on the way is only reported.
    const bool ended = ui::runGuarded([&] {
        // The flag tells the data module whether to keep the pending changes (true) or drop them
        // (false).
        m_data.EndReferenceEdit(m_data.tbTipiGara, ok);
        return true;
    });
    // If ending the edit fails, OK gives false || false and the window stays; Annulla gives false
    // || true and it closes.
    return ended || !ok;
}

// Overridden here because accept(), reject(), Esc and the title bar's close button all arrive at
// done(); skipping the base call leaves the dialog open.
void TTipiGaraForm::done(int result) {
    if (FormCloseQuery(result)) QDialog::done(result);
}
