#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "competition/PlacesSummary.h"
#include "platform/dataset/Dataset.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Prompter.h"

class TData;

// The page "Prenotazioni/Riepiloghi posti" of the competition window: the companies' place
// reservations, with adding, editing and deleting, and the summary of the places that are left
// (available - reserved - entrants), what waits, and the entrants per class and category. It
// reads and writes in the competition window's transaction.
class ReservationsPage : public QWidget {
    Q_OBJECT

  public:
    // competition: tells the page which competition it shows (the window's record).
    ReservationsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                     std::function<qint64()> competition, QWidget* parent = nullptr);

    // Reopens the reservations and the summary: when the page is shown.
    void OpenReservations();
    void RefreshPlacesSummary();
    const competition::PlacesFigures& figures() const { return m_figures; }

    ds::Dataset tbPrenotazioni;

    ui::DatasetGrid* grid;
    QPushButton* btnAggiungi;
    QPushButton* btnElimina;
    QLineEdit* edPostiDisponibili;
    QLineEdit* edPostiPrenotati;
    QLineEdit* edNumIscritti;
    QLabel* lblRimanenti;
    QTableWidget* grdInAttesa;
    QCheckBox* cbIncludiAttesa;
    QTableWidget* grdClassiCateg;

  private:
    ui::CellStyle cellStyle(int row, int column) const;
    void reopen();
    void add();
    void edit(int row);
    void remove();

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    std::function<qint64()> m_competition;
    competition::PlacesSummary m_summary;
    competition::PlacesFigures m_figures;
};
