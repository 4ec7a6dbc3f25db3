/*
 * Shows one entry in a dialog and passes what the user does on to the rules object, which owns the
 * datasets the controls are bound to. Construction runs in a fixed order: transaction and
 * prompter, then the rules, then the controls, then the opening of the entry, and last the parts
 * that depend on the opened entry. After that a click goes to the rules first, and the window then
 * redraws its labels and the priority edit from their state. The rules reach back into the window
 * through three callbacks, and they also decide whether a request to close is granted.
 */
#include "IscrittoForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/MessageForm.h"
#include "platform/ui/Decorations.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/QtPrompter.h"
#include "registers/ArcherUpperCase.h"
#include "registers/ArciereForm.h"
#include "registers/ZArcieriForm.h"

namespace {

// The label takes the parent of its buddy, so it lands in the same box: the caption of edPunti
// belongs to the score group, that of edTessera to the window itself. The buddy must therefore
// already have its parent when this is called.
QLabel* caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// The initialisers depend on the order in which the header declares the members: m_prompter may
// refer to m_ownPrompter, and the rules take references to the prompter and the transaction, so
// m_rules has to stay last. An own prompter or transaction is created only when the caller passes
// null; a transaction handed in remains the caller's and must outlive the window.
TIscrittoForm::TIscrittoForm(TData& data, competition::RandomSource& random,
                             db::Transaction* transaction, bool isNew, qint64 card, qint64 gara,
                             int waiting, QWidget* parent, ui::Prompter* prompter)
    : QDialog(parent),
      m_data(data),
      m_ownPrompter(prompter ? nullptr : std::make_unique<ui::QtPrompter>(this)),
      m_prompter(prompter ? *prompter : *m_ownPrompter),
      trIscritti(transaction ? nullptr
                             : std::make_unique<db::Transaction>(data.dbTrivola,
                                                                 db::TxMode::ReadCommitted)),
      m_rules(std::make_unique<competition::EntryRules>(
          data, transaction ? *transaction : *trIscritti, m_prompter, random)) {
    setModal(true);
    // The callbacks are set before an entry is opened, because calling an empty std::function
    // throws. They capture this, so the rules must not be kept beyond the window.
    m_rules->createArcher = [this](qint64 newCard) {
        TArciereForm archer(m_data, newCard, true, this, &m_prompter);
        return archer.exec() == QDialog::Accepted;
    };
    m_rules->focusField = [this](const QString& field) { focusField(field); };
    m_rules->showPriority = [this] { showPriority(); };
    // Has to come before the entry is opened: the control pointers have no value until here, and
    // the focus and priority callbacks use them.
    buildWindow(data);
    // opened from the score window: its typed scores are in the same transaction, and the
    // window's "Annulla" must leave them alone
    if (transaction) ButtonFrame1->setCallerTransaction();

    // A new entry ignores card, and an existing one ignores waiting.
    if (isNew)
        m_rules->OpenNew(gara, waiting);
    else
        m_rules->OpenExisting(gara, card);
    // The title, butt list, arrow flag and number of paired entrants describe the opened entry, so
    // they are read only from here on.
    setWindowTitle(m_rules->Caption());
    cbPiazzola->clear();
    // Each item carries its number as data beside the text: "12" is stored with 12, and the
    // leading "-1" with -1.
    for (const QString& butt : m_rules->ButtItems()) cbPiazzola->addItem(butt, butt.toLongLong());
    cbPiazzola->link().refresh();  // the list is there now: show the entry's butt in it
    lblFrecce->setVisible(m_rules->UsesArrows());
    edFrecce->setVisible(m_rules->UsesArrows());
    // Hiding this button also turns off Ctrl+Ins, whose handler checks its visibility.
    btnSalvaNuovo->setVisible(isNew);
    // Hiding the panel takes the count and the "Mostra accoppiati" button with it, so the list
    // cannot be asked for when nobody is paired.
    pnlAccoppiati->setVisible(m_rules->LinkedCount() > 0);
    lblAccoppiati->setText(QString::number(m_rules->LinkedCount()));
    showPriority();
    showArcher();
    ButtonFrame1->SetButtons();
    edTessera->setFocus();
}

// Members go in reverse order of declaration, so the rules are destroyed before the transaction
// and the prompter they refer to.
TIscrittoForm::~TIscrittoForm() = default;

// The waiting list question comes before the window exists, so it needs a prompter of its own on
// the parent; the form then makes another for itself. False means either that the user declined
// the question or that the window closed without being accepted, and the caller cannot tell which.
bool TIscrittoForm::execute(TData& data, competition::RandomSource& random,
                            db::Transaction* transaction, bool isNew, qint64 card, qint64 gara,
                            QWidget* parent) {
    ui::QtPrompter prompter(parent);
    int waiting = 0;
    if (isNew) {
        // The test below asks whether there is an answer, not what it is: an optional holding 0
        // still opens the window, and only an empty one stops here.
        const std::optional<int> start =
            competition::EntryRules::CheckPlacesForNewEntry(data, prompter, gara);
        if (!start) return false;  // no place and no waiting list: no window at all
        waiting = *start;
    }
    TIscrittoForm form(data, random, transaction, isNew, card, gara, waiting, parent);
    return form.exec() == QDialog::Accepted;
}

// Qt's Tab order follows the order in which the controls are created, not their place in the grid,
// so moving a creation line also changes the path of the keyboard. The two dataset pointers lead
// into m_rules, which must exist by now; the datasets need not be open yet.
void TIscrittoForm::buildWindow(TData& data) {
    ds::Dataset* entry = &m_rules->tbIscritti;
    ds::Dataset* archer = &m_rules->qArciere;
    auto edit = [this, entry](const char* field) {
        auto* e = new ui::DbEdit(this);
        e->bind(entry, QLatin1String(field));
        return e;
    };
    auto check = [this, entry](const QString& text, const char* field) {
        auto* c = new ui::DbCheckBox(text, this);
        c->bind(entry, QLatin1String(field));
        return c;
    };

    edTessera = edit("IS_TESSERA");
    edTessera->setMinimumWidth(90);
    btnCercaTessera = new QPushButton(QStringLiteral("Cerca..."), this);
    btnMostraArciere = new QPushButton(QStringLiteral("Mostra arciere"), this);
    btnProvvisorio = new QPushButton(QStringLiteral("Numero provvisorio"), this);
    edAggregato = edit("IS_AGGREGATO");
    edAggregato->setMinimumWidth(90);
    btnCercaAggregato = new QPushButton(QStringLiteral("Cerca..."), this);

    pnlAccoppiati = new QGroupBox(QStringLiteral("N° accoppiati"), this);
    lblAccoppiati = new QLabel(pnlAccoppiati);
    lblAccoppiati->setFont(ui::largeBold(lblAccoppiati->font()));
    btnMostraAccoppiati = new QPushButton(QStringLiteral("Mostra accoppiati"), pnlAccoppiati);
    auto* linked = new QHBoxLayout(pnlAccoppiati);
    linked->addWidget(lblAccoppiati);
    linked->addWidget(btnMostraAccoppiati);

    auto* archerBox = new QGroupBox(QStringLiteral("Arciere"), this);
    lblArciere = new QLabel(archerBox);
    lblArciere->setFont(ui::largeBold(lblArciere->font()));
    lblCompagnia = new QLabel(archerBox);
    auto* qualifications = new QGroupBox(QStringLiteral("Qualifiche FIARC"), archerBox);
    // The two qualifications are bound to the archer's dataset, unlike the other check boxes,
    // which are bound to the entry.
    cbCaposquadra = new ui::DbCheckBox(QStringLiteral("Caposquadra"), qualifications);
    cbCaposquadra->bind(archer, QStringLiteral("AR_CS"));
    cbIstruttore = new ui::DbCheckBox(QStringLiteral("Istruttore"), qualifications);
    cbIstruttore->bind(archer, QStringLiteral("AR_IS"));
    auto* qLayout = new QHBoxLayout(qualifications);
    qLayout->addWidget(cbCaposquadra);
    qLayout->addWidget(cbIstruttore);
    lblTipoTessera = new QLabel(archerBox);
    auto* archerLayout = new QGridLayout(archerBox);
    archerLayout->addWidget(lblArciere, 0, 0, 1, 2);
    archerLayout->addWidget(lblCompagnia, 1, 0, 1, 2);
    archerLayout->addWidget(qualifications, 2, 0);
    archerLayout->addWidget(new QLabel(QStringLiteral("Tipo tessera"), archerBox), 3, 0);
    archerLayout->addWidget(lblTipoTessera, 3, 1);

    edClasse = edit("IS_CLASSE");
    edClasse->setValidator(new registers::UpperCaseValidator(edClasse));
    edClasse->setMaximumWidth(60);
    // Edit and drop-down share the field IS_CLASSE, so the class can be typed as a code or picked
    // from the list, and both end in the same value. The category below works the same way.
    cbClasse = new ui::DbComboBox(this);
    cbClasse->bind(entry, QStringLiteral("IS_CLASSE"));
    cbClasse->setLookup(&data.tbClassi, QStringLiteral("CL_COD"), QStringLiteral("CL_CLASSE"));
    edCategoria = edit("IS_CATEG");
    edCategoria->setValidator(new registers::UpperCaseValidator(edCategoria));
    edCategoria->setMaximumWidth(60);
    cbCategoria = new ui::DbComboBox(this);
    cbCategoria->bind(entry, QStringLiteral("IS_CATEG"));
    cbCategoria->setLookup(&data.tbCateg, QStringLiteral("CA_COD"), QStringLiteral("CA_CLASS"));
    cbPagato = check(QStringLiteral("Ha pagato"), "IS_PAGATO");
    mmNote = new ui::DbMemo(this);
    mmNote->bind(entry, QStringLiteral("IS_NOTE"));
    // Bound without items: the list depends on the competition, so the constructor fills it once
    // the entry is open.
    cbPiazzola = new ui::DbComboBox(this);
    cbPiazzola->bind(entry, QStringLiteral("IS_PIAZZOLA"));
    // a butt beyond the competition's count (an extra butt opened on the day) is typed in
    cbPiazzola->setFreeText();

    auto* scores = new QGroupBox(QStringLiteral("Classifica"), this);
    auto* sLayout = new QGridLayout(scores);
    // Differs from the edit helper above only in the parent: these edits belong to the score
    // group, which is also where caption() then puts their labels.
    auto scoreEdit = [entry, scores](const char* field) {
        auto* e = new ui::DbEdit(scores);
        e->bind(entry, QLatin1String(field));
        return e;
    };
    edPunti = scoreEdit("IS_PUNTI");
    edSuper = scoreEdit("IS_SUPER");
    edSpot = scoreEdit("IS_SPOT");
    edFrecce = scoreEdit("IS_BERSAGLI");
    edPosizione = scoreEdit("IS_CLASSIF");
    edPosizione->setReadOnly(true);
    edPosizione->setFocusPolicy(Qt::NoFocus);  // shown, never typed
    edPosizione->setFont(ui::largeBold(edPosizione->font()));
    // Kept as a member, unlike the other score captions, because the constructor shows or hides it
    // together with its edit.
    lblFrecce = caption(QStringLiteral("Frecce a punto"), edFrecce);
    sLayout->addWidget(caption(QStringLiteral("Punti"), edPunti), 0, 0);
    sLayout->addWidget(edPunti, 1, 0);
    sLayout->addWidget(caption(QStringLiteral("Super Spot"), edSuper), 0, 1);
    sLayout->addWidget(edSuper, 1, 1);
    sLayout->addWidget(caption(QStringLiteral("Spot"), edSpot), 0, 2);
    sLayout->addWidget(edSpot, 1, 2);
    sLayout->addWidget(lblFrecce, 0, 3);
    sLayout->addWidget(edFrecce, 1, 3);
    sLayout->addWidget(caption(QStringLiteral("Posizione"), edPosizione), 0, 4);
    sLayout->addWidget(edPosizione, 1, 4);

    cbConfermato = check(QStringLiteral("Confermato"), "IS_CONFERMATO");
    cbAttesa = check(QStringLiteral("In lista d'attesa"), "IS_INATTESA");
    cbAssente = check(QStringLiteral("Assente"), "IS_ASSENTE");
    edPriorita = edit("IS_PRIORITA");
    edPriorita->setMaximumWidth(80);
    lblPriorita = caption(QStringLiteral("Priorità"), edPriorita);
    btnSalvaNuovo = new QPushButton(QStringLiteral("Salva e Nuovo (Ctrl+Ins)"), this);
    ButtonFrame1 = new TButtonFrame(this);
    // The frame's buttons work on the entry, not on the archer's dataset.
    ButtonFrame1->setDataset(entry);

    auto* grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("N° Tessera"), edTessera), 0, 0);
    grid->addWidget(edTessera, 0, 1);
    grid->addWidget(btnCercaTessera, 0, 2);
    grid->addWidget(btnMostraArciere, 0, 3);
    grid->addWidget(btnProvvisorio, 0, 4);
    grid->addWidget(caption(QStringLiteral("Considera accoppiato al N° di tessera"), edAggregato),
                    1, 0);
    grid->addWidget(edAggregato, 1, 1);
    grid->addWidget(btnCercaAggregato, 1, 2);
    grid->addWidget(pnlAccoppiati, 1, 3, 1, 2);
    grid->addWidget(archerBox, 2, 0, 1, 5);
    grid->addWidget(caption(QStringLiteral("Classe"), edClasse), 3, 0);
    grid->addWidget(edClasse, 3, 1);
    grid->addWidget(cbClasse, 3, 2, 1, 2);
    grid->addWidget(cbPagato, 3, 4);
    grid->addWidget(caption(QStringLiteral("Categoria"), edCategoria), 4, 0);
    grid->addWidget(edCategoria, 4, 1);
    grid->addWidget(cbCategoria, 4, 2, 1, 2);
    grid->addWidget(caption(QStringLiteral("Piazzola"), cbPiazzola), 5, 0);
    grid->addWidget(cbPiazzola, 5, 1);
    grid->addWidget(caption(QStringLiteral("Note"), mmNote), 6, 0);
    grid->addWidget(mmNote, 6, 1, 1, 4);
    grid->addWidget(scores, 7, 0, 1, 5);
    auto* states = new QHBoxLayout;
    // The casts are needed because a braced list of different pointer types gives the loop no
    // common type to deduce.
    for (QWidget* w : {static_cast<QWidget*>(cbConfermato), static_cast<QWidget*>(cbAttesa),
                       static_cast<QWidget*>(cbAssente), static_cast<QWidget*>(lblPriorita),
                       static_cast<QWidget*>(edPriorita)})
        states->addWidget(w);
    states->addStretch();
    states->addWidget(btnSalvaNuovo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(states);
    layout->addWidget(ButtonFrame1);

    ui::connectGuarded(btnCercaTessera, &QPushButton::clicked, this,
                       &TIscrittoForm::btnCercaTesseraClick);
    ui::connectGuarded(btnCercaAggregato, &QPushButton::clicked, this,
                       &TIscrittoForm::btnCercaAggregatoClick);
    ui::connectGuarded(btnMostraArciere, &QPushButton::clicked, this,
                       &TIscrittoForm::btnMostraArciereClick);
    ui::connectGuarded(btnProvvisorio, &QPushButton::clicked, this,
                       &TIscrittoForm::btnProvvisorioClick);
    ui::connectGuarded(btnMostraAccoppiati, &QPushButton::clicked, this,
                       &TIscrittoForm::btnMostraAccoppiatiClick);
    ui::connectGuarded(btnSalvaNuovo, &QPushButton::clicked, this,
                       &TIscrittoForm::SaveAndNewExecute);
    auto* saveAndNew = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ui::connectGuarded(saveAndNew, &QShortcut::activated, this, [this] {
        // A shortcut on the window fires whether or not the button is shown, so the check keeps
        // Ctrl+Ins without effect for an existing entry.
        if (btnSalvaNuovo->isVisible()) SaveAndNewExecute();
    });
    // the waiting box and the priority follow each other as soon as the box is clicked
    ui::connectGuarded(cbAttesa, &QCheckBox::clicked, this, [this] {
        // The rules adjust the priority first, and the display is then read from their new state.
        // The clicked signal comes from the user only, so a box changed by a data refresh does not
        // start this.
        m_rules->SyncWaitingPriority();
        showPriority();
    });
    // The archer labels are plain labels without a data binding, so they have to be refilled when
    // the dataset reports a change.
    ui::connectGuarded(archer, &ds::Dataset::rowsChanged, this, &TIscrittoForm::showArcher);
    // The signal is pressed, not clicked, because Qt emits pressed first. After a refused save
    // MayClose is false; the next press sets it to true, and the click that follows can then close
    // the window, unless it is refused again.
    for (QPushButton* b : {ButtonFrame1->btnEdit, ButtonFrame1->btnSave, ButtonFrame1->btnCancel,
                           ButtonFrame1->BitBtn1, ButtonFrame1->BitBtn2})
        connect(b, &QPushButton::pressed, this, [this] { m_rules->FrameButtonClicked(); });
}

