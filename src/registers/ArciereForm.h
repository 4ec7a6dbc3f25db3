#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <functional>
#include <memory>

#include "core/ButtonFrame.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Prompter.h"
#include "registers/ArcherRules.h"

class TData;

// The archer window: one archer of the register, edited through the edit frame.
//
// As a child window of the main window (it closes itself when done; the sub-window deletes it):
//     main.addChild(new TArciereForm(data, card, /*isNew=*/false));
// Modally, owned by the caller (result Accepted after "OK"; a deletion ends it with Rejected):
//     TArciereForm form(data, card, /*isNew=*/true, parent);
//     if (form.exec() == QDialog::Accepted) ...
//
// card: the archer to show, or for a new archer the card number to give him (0: none yet).
// ShownCard() is the archer's card as saved (0 for a new archer not saved yet): the main window
// looks for it before opening a second window on the same archer, and a card changed and saved
// here is followed.
//
// The window works on its own transaction, trArciere: "Salva modifiche" and "OK" commit it
// (retaining), "Annulla Modifiche" and "Annulla" roll it back, and what is still pending when the
// window is destroyed (a deletion) is committed then.
class TArciereForm : public QDialog {
    Q_OBJECT

  public:
    TArciereForm(TData& data, qint64 card, bool isNew, QWidget* parent = nullptr,
                 ui::Prompter* prompter = nullptr);

    qint64 ShownCard() const;
    // The company list, shown modally: the code chosen, or empty. The register's company list
    // unless a caller gives another; an empty function disables the search button.
    void setCompanySearch(std::function<QString()> chooseCompany);
    registers::ArcherRules& rules() { return *m_rules; }

    ui::DbEdit* edTessera;
    ui::DbEdit* edTipoTessera;
    QPushButton* BitBtn1;  // "Assegna numero provvisorio"
    ui::DbCheckBox* cbInserito;
    ui::DbCheckBox* cbModificato;
    QPushButton* BitBtn3;  // "Elimina arciere"
    ui::DbEdit* edCognome;
    ui::DbEdit* edNome;
    ui::DbEdit* edCompagnia;
    QPushButton* BitBtn2;    // company search, "Cerca..."
    QGroupBox* gbCompagnia;  // "Dati compagnia"
    ui::DbEdit* edDenominazione;
    ui::DbEdit* edTelefono;
    ui::DbEdit* edEmail;
    ui::DbCheckBox* cbCapocaccia;
    ui::DbEdit* edNumCapocaccia;
    ui::DbDateEdit* deDataCapocaccia;
    ui::DbCheckBox* cbCaposquadra;
    ui::DbEdit* edNumCaposquadra;
    ui::DbDateEdit* deDataCaposquadra;
    ui::DbCheckBox* cbIstruttore;
    ui::DbEdit* edNumIstruttore;
    ui::DbDateEdit* deDataIstruttore;
    ui::DbEdit* edClasse;
    TButtonFrame* ButtonFrame1;

  public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void ButtonFrame1BitBtn1Click();
    void ButtonFrame1BitBtn2Click();

  protected:
    // FormCloseQuery: the close question when changes are pending.
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildWindow();
    // Leaves the window: a modal one ends with the result, a child window closes its sub-window.
    void finish(bool accepted);

    db::Transaction trArciere;
    std::unique_ptr<ui::Prompter> m_ownPrompter;
    std::unique_ptr<registers::ArcherRules> m_rules;
    std::function<QString()> m_chooseCompany;
    qint64 m_shownCard = 0;
};
