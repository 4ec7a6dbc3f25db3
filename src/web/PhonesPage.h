#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/Prompter.h"
#include "web/WebService.h"

class TData;

// The page "Telefoni e risultati in rete" of the competition window: the service started and
// stopped on the address the desk chooses, that address and its QR code for the phones to scan,
// the butts' passcodes with their phone state (a new passcode, the desk's confirmation and its
// reopening), the club's choice to take phones' scores directly, and the log of phone writes.
// The service belongs to the window: closing the window stops it.
class PhonesPage : public QWidget {
    Q_OBJECT

  public:
    PhonesPage(TData& data, ui::Prompter& prompter, std::function<qint64()> competition,
               QWidget* parent = nullptr);
    ~PhonesPage() override;

    // Reads the passcodes, the states and the log again (shown, or a phone saved).
    void showPage();
    web::WebService* service() { return m_service.get(); }

    QComboBox* cbIndirizzo;
    QSpinBox* edPorta;
    QPushButton* btnAvvia;  // "Avvia" / "Ferma"
    QLabel* lblIndirizzo;
    QLabel* imgQr;
    QCheckBox* cbDiretti;
    QTableWidget* grPiazzole;
    QPushButton* btnNuovoCodice;
    QPushButton* btnConferma;
    QPushButton* btnRiapri;
    QTableWidget* grRegistro;

  private:
    void btnAvviaClick();
    void cbDirettiClick(bool checked);
    void btnNuovoCodiceClick();
    void changeState(bool confirm);
    qint64 selectedButt() const;
    void showService();

    TData& m_data;
    ui::Prompter& m_prompter;
    std::function<qint64()> m_competition;
    std::unique_ptr<web::WebService> m_service;
    bool m_showQueued = false;  // a send of many butts reads the page again once
};