// Fields are read only when the dataset is open and has a row. Otherwise the three labels become
// blank, so the name of an earlier archer does not stay beside a card that has none.
void TIscrittoForm::showArcher() {
    const ds::Dataset& archer = m_rules->qArciere;
    const bool found = archer.isActive() && !archer.isEmpty();
    auto text = [&](const char* field) {
        return found ? archer.field(QString::fromLatin1(field)).asString() : QString();
    };
    lblArciere->setText(text("NOME"));
    lblCompagnia->setText(text("AR_COMPAGNIA"));
    lblTipoTessera->setText(text("AR_TIPOTESS"));
}

// Takes the answer from the rules instead of a parameter, so it can be called after any change
// without knowing what changed.
void TIscrittoForm::showPriority() {
    const bool shown = m_rules->PriorityShown();
    lblPriorita->setVisible(shown);
    edPriorita->setVisible(shown);
}

// The priority edit may be hidden, and Qt gives a hidden control the focus only once it appears,
// so its visibility is updated first. Any other field name leads to the card edit.
void TIscrittoForm::focusField(const QString& field) {
    if (field == QLatin1String("IS_PRIORITA")) {
        showPriority();
        edPriorita->setFocus(Qt::OtherFocusReason);
    } else {
        edTessera->setFocus(Qt::OtherFocusReason);
    }
}

