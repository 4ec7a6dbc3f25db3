#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "competition/CompetitionRules.h"
#include "competition/EntrantsPage.h"
#include "competition/FeesPage.h"
#include "competition/RandomSource.h"
#include "competition/ReservationsPage.h"
#include "core/ButtonFrame.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Prompter.h"
#include "reports/PrintsPage.h"
#include "scoring/ButtBoardPage.h"
#include "scoring/ButtsPage.h"
#include "web/PhonesPage.h"

class TData;

// The competition window: one competition and everything that hangs from it, on pages. It lives
// as a child window of the main window and is destroyed when it closes; its own transaction
// trGara goes with it. "Dati gara" holds the competition record and the edit frame; no other
// page can be reached until the competition has places. The other pages are the places where
// the reservations, the entrants, the butts and rankings and the print buttons go.
//
// While it is open, the window reports every error nothing else handled, as "Si è verificato un
// errore:" and the error's text.
class TGaraForm : public QWidget {
    Q_OBJECT

  public:
    // id 0 or less: a new competition. prompter: by default message boxes over this window;
    // random: where the entries' shuffle keys come from, by default the system's generator.
    // iniFile: where the entrants grid keeps its columns; by default beside the program.
    TGaraForm(TData& data, qint64 id, QWidget* parent = nullptr, ui::Prompter* prompter = nullptr,
              competition::RandomSource* random = nullptr, const QString& iniFile = {});
    ~TGaraForm() override;

    qint64 ShownGara() const { return m_rules.ShownGara(); }
    competition::CompetitionRules& rules() { return m_rules; }
    db::Transaction& transaction() { return trGara; }

    enum Page { DatiGara, Prenotazioni, Iscritti, Piazzole, Tabellone, Quote, Stampe, Telefoni };

    QTabWidget* PageControl1;
    ui::DbEdit* edDescri;
    ui::DbDateEdit* edData;
    ui::DbCheckBox* cbTerminata;
    ui::DbEdit* edLuogo;
    ui::DbComboBox* cbTipo;
    ui::DbEdit* edPiazzole;
    ui::DbEdit* edPosti;
    ui::DbEdit* edMax;
    ui::DbEdit* edMin;
    ui::DbMemo* mmNote;
    ui::DbMemo* mmCapicaccia;
    ui::DbCheckBox* cbFrecce;
    ui::DbCheckBox* cbSpeciale1;  // kept but hidden, as are the two below
    ui::DbEdit* edSpeciale1;
    ui::DbCheckBox* cbSpeciale2;
    ui::DbEdit* edSpeciale2;
    ui::DbEdit* edMiglioriComp;  // how many scores of a company its ranking sums
    TButtonFrame* btnGara;
    ReservationsPage* reservations;
    EntrantsPage* entrants;
    ButtsPage* butts;
    ButtBoardPage* board;          // "Tabellone piazzole"
    FeesPage* fees;                // "Quote"
    PrintsPage* printing;          // the page "Stampe"
    PhonesPage* phones;            // "Telefoni e risultati in rete"
    QPushButton* btnEliminaTutti;  // on the page "Stampe"

  protected:
    // FormCloseQuery
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildDataPage(TData& data);
    void PageControl1Changing(int index);
    void showPage(int index);
    void focusField(const QString& field);
    void btnGaraBitBtn1Click();
    void btnGaraBitBtn2Click();

    std::unique_ptr<ui::Prompter> m_ownPrompter;
    ui::Prompter& m_prompter;
    competition::SystemRandom m_systemRandom;
    competition::RandomSource& m_random;
    db::Transaction trGara;
    competition::CompetitionRules m_rules;
    ui::Placement m_placement;
    ui::BoxReporter m_reporter;
    ui::ScopedReporter m_reporterInstalled;
    int m_page = DatiGara;
    bool m_turningBack = false;
};
