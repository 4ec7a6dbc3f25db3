#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "platform/report/DesignerWindow.h"
#include "platform/ui/DataControls.h"

class TData;

// The settings of the organising company, edited in the data module's tbImpostazioni: code and
// name, the default fewest and most archers per butt, the logo. Every change is posted into the
// dataset; the main window commits trTrivolaMain after OK and rolls it back after anything else
// (runSettings). Shown modally: exec() answers Accepted for OK. The message boxes are the data
// module's prompter.
class TImpostazioniForm : public QDialog {
    Q_OBJECT

  public:
    TImpostazioniForm(TData& data, QWidget* parent = nullptr);

    // OK first writes what is still typed in a control: a refused value keeps the window open.
    void done(int result) override;

    // Where the templates are (by default the program's folder).
    void setProgramDir(const QString& dir) { m_programDir = dir; }
    // What shows the designer: by default modally.
    std::function<void(report::DesignerWindow&)> runDesigner = [](report::DesignerWindow& d) {
        d.exec();
    };

    ui::DbEdit* edCodComp;
    ui::DbEdit* edCompagnia;
    ui::DbEdit* edMinimo;
    ui::DbEdit* edMassimo;
    QLabel* imgLogo;
    QPushButton* BitBtn1;  // "Carica"
    QPushButton* BitBtn2;  // "Elimina"
    QPushButton* BitBtn6;  // "Modifica stampa buste per Score"
    QPushButton* BitBtn7;  // "Modifica stampa etichette per Score"
    // The designer on the desk's sheets: acceptance, receipt, takings.
    QPushButton* btnAccettazione;  // "Modifica foglio di accettazione"
    QPushButton* btnRicevuta;      // "Modifica ricevuta"
    QPushButton* btnIncassi;       // "Modifica riepilogo incassi"
    // The designer on the podium's printouts.
    QPushButton* btnCompagnie;  // "Modifica classifica per compagnie"
    QPushButton* btnAttestati;  // "Modifica attestati"
    QPushButton* btnOk;
    QPushButton* btnAnnulla;

  public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    // The designer on the envelopes' and on the labels' template beside the program.
    void BitBtn6Click();
    void BitBtn7Click();


  private:
    void designDesk(const QString& templateName);
    void designPodium(const QString& templateName);
    void showLogo();
    // Bits per pixel of the screen the window is on.
    int screenDepth() const;

    TData& m_data;
    QString m_programDir;
};
