/*
 * Shows one archer's record for editing, either as a modal dialog or as a child window. The window
 * owns the transaction, and its ArcherRules works on it with the two datasets the widgets are
 * bound to: the archer and the company. The constructor needs a fixed order: rules, widgets, then
 * the record. Buttons pass their work to the rules or to ButtonFrame1, and finish ends the window
 * in the way its modality asks for. Closing the window with changes pending asks first whether to
 * save them.
 */
#include "ArciereForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/ChildWindows.h"
#include "core/Data.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/QtPrompter.h"
#include "registers/ArcherUpperCase.h"
#include "registers/ZCompagnieForm.h"

TArciereForm::TArciereForm(TData& data, qint64 card, bool isNew, QWidget* parent,
                           ui::Prompter* prompter)
    : QDialog(parent), trArciere(data.dbTrivola, db::TxMode::Default) {
    // The rules keep a reference to the prompter, not a copy: the one made here is held by the
    // window, while one passed in stays the caller's and has to outlive the rules.
    if (!prompter) {
        m_ownPrompter = std::make_unique<ui::QtPrompter>(this);
        prompter = m_ownPrompter.get();
    }
    // Made before buildWindow, which binds the widgets to the datasets inside the rules.
    m_rules = std::make_unique<registers::ArcherRules>(data, trArciere, *prompter);
    // the markers are the program's own business: shown, never typed
    m_rules->tbArciere.field(QStringLiteral("AR_INSERT")).readOnly = true;
    m_rules->tbArciere.field(QStringLiteral("AR_MODIF")).readOnly = true;
    buildWindow();
    // the company list of the register; a caller may put another chooser in its place
    setCompanySearch([this, &data] { return TZCompagnieForm::choose(data, this); });

    // A new archer leaves m_shownCard untouched, as nothing is in the register under that card
    // yet.
    if (isNew) {
        m_rules->OpenNew(card);
    } else {
        m_rules->OpenExisting(card);
        // Kept for ShownCard, which falls back on it when the record itself gives no card, for
        // instance when the card asked for is not in the register.
        m_shownCard = card;
    }
    // Taken once, at the opening: a name edited afterwards does not change the title.
    setWindowTitle(m_rules->Caption());
    // FormCreate
    ButtonFrame1->SetButtons();
    // MayDelete reads AR_INSERT from the record, so it is asked after the opening: 1 shows the
    // button, 0 or null hides it.
    BitBtn3->setVisible(m_rules->MayDelete());
}

// Tells which archer this window stands for. It asks for the card's old value, so a number typed
// but not yet saved does not count: with card 1200 being changed to 1300, the answer is still
// 1200.
qint64 TArciereForm::ShownCard() const {
    const ds::Dataset& record = m_rules->tbArciere;
    // A record being inserted has no old card to give, and a closed or empty dataset has no row to
    // read.
    if (record.isActive() && record.recNo() >= 0 && record.state() != ds::State::Insert)
        return record.field(QStringLiteral("AR_TESSERA")).oldValue().toLongLong();
    return m_shownCard;
}

