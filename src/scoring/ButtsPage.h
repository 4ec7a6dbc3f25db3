#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>

#include "competition/RandomSource.h"
#include "platform/dataset/Dataset.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Prompter.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ButtList.h"
#include "scoring/ButtPhones.h"
#include "scoring/ButtRoles.h"
#include "scoring/Ranking.h"
#include "scoring/RisultatiForm.h"

class TData;

// The page "Piazzole/Classifica" of the competition window: the automatic butt assignment, the
// butts and the entrants of the selected butt with their colours, the roles set by hand, the
// pairing check, the score window of a butt, the ranking. The rules are in the scoring classes.
class ButtsPage : public QWidget {
    Q_OBJECT

  public:
    // tbGara: the competition record (id and limits per butt); entrants: the entrants list as
    // the page "Iscritti" filters it, whose shuffle keys the assignment draws again.
    ButtsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
              competition::RandomSource& random, ds::Dataset& tbGara, ds::Dataset& entrants,
              QWidget* parent = nullptr);

    // TabSheet3Show / TabSheet3Hide
    void TabSheet3Show();
    void TabSheet3Hide();

    scoring::ButtList& list() { return m_list; }
    scoring::ButtRoles& roles() { return m_roles; }

    QSpinBox* UpDown1;          // the average per butt
    QSpinBox* UpDown2;          // the company maximum per butt
    QPushButton* BitBtn5;       // "Prepara piazzole"
    QPushButton* BitBtn20;      // "Rimuovi piazzole"
    QPushButton* BitBtn9;       // "Prepara classifica"
    QPushButton* BitBtn25;      // the special rankings: created hidden, nothing shows it
    QPushButton* btnEsporta;    // "Esporta classifica": the ranking export fills it
    QPushButton* btnRisultati;  // "Schermo risultati"
    QLabel* lblClassifica;      // shown while the ranking is stale
    ui::DatasetGrid* RxDBGrid2;
    ui::DatasetGrid* RxDBGrid3;
    QPushButton* BitBtn24;  // "Verifica accoppiamenti"
    QPushButton* BitBtn14;  // "Imposta/togli caposquadra"
    QPushButton* BitBtn16;  // "Imposta/Togli marcatore"

    void BitBtn5Click();
    void BitBtn20Click();
    void BitBtn9Click();
    void BitBtn25Click();
    void BitBtn14Click();
    void BitBtn16Click();
    void BitBtn24Click();
    // "Esporta classifica": the ranking into a copy of the federation's workbook, by
    // exportRanking (the export lies above this page: the competition window connects it).
    void BitBtn18Click();
    // "Schermo risultati": the results screen of the competition, on the second monitor when
    // there is one; while it is open the button reads "Chiudi schermo risultati" and closes it.
    void btnRisultatiClick();
    TRisultatiForm* resultsScreen() const { return m_results; }
    std::function<void(ButtsPage& page)> exportRanking;
    // The workbook copied (by default ClassificaFiarc.xls beside the program).
    void setTemplateFile(const QString& file) { m_templateFile = file; }
    QString templateFile() const;
    qint64 shownCompetition() const { return competition(); }
    void RxDBGrid2DblClick();
    void RxDBGrid3DblClick();

  private:
    qint64 competition() const;
    void openList();
    void reopen();
    void showRankingState();
    ui::CellStyle buttStyle(int row, int column) const;
    ui::CellStyle entrantStyle(int row, int column) const;

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    competition::RandomSource& m_random;
    ds::Dataset& m_gara;
    ds::Dataset& m_entrants;
    scoring::ButtList m_list;
    scoring::ButtRoles m_roles;
    scoring::Ranking m_ranking;
    QHash<qint64, scoring::PhoneState> m_phoneStates;  // butts with phones' scores
    QString m_templateFile;
    QPointer<TRisultatiForm> m_results;
};
