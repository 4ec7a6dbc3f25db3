/*
 * Builds the dialog with the entrant import's options, fills it from an ini file and writes the
 * choices back when it closes. The constructor and done() share the file, group and key names, so
 * these must change together; options() turns the state of the controls into the structure the
 * import takes.
 */
#include "ImportForm.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "platform/ui/Placement.h"

TImportForm::TImportForm(QWidget* parent, const QString& iniFile)
    : QDialog(parent),
      m_ini(iniFile.isEmpty() ? ui::Placement::fileFor(QCoreApplication::applicationDirPath(),
                                                       QStringLiteral("ImportForm"))
                              : iniFile) {
    setWindowTitle(QStringLiteral("Importazione Iscritti"));
    cbConfirmed = new QCheckBox(
        QStringLiteral("Imposta automaticamente gli arcieri CONFERMATI come PAGATI"), this);
    auto* rgPrenot = new QGroupBox(QStringLiteral("Tratta gli arcieri PRENOTATI come"), this);
    // Both buttons have the group box as parent, which makes Qt treat them as mutually exclusive.
    rbPrenotNonPagati = new QRadioButton(QStringLiteral("Prenotati non pagati"), rgPrenot);
    rbPrenotAttesa = new QRadioButton(QStringLiteral("In lista d'attesa"), rgPrenot);
    auto* group = new QVBoxLayout(rgPrenot);
    group->addWidget(rbPrenotNonPagati);
    group->addWidget(rbPrenotAttesa);
    cbAttesa = new QCheckBox(
        QStringLiteral("Importa gli altri arcieri mettendoli in lista d'attesa"), this);
    auto* buttons = new QDialogButtonBox(this);
    // The buttons carry their own texts, so the roles are what lead to the accepted and rejected
    // signals connected below.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbConfirmed);
    layout->addWidget(rgPrenot);
    layout->addWidget(cbAttesa);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border

    QSettings kept(m_ini, QSettings::IniFormat);
    kept.beginGroup(QStringLiteral("TImportForm"));
    // The defaults used when a key is absent match those of ImportOptions: true, 0 and false. For
    // rgPrenot.ItemIndex only 1 selects the waiting list; another number, or text that toInt turns
    // into 0, selects the unpaid choice.
    cbConfirmed->setChecked(kept.value(QStringLiteral("cbConfirmed.Checked"), true).toBool());
    (kept.value(QStringLiteral("rgPrenot.ItemIndex"), 0).toInt() == 1 ? rbPrenotAttesa
                                                                      : rbPrenotNonPagati)
        ->setChecked(true);
    cbAttesa->setChecked(kept.value(QStringLiteral("cbAttesa.Checked"), false).toBool());
}

// The values are matched by position, so their order must follow the fields of ImportOptions.
federation::ImportOptions TImportForm::options() const {
    return {cbConfirmed->isChecked(), rbPrenotAttesa->isChecked() ? 1 : 0, cbAttesa->isChecked()};
}

// QDialog sends accept, reject and closing the window through done(), so the choices are kept even
// after "Annulla".
void TImportForm::done(int result) {
    QSettings kept(m_ini, QSettings::IniFormat);
    kept.beginGroup(QStringLiteral("TImportForm"));
    kept.setValue(QStringLiteral("cbConfirmed.Checked"), cbConfirmed->isChecked());
    kept.setValue(QStringLiteral("rgPrenot.ItemIndex"), rbPrenotAttesa->isChecked() ? 1 : 0);
    kept.setValue(QStringLiteral("cbAttesa.Checked"), cbAttesa->isChecked());
    // The base call hides the dialog and ends exec() with this result; without it the window would
    // stay open.
    QDialog::done(result);
}