// Creates and binds the widgets first, then arranges them, and connects the buttons last. It runs
// once, before the record is open, so nothing here may read field values.
void TArciereForm::buildWindow() {
    ds::Dataset* archer = &m_rules->tbArciere;
    // A width of 0 leaves the size to the layout.
    auto edit = [&](const char* field, int width = 0) {
        auto* e = new ui::DbEdit(this);
        e->bind(archer, QString::fromLatin1(field));
        if (width > 0) e->setFixedWidth(width);
        return e;
    };
    // The edit is the validator's parent and deletes it; setValidator alone would not take
    // ownership.
    auto upper = [](ui::DbEdit* e) {
        e->setValidator(new registers::UpperCaseValidator(e));
        return e;
    };
    auto check = [&](const QString& text, const char* field) {
        auto* c = new ui::DbCheckBox(text, this);
        c->bind(archer, QString::fromLatin1(field));
        return c;
    };
    auto date = [&](const char* field) {
        auto* d = new ui::DbDateEdit(this);
        d->bind(archer, QString::fromLatin1(field));
        return d;
    };
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    edTessera = edit("AR_TESSERA", 100);
    edTipoTessera = edit("AR_TIPOTESS", 160);
    BitBtn1 = new QPushButton(QStringLiteral("Assegna numero provvisorio"), this);
    cbInserito = check(QStringLiteral("Inserito manualmente"), "AR_INSERT");
    cbModificato = check(QStringLiteral("Modificato manualmente"), "AR_MODIF");
    BitBtn3 = new QPushButton(QStringLiteral("Elimina arciere"), this);
    edCognome = upper(edit("AR_COGNOME"));
    edNome = upper(edit("AR_NOME"));
    edCompagnia = upper(edit("AR_COMPAGNIA", 80));
    BitBtn2 = new QPushButton(QStringLiteral("..."), this);
    BitBtn2->setToolTip(QStringLiteral("Cerca..."));
    BitBtn2->setFixedWidth(32);

    gbCompagnia = new QGroupBox(QStringLiteral("Dati compagnia"), this);
    // These edits show the row of qCompagnia, which follows the archer's AR_COMPAGNIA as its
    // master. They are disabled because the company's data is not edited here.
    auto company = [&](const char* field) {
        auto* e = new ui::DbEdit(gbCompagnia);
        e->bind(&m_rules->qCompagnia, QString::fromLatin1(field));
        e->setEnabled(false);
        return e;
    };
    edDenominazione = company("CO_DESCRI");
    edTelefono = company("CO_TEL");
    edEmail = company("CO_EMAIL");
    auto* companyGrid = new QGridLayout(gbCompagnia);
    // The label is created on the window; adding it to this grid moves it into the group box that
    // owns the grid.
    companyGrid->addWidget(label(QStringLiteral("Denominazione"), edDenominazione), 0, 0);
    companyGrid->addWidget(edDenominazione, 0, 1, 1, 3);
    companyGrid->addWidget(label(QStringLiteral("Tel."), edTelefono), 1, 0);
    companyGrid->addWidget(edTelefono, 1, 1);
    companyGrid->addWidget(label(QStringLiteral("e-mail"), edEmail), 1, 2);
    companyGrid->addWidget(edEmail, 1, 3);

    cbCapocaccia = check(QStringLiteral("Capocaccia"), "AR_CC");
    edNumCapocaccia = edit("AR_NCC", 90);
    deDataCapocaccia = date("AR_DATACC");
    cbCaposquadra = check(QStringLiteral("Caposquadra"), "AR_CS");
    edNumCaposquadra = edit("AR_NCS", 90);
    deDataCaposquadra = date("AR_DATACS");
    cbIstruttore = check(QStringLiteral("Istruttore"), "AR_IS");
    edNumIstruttore = edit("AR_NIS", 90);
    deDataIstruttore = date("AR_DATAIS");
    edClasse = edit("AR_LASTCLA", 60);

    // This layout and the person one have no parent until addLayout hands them to the window's
    // main layout below.
    auto* card = new QGridLayout;
    card->addWidget(label(QStringLiteral("N° Tessera"), edTessera), 0, 0);
    card->addWidget(edTessera, 0, 1);
    card->addWidget(label(QStringLiteral("Tipo tessera"), edTipoTessera), 0, 2);
    card->addWidget(edTipoTessera, 0, 3);
    card->addWidget(BitBtn1, 0, 4);
    // The empty column 5 takes the spare width and pushes the markers and the delete button to the
    // right edge.
    card->setColumnStretch(5, 1);
    card->addWidget(cbInserito, 0, 6);
    // Two rows high, beside both marker check boxes.
    card->addWidget(BitBtn3, 0, 7, 2, 1);
    card->addWidget(cbModificato, 1, 6);

    auto* person = new QGridLayout;
    person->addWidget(label(QStringLiteral("Cognome"), edCognome), 0, 0);
    person->addWidget(edCognome, 0, 1);
    person->addWidget(label(QStringLiteral("Nome"), edNome), 0, 2);
    person->addWidget(edNome, 0, 3);
    auto* companyCode = new QHBoxLayout;
    companyCode->addWidget(edCompagnia);
    companyCode->addWidget(BitBtn2);
    companyCode->addStretch();
    person->addWidget(label(QStringLiteral("Compagnia"), edCompagnia), 1, 0);
    person->addLayout(companyCode, 1, 1);
    person->setColumnStretch(1, 1);
    person->setColumnStretch(3, 1);

    auto* qualifications = new QGroupBox(this);
    auto* q = new QGridLayout(qualifications);
    // One row of the qualifications grid: flag, number and date of the same qualification. The
    // table holds pointers, so the widgets have to be created before it is filled.
    struct Block {
        ui::DbCheckBox* flag;
        ui::DbEdit* number;
        QString dateLabel;
        ui::DbDateEdit* date;
    };
    const Block blocks[] = {
        {cbCapocaccia, edNumCapocaccia, QStringLiteral("Data capocaccia"), deDataCapocaccia},
        {cbCaposquadra, edNumCaposquadra, QStringLiteral("Data caposquadra"), deDataCaposquadra},
        {cbIstruttore, edNumIstruttore, QStringLiteral("Data istruttore"), deDataIstruttore}};
    int row = 0;
    for (const Block& b : blocks) {
        // The widgets were created on the window and move into the qualifications box here.
        q->addWidget(b.flag, row, 0);
        q->addWidget(label(QStringLiteral("N°"), b.number), row, 1, Qt::AlignRight);
        q->addWidget(b.number, row, 2);
        q->addWidget(label(b.dateLabel, b.date), row, 3, Qt::AlignRight);
        q->addWidget(b.date, row, 4);
        ++row;
    }
    q->setColumnStretch(5, 1);

    auto* lastClass = new QHBoxLayout;
    lastClass->addWidget(label(QStringLiteral("Classe"), edClasse));
    lastClass->addWidget(edClasse);
    lastClass->addStretch();

    ButtonFrame1 = new TButtonFrame(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(card);
    layout->addLayout(person);
    layout->addWidget(gbCompagnia);
    layout->addWidget(qualifications);
    layout->addLayout(lastClass);
    // Takes the spare height, so the button frame stays at the bottom when the window grows.
    layout->addStretch();
    layout->addWidget(ButtonFrame1);

    ButtonFrame1->setDataset(archer);
    // The frame's OK and cancel are routed through the window, which lets the frame do its part
    // and then closes itself when it is not modal.
    ButtonFrame1->onOk = [this] { ButtonFrame1BitBtn1Click(); };
    ButtonFrame1->onAnnulla = [this] { ButtonFrame1BitBtn2Click(); };

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, &TArciereForm::BitBtn1Click);
    ui::connectGuarded(BitBtn2, &QPushButton::clicked, this, &TArciereForm::BitBtn2Click);
    ui::connectGuarded(BitBtn3, &QPushButton::clicked, this, &TArciereForm::BitBtn3Click);
    // Comes last because the height hint depends on the finished layout.
    resize(720, sizeHint().height());
}

