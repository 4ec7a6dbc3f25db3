/*
 * Lets the user edit one reservation: the controls are bound straight to the record inside the
 * rules object, which does the checking and writing. The constructor builds the controls, connects
 * the callbacks and only then opens the reservation. From there the rules call back to move the
 * focus, and changes of the company record refresh the name shown. OK, Cancel and the close box
 * all end in done(), which saves or discards before the dialog may close.
 */
#include "PrenotForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/ErrorReporting.h"
#include "platform/ui/QtPrompter.h"
#include "registers/ArcherUpperCase.h"
#include "registers/ZCompagnieForm.h"

namespace {

// Takes the parent from the buddy, so the control must have been created with its parent before
// its caption.
QLabel* caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Members are initialised in the order the class declares them: the own prompter must exist before
// the reference is bound to it, and the reference before the rules receive it.
TPrenotForm::TPrenotForm(TData& data, db::Transaction& transaction, qint64 gara, qint64 reservation,
                         QWidget* parent, ui::Prompter* prompter)
    : QDialog(parent),
      m_data(data),
      m_ownPrompter(prompter ? nullptr : std::make_unique<ui::QtPrompter>(this)),
      m_prompter(prompter ? *prompter : *m_ownPrompter),
      m_rules(data, transaction, m_prompter) {
    setModal(true);
    setWindowTitle(QStringLiteral("Prenotazione posti"));
    ds::Dataset* record = &m_rules.tbPrenot;

    edSigla = new ui::DbEdit(this);
    edSigla->bind(record, QStringLiteral("PR_SIGLA"));
    edSigla->setValidator(new registers::UpperCaseValidator(edSigla));
    // The same six characters as kCodeWidth, the longest code the rules will look up.
    edSigla->setMaxLength(6);
    edSigla->setMaximumWidth(90);
    btnCerca = new QPushButton(QStringLiteral("Cerca..."), this);
    edQta = new ui::DbEdit(this);
    edQta->bind(record, QStringLiteral("PR_QTA"));
    edQta->setMaximumWidth(90);
    edPriorita = new ui::DbEdit(this);
    edPriorita->bind(record, QStringLiteral("PR_PRIORITA"));
    edPriorita->setMaximumWidth(90);
    cbAttesa = new ui::DbCheckBox(QStringLiteral("In Attesa"), this);
    cbAttesa->bind(record, QStringLiteral("PR_INATTESA"));
    edNome = new QLineEdit(this);
    edNome->setReadOnly(true);
    edNome->setFocusPolicy(Qt::NoFocus);  // shown, never typed
    edNome->setMinimumWidth(260);

    auto* maxBox = new QGroupBox(QStringLiteral("Qta max Prenotabile"), this);
    lblMax = new QLabel(maxBox);
    QFont big = lblMax->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblMax->setFont(big);
    lblMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* maxLayout = new QVBoxLayout(maxBox);
    maxLayout->addWidget(lblMax);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Compagnia"), edSigla), 0, 0);
    grid->addWidget(edSigla, 0, 1);
    grid->addWidget(btnCerca, 0, 2);
    grid->addWidget(maxBox, 0, 3, 3, 1);
    grid->addWidget(caption(QStringLiteral("Quantità prenotata"), edQta), 1, 0);
    grid->addWidget(edQta, 1, 1);
    grid->addWidget(caption(QStringLiteral("Priorità"), edPriorita), 2, 0);
    grid->addWidget(edPriorita, 2, 1);
    grid->addWidget(cbAttesa, 2, 2);
    grid->addWidget(caption(QStringLiteral("Nome compagnia"), edNome), 3, 0);
    grid->addWidget(edNome, 3, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // Connected before open(), so that nothing the rules signal while opening is lost.
    m_rules.focusField = [this](const QString& field) { focusField(field); };
    ui::connectGuarded(btnCerca, &QPushButton::clicked, this, &TPrenotForm::btnCercaClick);
    ui::connectGuarded(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    ui::connectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ui::connectGuarded(&m_rules.qCompagnia, &ds::Dataset::rowsChanged, this,
                       &TPrenotForm::showCompany);

    // Throws when the reservation is gone; the exception then leaves the constructor and no window
    // appears.
    m_rules.open(gara, reservation);
    // worked out once: the window does not follow what other windows reserve meanwhile
    lblMax->setText(QString::number(m_rules.MaxReservable()));
    showCompany();
    edSigla->setFocus();
}

TPrenotForm::~TPrenotForm() = default;

// Centres the window the first time it is shown; later show events leave it where the user moved
// it. The frame is measured here because its borders are not known before showing.
void TPrenotForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_centred) return;
    m_centred = true;
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

// An empty code, or one that names no company, leaves the set without rows; the name is then
// cleared rather than left at the previous company's.
void TPrenotForm::showCompany() {
    const ds::Dataset& company = m_rules.qCompagnia;
    const bool found = company.isActive() && !company.isEmpty();
    edNome->setText(found ? company.field(QStringLiteral("CO_DESCRI")).asString() : QString());
}

// Any other field name, PR_SIGLA included, leads to the company code.
void TPrenotForm::focusField(const QString& field) {
    if (field == QLatin1String("PR_QTA"))
        edQta->setFocus(Qt::OtherFocusReason);
    else if (field == QLatin1String("PR_PRIORITA"))
        edPriorita->setFocus(Qt::OtherFocusReason);
    else
        edSigla->setFocus(Qt::OtherFocusReason);
}

// The chooser is passed as a function: the rules run it and, if it returns an empty code, leave
// the record untouched.
void TPrenotForm::btnCercaClick() {
    m_rules.SearchCompany([this] { return TZCompagnieForm::choose(m_data, this); });
}

void TPrenotForm::done(int result) {
    // The rules report their own refusals; anything else they let out is reported here, and the
    // window stays open with what was typed.
    const bool close = ui::runGuarded([this, result] {
        // False here means the save was refused or failed and the user has been told, with the
        // record still in editing.
        if (result == QDialog::Accepted) return m_rules.SaveAndClose();
        m_rules.Discard();
        return true;
    });
    // Only an attempted OK can keep the window open. For any other result the dialog closes even
    // if Discard() failed, so the user is not trapped in it.
    if (close || result != QDialog::Accepted) QDialog::done(result);
}
