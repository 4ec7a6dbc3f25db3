#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "competition/ReservationRules.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Prompter.h"

class TData;

// The reservation window: one company's block of places in one competition. A modal dialog that
// the competition window creates, runs and destroys; it works in the competition window's
// transaction, which "OK" commits (retaining) and "Cancel" leaves untouched. The rules are in
// competition::ReservationRules.
//
//     TPrenotForm form(data, trGara, gara, 0, this);
//     form.exec();
class TPrenotForm : public QDialog {
    Q_OBJECT

  public:
    // reservation 0 or less: a new reservation of the competition. prompter: by default message
    // boxes over this window.
    TPrenotForm(TData& data, db::Transaction& transaction, qint64 gara, qint64 reservation,
                QWidget* parent = nullptr, ui::Prompter* prompter = nullptr);
    ~TPrenotForm() override;

    competition::ReservationRules& rules() { return m_rules; }

    ui::DbEdit* edSigla;
    QPushButton* btnCerca;
    ui::DbEdit* edQta;
    QLabel* lblMax;  // "Qta max Prenotabile"
    ui::DbEdit* edPriorita;
    ui::DbCheckBox* cbAttesa;
    QLineEdit* edNome;
    QPushButton* btnOk;
    QPushButton* btnCancel;

  public slots:
    // OK saves and stays open when the save is refused; any other way out drops what was typed.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showCompany();
    void focusField(const QString& field);
    void btnCercaClick();

    TData& m_data;
    std::unique_ptr<ui::Prompter> m_ownPrompter;
    ui::Prompter& m_prompter;
    competition::ReservationRules m_rules;
    bool m_centred = false;
};
