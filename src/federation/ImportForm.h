#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>

#include "federation/EntrantImport.h"

// The options of the entrant import ("Importazione Iscritti"), kept in WinSetup/ImportForm.ini
// from one use to the next.
class TImportForm : public QDialog {
    Q_OBJECT

  public:
    // iniFile: where the options are kept; by default WinSetup/ImportForm.ini beside the program.
    explicit TImportForm(QWidget* parent = nullptr, const QString& iniFile = {});

    federation::ImportOptions options() const;

    QCheckBox* cbConfirmed;
    QRadioButton* rbPrenotNonPagati;
    QRadioButton* rbPrenotAttesa;
    QCheckBox* cbAttesa;

  public slots:
    void done(int result) override;

  private:
    QString m_ini;
};
