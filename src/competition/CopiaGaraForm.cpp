/*
 * Builds the dialog in code and turns its four inputs into the options that copyCompetition takes.
 * The static ask is the whole round: it builds the form, runs it modally and reads the inputs only
 * after an accepted close. Nothing is written to the database here.
 */
#include "competition/CopiaGaraForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCopiaGaraForm::TCopiaGaraForm(const QString& description, const QDate& date, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Copia gara"));
    setModal(true);
    edDescrizione = new QLineEdit(description, this);
    // The same limit copyCompetition enforces; a longer description passed in is cut to it.
    edDescrizione->setMaxLength(100);
    edDescrizione->setMinimumWidth(360);
    // A 29 February becomes 28 February of the next year. An invalid date has no year to add to,
    // so today is offered.
    edData = new QDateEdit(date.isValid() ? date.addYears(1) : QDate::currentDate(), this);
    edData->setCalendarPopup(true);
    edData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cbPrenotazioni = new QCheckBox(QStringLiteral("Copia anche le prenotazioni"), this);
    cbIscritti = new QCheckBox(
        QStringLiteral("Copia anche gli iscritti (da confermare, non pagati, senza piazzola né "
                       "punteggi)"),
        this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Descrizione della nuova gara"), edDescrizione);
    form->addRow(QStringLiteral("Data"), edData);
    auto* note = new QLabel(
        QString::fromUtf8("La nuova gara riprende tipo, luogo, piazzole, posti, limiti per "
                          "piazzola, note, capicaccia, frecce, classifiche speciali e quote."),
        this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the captions change: the buttons keep their roles, on which the accepted and rejected
    // signals below depend.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Copia"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(cbPrenotazioni);
    layout->addWidget(cbIscritti);
    layout->addWidget(buttons);
    // Accepting checks nothing, so a blank description closes the dialog too and is refused later
    // by copyCompetition.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

competition::CompetitionCopyOptions TCopiaGaraForm::options() const {
    // The values fill the struct in its declared order; swapping the two flags would still
    // compile.
    return {edDescrizione->text(), edData->date(), cbPrenotazioni->isChecked(),
            cbIscritti->isChecked()};
}

std::optional<competition::CompetitionCopyOptions> TCopiaGaraForm::ask(const QString& description,
                                                                       const QDate& date,
                                                                       QWidget* parent) {
    TCopiaGaraForm form(description, date, parent);
    // Esc and the window's close button also end as rejected, so they give nothing, like
    // "Annulla".
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.options();
}
