/*
 * Edits the competition types directly in the data module's dataset, through a grid and two edits
 * that ReferenceTableLayout binds to it. The buttons change the dataset and move the focus;
 * nothing is saved until the window closes. OK, Annulla, Escape and the title bar all arrive at
 * done(), which ends the edit through FormCloseQuery before it lets the dialog close.
 */
#include "TipiGaraForm.h"

#include <QHeaderView>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"
#include "registers/ReferenceTableLayout.h"

TTipiGaraForm::TTipiGaraForm(TData& data, QWidget* parent) : QDialog(parent), m_data(data) {
    setWindowTitle(QStringLiteral("Tipi di gara"));
    ds::Dataset* types = &data.tbTipiGara;

    // A local is enough: the widgets are children of this window, and the pointers are copied out
    // below.
    registers::ReferenceTableLayout look(
        *this, *types,
        {ui::GridColumn{QStringLiteral("Tipo Gara"), QStringLiteral("TG_TIPO")},
         ui::GridColumn{QStringLiteral("Num. Piazzole"),
                        QStringLiteral("TG_NUMPIAZZ"),
                        {},
                        Qt::AlignRight | Qt::AlignVCenter}},
        {QStringLiteral("Tipo"), QStringLiteral("TG_TIPO")},
        {QString::fromUtf8("N° Piazzole"), QStringLiteral("TG_NUMPIAZZ")});
    DBGrid1 = look.grid;
    edTipo = look.first;
    edNumPiazzole = look.second;
    btnAggiungi = look.add;
    btnElimina = look.remove;
    btnOk = look.ok;
    btnAnnulla = look.cancel;
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui::addCsvExport(DBGrid1, QStringLiteral("Tipi di gara"), data.ProtectedOutputs());
    edNumPiazzole->setMaximumWidth(80);
    edNumPiazzole->setAlignment(Qt::AlignRight);

    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this, &TTipiGaraForm::btnAggiungiClick);
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, &TTipiGaraForm::btnEliminaClick);
    ui::connectGuarded(DBGrid1, &QAbstractItemView::clicked, this,
                       &TTipiGaraForm::DBGrid1CellClick);

    look.placeCentred(440, 420);
}

// The focus follows the append so that typing goes into the new row.
void TTipiGaraForm::btnAggiungiClick() {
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
        m_data.EndReferenceEdit(m_data.tbTipiGara, ok);
        return true;
    });
    // A failed save on OK gives false || false and the window stays; a failure on Annulla gives
    // false || true and it closes.
    return ended || !ok;
}

// Skipping QDialog::done leaves the window visible and exec() still running, with the user's edits
// on screen.
void TTipiGaraForm::done(int result) {
    if (FormCloseQuery(result)) QDialog::done(result);
}
