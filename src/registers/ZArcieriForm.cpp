/*
 * Finds archers and lets the user choose one. A pause in typing, Enter or a change of mode leads
 * to ApplySearch, which hands the mode and the text to ArcherSearch, whose dataset the grid shows.
 * An event filter sees the keys before the edit does, and a timer turns a burst of them into one
 * search. Every close goes through done(), which takes the chosen card while its row can still be
 * read, then closes the list and ends the transaction.
 */
#include "ZArcieriForm.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/QtPrompter.h"
#include "registers/ArcherUpperCase.h"

using registers::ArcherSearch;
using registers::ArcherSearchMode;

namespace {

constexpr int kTypingPause = 1500;  // ms after the last key before searching

}  // namespace

QString TZArcieriForm::defaultIniFile() {
    return ui::Placement::fileFor(QCoreApplication::applicationDirPath(),
                                  QStringLiteral("ZArcieriForm"));
}

TZArcieriForm::TZArcieriForm(TData& data, QWidget* parent, const QString& iniFile,
                             ui::Prompter* prompter)
    : QDialog(parent),
      trArcieri(data.dbTrivola, db::TxMode::Concurrency),
      m_placement(iniFile, QStringLiteral("TZArcieriForm")),
      m_look(*this, m_placement, QStringLiteral("DBGrid1")) {
    if (!prompter) {
        m_ownPrompter = std::make_unique<ui::QtPrompter>(this);
        prompter = m_ownPrompter.get();
    }
    // The search works in trArcieri and may speak through m_ownPrompter. Both are declared before
    // it, so they outlive it on destruction. It must exist before buildWindow, where the grid's
    // model is given its dataset.
    m_search = std::make_unique<ArcherSearch>(trArcieri, *prompter);
    buildWindow();
    ui::addCsvExport(DBGrid1, QStringLiteral("Arcieri"), data.ProtectedOutputs(), prompter);

    // FormCreate
    m_look.restorePlace(640, 520);
    Edit1->clear();
    m_selectedCard = 0;
    ApplySearch();
}

// Members are destroyed before the QDialog base deletes its child widgets, so without this the
// grid would still hold a model over m_search's rows after they are gone.
TZArcieriForm::~TZArcieriForm() {
    // the grid's model goes before the rows it shows
    DBGrid1->setModel(nullptr);
}

void TZArcieriForm::buildWindow() {
    setWindowTitle(QStringLiteral("Elenco arcieri"));

    // mode() casts the checked button's id to ArcherSearchMode, so the captions must keep the
    // order of that enum.
    const auto modes = m_look.addModes(
        {QStringLiteral("N° Tessera"), QStringLiteral("Cognome"), QStringLiteral("Compagnia")},
        Qt::Horizontal);
    RadioGroup1 = modes.box;
    RadioButtons = modes.buttons;

    const auto search = m_look.addSearchEdit(160, Qt::AlignTop);
    Edit1 = search.edit;
    Edit1->setValidator(new registers::UpperCaseValidator(Edit1));
    Edit1->installEventFilter(this);

    BitBtn2 = new QPushButton(QStringLiteral("Elimina arciere"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Conta visibili"), this);
    const auto okAndCancel = m_look.addOkAndCancel();
    BitBtnOk = okAndCancel.ok;
    BitBtnAnnulla = okAndCancel.cancel;
    for (QPushButton* b : {BitBtn2, BitBtn4, BitBtnAnnulla}) b->setAutoDefault(false);
    BitBtnOk->setDefault(true);
    auto* commands = new QGridLayout;
    commands->addWidget(BitBtn2, 0, 0);
    commands->addWidget(BitBtn4, 1, 0);
    commands->addWidget(BitBtnOk, 0, 1);
    commands->addWidget(BitBtnAnnulla, 1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(RadioGroup1);
    top->addLayout(search.box);
    top->addStretch();
    top->addLayout(commands);

    DBGrid1 = m_look.addGrid(top);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    DBGrid1->setModel(new ui::DatasetModel(
        &m_search->qArcieri,
        {{QStringLiteral("N° Tessera"), QStringLiteral("AR_TESSERA"), {}, right, 90},
         {QStringLiteral("Cognome"), QStringLiteral("AR_COGNOME"), {}, left, 180},
         {QStringLiteral("Nome"), QStringLiteral("AR_NOME"), {}, left, 160},
         {QStringLiteral("Compagnia"), QStringLiteral("AR_COMPAGNIA"), {}, left, 80}},
        DBGrid1));

    // This timer repeats by default; Timer1Timer and ApplySearch stop it, so one pause gives one
    // search.
    Timer1 = new QTimer(this);
    Timer1->setInterval(kTypingPause);

    // A change of mode toggles two buttons, the old one off and the new one on. Acting on the
    // checked one alone makes it a single search.
    ui::connectGuarded(RadioButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) RadioGroup1Click();
    });
    ui::connectGuarded(Timer1, &QTimer::timeout, this, &TZArcieriForm::Timer1Timer);
    ui::connectGuarded(BitBtn2, &QPushButton::clicked, this, &TZArcieriForm::BitBtn2Click);
    ui::connectGuarded(BitBtn4, &QPushButton::clicked, this, &TZArcieriForm::BitBtn4Click);
}

ArcherSearchMode TZArcieriForm::mode() const {
    // checkedId() is -1 when no button is checked; max(-1, 0) turns that into 0, the first mode.
    return static_cast<ArcherSearchMode>(std::max(RadioButtons->checkedId(), 0));
}

void TZArcieriForm::ApplySearch() {
    // the search runs now: a pending one would only repeat it (or its refusal)
    Timer1->stop();
    m_search->ApplySearch(mode(), Edit1->text());
}

void TZArcieriForm::Timer1Timer() {
    Timer1->stop();
    ApplySearch();
}

// Text typed for the old mode is dropped and the list is read again at once with an empty edit.
void TZArcieriForm::RadioGroup1Click() {
    Edit1->setFocus();
    Edit1->clear();
    ApplySearch();
}

void TZArcieriForm::BitBtn2Click() {
    // read again with what the edit holds now, as Enter would
    m_search->DeleteCurrent([this] { ApplySearch(); });
}

void TZArcieriForm::BitBtn4Click() {
    m_search->CountVisible();
}

bool TZArcieriForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1KeyPress(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TZArcieriForm::Edit1KeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ApplySearch();
        return true;  // Enter searches; it does not choose
    }
    const QString typed = event->text();
    // Arrows and Shift carry no text, which also protects the at(0) below. Escape does carry a
    // character, so it is tested by name; returning false lets it go on to close the dialog.
    if (typed.isEmpty() || event->key() == Qt::Key_Escape) return false;  // no character typed
    Timer1->start();
    if (ArcherSearch::SwitchesToSurname(mode(), typed.at(0)))
        RadioButtons->button(static_cast<int>(ArcherSearchMode::Surname))
            ->setChecked(true);  // RadioGroup1Click empties the edit; the key then lands in it
    return false;
}

void TZArcieriForm::done(int result) {
    // FormClose
    Timer1->stop();
    // The card must be read before qArcieri is closed below; after that there is no current row to
    // take it from. On any other result the card stays as it was.
    if (result == Accepted) m_selectedCard = m_search->CurrentCard();
    m_look.savePlace();
    QDialog::done(result);
    // last, so that a rollback that fails is reported and the list is closed all the same
    ui::runGuarded([this] {
        m_search->qArcieri.close();
        if (trArcieri.isActive()) trArcieri.rollback();
        return true;
    });
}