void TIscrittoForm::btnCercaTesseraClick() {
    TZArcieriForm list(m_data, this, TZArcieriForm::defaultIniFile(), &m_prompter);
    // A cancelled list leaves the card as it is. The choice is read while the list window still
    // exists, since it lives on this stack frame.
    if (list.exec() == QDialog::Accepted) m_rules->PickCard(list.SelectedCard());
}

void TIscrittoForm::btnCercaAggregatoClick() {
    TZArcieriForm list(m_data, this, TZArcieriForm::defaultIniFile(), &m_prompter);
    // Same list as for the card, but the choice goes to the pairing; calling PickCard here would
    // replace the archer of the entry.
    if (list.exec() == QDialog::Accepted) m_rules->PickPairedCard(list.SelectedCard());
}

void TIscrittoForm::btnMostraArciereClick() {
    const qint64 card = m_rules->tbIscritti.field(QStringLiteral("IS_TESSERA")).asInteger();
    // With card 0 there is no archer to show, and the entry is not read again.
    if (card == 0) return;
    TArciereForm archer(m_data, card, false, this, &m_prompter);
    archer.exec();
    // Runs whatever the result of the archer window, so the entry is read again even after a
    // cancel.
    m_rules->ArcherShown();
}

void TIscrittoForm::btnProvvisorioClick() {
    if (const std::optional<qint64> card = m_rules->ProvisionalCard()) {
        edTessera->setFocus(Qt::OtherFocusReason);
        edTessera->setText(QString::number(*card));
        // Qt does not treat setText as typing, so the link is told by hand that the user changed
        // the text. The edit got the focus beforehand, because the number reaches the field when
        // the edit is left.
        edTessera->link().userChanged();
    }
}

void TIscrittoForm::btnMostraAccoppiatiClick() {
    // the message window deletes itself when it closes: never one on the stack
    auto* list = new TMessageForm(this, m_rules->LinkedEntrants(), false, false);
    // The pointer must not be used after this call, as the window deletes itself on closing.
    list->exec();
}

// The answer of SaveAndNew is not needed: whether a new entry was started or the user declined the
// waiting list, the window is redrawn from the current state of the rules.
void TIscrittoForm::SaveAndNewExecute() {
    m_rules->SaveAndNew();
    showPriority();
    showArcher();
    ButtonFrame1->SetButtons();
    edTessera->setFocus();
}

// QDialog sends accept, reject, Esc and the title bar's close button through this method, so one
// check covers them. Returning without calling the base keeps the window open and exec() running.
void TIscrittoForm::done(int result) {
    // FormCloseQuery: after a refused save the window stays until a frame button is pressed
    if (!m_rules->FormCloseQuery()) return;
    QDialog::done(result);
}
