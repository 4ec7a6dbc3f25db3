#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/report/Prepared.h"
#include "platform/ui/Prompter.h"
#include "reports/Reports.h"

class TData;
namespace scoring {
class ButtRoles;
}

// The print buttons of the competition window's page "Stampe". Each prints for the competition
// of the window's record; the four butt printouts first check the butts' roles. The printout
// opens in the preview window.
class PrintsPage : public QWidget {
    Q_OBJECT

  public:
    // tbGara: the competition record; includeWaiting: whether the class summary counts the
    // waiting list (the check box of the places page).
    PrintsPage(TData& data, ui::Prompter& prompter, scoring::ButtRoles& roles, ds::Dataset& tbGara,
               std::function<bool()> includeWaiting, QWidget* parent = nullptr);

    // Where the templates are read from (by default beside the program).
    void setTemplateDir(const QString& dir) { m_reports.setTemplateDir(dir); }
    // Where phones reach the service while it runs ("http://ADDRESS:PORT/"), empty while it does
    // not: the envelopes' and labels' QR codes then link to the butt's entry page.
    std::function<QString()> serviceUrl;
    // What shows a prepared printout: by default the modal preview window.
    std::function<void(report::PreparedReport&&)> onPreview;

    // Whenever the page is shown: the special-ranking buttons follow the competition's flags.
    void ShowSpecialButtons();

    QPushButton* BitBtn8;   // "Buste per score"
    QPushButton* BitBtn21;  // "Etichette per score"
    QPushButton* BitBtn15;  // "Elenco iscritti per compagnia"
    QPushButton* BitBtn7;   // "Elenco iscritti con piazzole"
    QPushButton* BitBtn6;   // "Elenco piazzole"
    QPushButton* BitBtn19;  // "Riepilogo iscritti per classe/categoria"
    QPushButton* BitBtn10;  // "Classifica Completa"
    QPushButton* BitBtn28;  // "Classifica premiazioni"
    QPushButton* BitBtn26;  // special ranking 1
    QPushButton* BitBtn27;  // special ranking 2
    QSpinBox* UpDown3;      // "Stampa fino alla posizione"
    QPushButton* btnCompagnie;  // "Classifica per compagnie"
    QPushButton* btnAttestati;  // "Attestati"

    // The desk's sheets: acceptance, new receipts (for every company or the one chosen), a
    // receipt printed again by its number, the takings.
    QPushButton* btnAccettazione;  // "Foglio di accettazione"
    QPushButton* btnRicevute;      // "Stampa ricevute"
    QComboBox* cbRicevute;         // whose receipts: "Tutte le compagnie" or one
    QPushButton* btnRistampa;      // "Ristampa ricevuta n."
    QSpinBox* spRistampa;          // its number
    QPushButton* btnIncassi;       // "Riepilogo incassi"

    void BitBtn8Click();
    void BitBtn21Click();
    void BitBtn15Click();
    void BitBtn7Click();
    void BitBtn6Click();
    void BitBtn19Click();
    void BitBtn10Click();
    void BitBtn28Click();
    void BitBtn26Click();
    void BitBtn27Click();
    void btnCompagnieClick();
    void btnAttestatiClick();

    void btnAccettazioneClick();
    void btnRicevuteClick();
    void btnRistampaClick();
    void btnIncassiClick();

  private:
    // The companies the receipts may be chosen for, read again whenever the page is shown.
    void fillReceiptCompanies();
    bool rankingWanted();
    qint64 competition() const;
    void buttReport(int kind);
    void print(const std::function<report::PreparedReport()>& make);

    TData& m_data;
    ui::Prompter& m_prompter;
    scoring::ButtRoles& m_roles;
    ds::Dataset& m_tbGara;
    std::function<bool()> m_includeWaiting;
    reports::Reports m_reports;
};
