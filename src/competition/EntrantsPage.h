#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "competition/EntrantsList.h"
#include "competition/RandomSource.h"
#include "platform/ui/DatasetGrid.h"

class TData;

// The page "Iscritti" of the competition window: the entrants with their filter, the search by
// card, presence and payment row after row, adding, editing, deleting and sending entrants to
// another competition. The rules are in competition::EntrantsList.
class EntrantsPage : public QWidget {
    Q_OBJECT

  public:
    // competition: tells the page which competition it lists (the window's record).
    EntrantsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                 competition::RandomSource& random, std::function<qint64()> competition,
                 QWidget* parent = nullptr);

    competition::EntrantsList& list() { return m_list; }
    // ApplyEntrantsFilter with what the filter group holds now.
    void ApplyEntrantsFilter();
    void UpdateEntrantButtons();
    // "Importa arcieri": the federation's sign-up sheet into a competition with no entrants, by
    // importEntrants (the import lies above this page: the competition window connects it). The
    // list is read again when it answers true.
    void BitBtn23Click();
    std::function<bool(EntrantsPage& page)> importEntrants;
    // Where the import's options are kept (by default WinSetup/ImportForm.ini beside the program).
    void setImportIni(const QString& file) { m_importIni = file; }
    const QString& importIni() const { return m_importIni; }
    qint64 competition() const { return m_competition(); }

    QLineEdit* edCerca;
    QPushButton* btnInvia;
    QCheckBox* CBNonPag;
    QCheckBox* CBLista;
    QCheckBox* CBCapoS;
    QCheckBox* CBNonConf;
    QCheckBox* CBAssenti;
    QCheckBox* CBTessera;
    QCheckBox* CBPiazzola;
    QLineEdit* EdtCompagnia;
    QPushButton* btnRimuovi;
    QPushButton* btnConta;
    ui::DatasetGrid* grid;
    QPushButton* btnAggiungi;
    QPushButton* btnElimina;
    QPushButton* btnImporta;  // the entrant import fills it
    QCheckBox* cbAvanza;
    QPushButton* btnPresenza;
    QPushButton* btnPagato;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    competition::EntrantFilter filter() const;
    ui::CellStyle cellStyle(int row, int column) const;
    void edit(int row);
    void add();
    void sendToOther();

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    competition::RandomSource& m_random;
    std::function<qint64()> m_competition;
    competition::EntrantsList m_list;
    QString m_importIni;
};
