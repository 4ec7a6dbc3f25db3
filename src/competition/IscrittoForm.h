#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "competition/EntryRules.h"
#include "core/ButtonFrame.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Prompter.h"

class TData;

// The entry window: one archer's entry in one competition, edited through the edit frame. A
// modal dialog that its caller creates, runs and destroys; it works in the caller's transaction
// when one is given, else in its own. The rules live in competition::EntryRules.
//
//     if (TIscrittoForm::execute(data, random, nullptr, true, 0, gara, this)) reopenLists();
class TIscrittoForm : public QDialog {
    Q_OBJECT

  public:
    // waiting: the IS_INATTESA a new entry starts with (see EntryRules::CheckPlacesForNewEntry).
    TIscrittoForm(TData& data, competition::RandomSource& random, db::Transaction* transaction,
                  bool isNew, qint64 card, qint64 gara, int waiting = 0, QWidget* parent = nullptr,
                  ui::Prompter* prompter = nullptr);
    ~TIscrittoForm() override;

    // Opens the window modally, after the question about the waiting list for a new entry (no
    // window when the user declines). True when the window closed with OK.
    static bool execute(TData& data, competition::RandomSource& random,
                        db::Transaction* transaction, bool isNew, qint64 card, qint64 gara,
                        QWidget* parent = nullptr);

    competition::EntryRules& rules() { return *m_rules; }

    ui::DbEdit* edTessera;
    QPushButton* btnCercaTessera;
    QPushButton* btnMostraArciere;
    QPushButton* btnProvvisorio;
    ui::DbEdit* edAggregato;
    QPushButton* btnCercaAggregato;
    QWidget* pnlAccoppiati;
    QLabel* lblAccoppiati;
    QPushButton* btnMostraAccoppiati;
    QLabel* lblArciere;
    QLabel* lblCompagnia;
    ui::DbCheckBox* cbCaposquadra;
    ui::DbCheckBox* cbIstruttore;
    QLabel* lblTipoTessera;
    ui::DbEdit* edClasse;
    ui::DbComboBox* cbClasse;
    ui::DbEdit* edCategoria;
    ui::DbComboBox* cbCategoria;
    ui::DbCheckBox* cbPagato;
    ui::DbMemo* mmNote;
    ui::DbComboBox* cbPiazzola;
    ui::DbEdit* edPunti;
    ui::DbEdit* edSuper;
    ui::DbEdit* edSpot;
    QLabel* lblFrecce;
    ui::DbEdit* edFrecce;
    ui::DbEdit* edPosizione;
    ui::DbCheckBox* cbConfermato;
    ui::DbCheckBox* cbAttesa;
    ui::DbCheckBox* cbAssente;
    QLabel* lblPriorita;
    ui::DbEdit* edPriorita;
    QPushButton* btnSalvaNuovo;
    TButtonFrame* ButtonFrame1;

  public slots:
    void done(int result) override;

  private:
    void buildWindow(TData& data);
    void showArcher();
    void showPriority();
    void focusField(const QString& field);
    void btnCercaTesseraClick();
    void btnCercaAggregatoClick();
    void btnMostraArciereClick();
    void btnProvvisorioClick();
    void btnMostraAccoppiatiClick();
    void SaveAndNewExecute();

    TData& m_data;
    std::unique_ptr<ui::Prompter> m_ownPrompter;
    ui::Prompter& m_prompter;
    std::unique_ptr<db::Transaction> trIscritti;
    std::unique_ptr<competition::EntryRules> m_rules;
};
