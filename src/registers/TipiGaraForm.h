#pragma once

#include <QDialog>
#include <QPushButton>

#include "platform/ui/DataControls.h"
#include "platform/ui/DatasetGrid.h"

class TData;

// The competition types, edited in the data module's tbTipiGara. The rules that protect the
// delivered types live in the data module; this window only lists, adds and deletes. OK commits
// everything pending on trTrivolaMain, any other close rolls it back; either way the list is read
// again. Shown modally: exec() answers Accepted for OK.
class TTipiGaraForm : public QDialog {
    Q_OBJECT

  public:
    TTipiGaraForm(TData& data, QWidget* parent = nullptr);

    // Closes only when FormCloseQuery lets it.
    void done(int result) override;

    ui::DatasetGrid* DBGrid1;
    ui::DbEdit* edTipo;
    ui::DbEdit* edNumPiazzole;
    QPushButton* btnAggiungi;
    QPushButton* btnElimina;
    QPushButton* btnOk;
    QPushButton* btnAnnulla;

  public slots:
    void btnAggiungiClick();
    void btnEliminaClick();
    void DBGrid1CellClick();

  private:
    // False (with the refusal shown) keeps the window open: only a save refused on OK does.
    bool FormCloseQuery(int result);

    TData& m_data;
};
