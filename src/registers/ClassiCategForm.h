#pragma once

#include <QDialog>
#include <QPushButton>

#include "platform/ui/DataControls.h"
#include "platform/ui/DatasetGrid.h"

class TData;
namespace ds {
class Dataset;
}

// One window for the classes or for the categories, edited in the data module's tbClassi or
// tbCateg: code and name only (a category's sort key is neither shown nor written). OK commits
// everything pending on trTrivolaMain, any other close rolls it back; either way the list is read
// again. Shown modally: exec() answers Accepted for OK.
class TClassiCategForm : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { Classi, Categorie };

    TClassiCategForm(TData& data, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // Closes only when FormCloseQuery lets it.
    void done(int result) override;

    ui::DatasetGrid* DBGrid1;
    ui::DbEdit* edCodice;
    ui::DbEdit* edNome;
    QPushButton* btnAggiungi;
    QPushButton* btnElimina;
    QPushButton* btnOk;
    QPushButton* btnAnnulla;

  public slots:
    void btnAggiungiClick();
    void btnEliminaClick();

  private:
    // False (with the refusal shown) keeps the window open: only a save refused on OK does.
    bool FormCloseQuery(int result);

    TData& m_data;
    Kind m_kind;
    ds::Dataset& EditedSource;
};