// An empty function disables the search button. buildWindow must have run, since the button is
// touched here.
void TArciereForm::setCompanySearch(std::function<QString()> chooseCompany) {
    m_chooseCompany = std::move(chooseCompany);
    BitBtn2->setEnabled(static_cast<bool>(m_chooseCompany));
}

// The rules ask before replacing an existing card, then put the record into editing; the new
// number still has to be saved.
void TArciereForm::BitBtn1Click() {
    m_rules->AssignProvisionalCard();
}

// Outside editing the rules show a message and never call the chooser, so the company list does
// not open.
void TArciereForm::BitBtn2Click() {
    m_rules->PickCompany(m_chooseCompany);
}

void TArciereForm::BitBtn3Click() {
    // A refused question leaves the window and the record as they were.
    if (!m_rules->DeleteArcher()) return;
    // The frame's step is called directly and not through ButtonFrame1BitBtn1Click, which would
    // finish a non-modal window as accepted.
    ButtonFrame1->BitBtn1Click();  // nothing is pending any more
    // no archer to hand back: a caller waiting for one (the entry window) must not go on
    finish(false);
}

void TArciereForm::ButtonFrame1BitBtn1Click() {
    // If this throws, finish is not reached and a non-modal window stays open with its record.
    ButtonFrame1->BitBtn1Click();
    // a modal window is ended by the frame itself, with this result
    if (!isModal()) finish(true);
}

// Like the OK handler, but a non-modal window finishes as not accepted.
void TArciereForm::ButtonFrame1BitBtn2Click() {
    ButtonFrame1->BitBtn2Click();
    if (!isModal()) finish(false);
}

// The result matters only to a modal window, whose caller gets it from the dialog; for a child
// window the accepted flag plays no part.
void TArciereForm::finish(bool accepted) {
    if (isModal()) {
        done(accepted ? Accepted : Rejected);
    } else {
        core::closeFrameOrSelf(*this);
    }
}

void TArciereForm::closeEvent(QCloseEvent* event) {
    // stays open unless the answer lets it go; a save that fails keeps it open, record in editing
    event->ignore();
    // With nothing being edited the window closes without a question.
    if (m_rules->HasPendingChanges()) {
        switch (m_rules->AskToSave()) {
            case ui::Button::Yes:
                ButtonFrame1->btnSaveClick();
                break;
            case ui::Button::No:
                // The changes are dropped before the window goes, so no record is left in editing.
                ButtonFrame1->btnCancelClick();
                break;
            // Cancel, which QtPrompter also returns when the question is closed without a button:
            // the event stays ignored and editing goes on.
            default:
                return;
        }
    }
    // Reached when nothing was pending, or once the save or the cancel has returned without
    // throwing.
    event->accept();
    QDialog::closeEvent(event);  // ends the dialog with Rejected, as its close button does
}
