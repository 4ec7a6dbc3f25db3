#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "competition/RandomSource.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Prompter.h"
#include "scoring/ScoreEntry.h"

class TData;

// The score window ("Inserimento punteggi"): the confirmed entrants of one butt with the score
// columns the competition uses, typed with the keyboard only (Enter moves on like Tab, the last
// cell goes nowhere), saved together on OK when nothing is missing. It works in its own
// transaction; "Annulla" drops what was typed. The caller runs it modally and destroys it.
class TPiazzolaForm : public QDialog {
    Q_OBJECT

  public:
    TPiazzolaForm(TData& data, competition::RandomSource& random, qint64 competition, qint64 butt,
                  QWidget* parent = nullptr, ui::Prompter* prompter = nullptr);
    ~TPiazzolaForm() override;

    scoring::ScoreEntry& rules() { return m_rules; }

    QLabel* lblTitolo;
    QLabel* lblAvviso;  // the spots note, shown when the arrows count is used
    QLabel* lblTelefono;  // "dal telefono, da verificare" while a phone's scores wait
    QPushButton* btnConferma;  // "Conferma piazzola (F8)"
    QPushButton* btnRiapri;    // "Riapri ai telefoni", on a confirmed butt
    QPushButton* btnOk;
    QPushButton* btnAnnulla;
    QComboBox* ComboBox1;
    QPushButton* BitBtn3;  // "Scambia con"
    ui::DatasetGrid* RxDBGrid1;

  public slots:
    // FormCloseQuery: OK only with every score in; anything else drops what was typed.
    void done(int result) override;

  protected:
    // FormActivate
    void showEvent(QShowEvent* event) override;

  private:
    void showButt();
    void showPhoneState();
    void btnConfermaClick();
    void btnRiapriClick();
    void BitBtn3Click();
    void RxDBGrid1DblClick();
    void deleteRow();

    TData& m_data;
    competition::RandomSource& m_random;
    std::unique_ptr<ui::Prompter> m_ownPrompter;
    ui::Prompter& m_prompter;
    db::Transaction trPiazzola;
    scoring::ScoreEntry m_rules;
};
