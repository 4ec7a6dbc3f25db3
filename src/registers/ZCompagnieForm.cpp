/*
 * Searches the company register by code or name and keeps the code of the row chosen with OK.
 * Edits restart a timer whose end runs ApplySearch, while Enter and a change of mode run it at
 * once; CompanySearch then fills the dataset behind the grid. The upper-case rule on the edit
 * follows the mode, so it is renewed whenever the mode changes. Closing goes through done(), which
 * reads the code first and closes the search last.
 */
#include "ZCompagnieForm.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QValidator>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"

namespace {

const QString kPlacementGroup = QStringLiteral("TZCompagnieForm");
const QString kGridName = QStringLiteral("DBGrid1");
constexpr int kSearchDelayMs = 1500;

// Keeps what is typed or pasted in upper case, as the code mode wants it.
class UpperCase : public QValidator {
  public:
    using QValidator::QValidator;
    // QLineEdit takes back whatever the validator leaves in input, so the text is rewritten here
    // instead of refused. Code mode is named outright because this validator is installed in no
    // other mode.
    State validate(QString& input, int&) const override {
        input = CompanySearch::typed(CompanySearchMode::Code, input);
        return Acceptable;
    }
};

}  // namespace

TZCompagnieForm::TZCompagnieForm(TData& data, QWidget* parent, const QString& iniFile)
    : QDialog(parent),
      m_search(data),
      m_placement(iniFile, kPlacementGroup),
      m_look(*this, m_placement, kGridName) {
    setWindowTitle(QStringLiteral("Elenco compagnie"));
    setModal(true);

    const auto modes =
        m_look.addModes({QStringLiteral("Codice"), QStringLiteral("Denominazione")}, Qt::Vertical);
    RadioGroup1 = modes.buttons;

    const auto search = m_look.addSearchEdit(220, Qt::AlignBottom);
    Edit1 = search.edit;
    Edit1->installEventFilter(this);

    const auto okAndCancel = m_look.addOkAndCancel();
    btnOk = okAndCancel.ok;
    btnAnnulla = okAndCancel.cancel;
    // Enter belongs to the search edit: it searches, it does not close the list
    for (QPushButton* b : {btnOk, btnAnnulla}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnAnnulla);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(modes.box);
    top->addLayout(search.box);
    top->addStretch();
    top->addLayout(buttons);

    DBGrid1 = m_look.addGrid(top);
    DBGrid1->setModel(new ui::DatasetModel(
        &m_search.qCompagnie,
        {ui::GridColumn{
             .title = QStringLiteral("Codice"), .field = QStringLiteral("CO_SIGLA"), .width = 90},
         ui::GridColumn{.title = QStringLiteral("Denominazione"),
                        .field = QStringLiteral("CO_DESCRI"),
                        .width = 380}},
        DBGrid1));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(kSearchDelayMs);

    // a click or the arrow keys: either way the mode changes once
    ui::connectGuarded(RadioGroup1, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) RadioGroup1Click();
    });
    // textEdited is emitted for the user's edits but not for clear() or setText(), so emptying the
    // edit from code does not start the timer.
    ui::connectGuarded(Edit1, &QLineEdit::textEdited, this, &TZCompagnieForm::Edit1Change);
    ui::connectGuarded(Timer1, &QTimer::timeout, this, &TZCompagnieForm::Timer1Timer);
    ui::addCsvExport(DBGrid1, QStringLiteral("Compagnie"), data.ProtectedOutputs());

    // FormCreate
    m_look.restorePlace(560, 480);
    // The case rule depends on the checked mode, so the radio buttons must already exist; it is
    // set before the user can type anything.
    setCaseRule();
    Edit1->clear();
    Edit1->setFocus();
    m_selectedCode.clear();
    ApplySearch();
}

// After a normal close this is the second call of m_search.close(), since done() has made the
// first. An exception leaving a destructor would end the program, so a failure is only logged.
TZCompagnieForm::~TZCompagnieForm() {
    // a list destroyed without closing (its owner went first) still leaves nothing open
    try {
        m_search.close();
    } catch (const std::exception& e) {
        qWarning("Chiusura dell'elenco compagnie non riuscita: %s", e.what());
    }
}

QString TZCompagnieForm::defaultIniFile() {
    return ui::Placement::fileFor(QCoreApplication::applicationDirPath(),
                                  QStringLiteral("ZArcieriForm"));
}

QString TZCompagnieForm::choose(TData& data, QWidget* parent) {
    TZCompagnieForm list(data, parent);
    if (list.exec() != QDialog::Accepted) return {};
    // SelectedCode() refers to a member of the local list; returning by value copies the code
    // before the list is destroyed.
    return list.SelectedCode();
}

CompanySearchMode TZCompagnieForm::mode() const {
    // Id 1 is the second button, the name. Any other id, including -1 for none checked, falls back
    // to the code.
    return RadioGroup1->checkedId() == 1 ? CompanySearchMode::Name : CompanySearchMode::Code;
}

void TZCompagnieForm::ApplySearch() {
    // Stopping the timer first keeps a pending pause from repeating a search that Enter or a mode
    // change has just run.
    Timer1->stop();
    m_search.ApplySearch(mode(), Edit1->text());
}

void TZCompagnieForm::Timer1Timer() {
    Timer1->stop();
    ApplySearch();
}

void TZCompagnieForm::RadioGroup1Click() {
    setCaseRule();
    Edit1->setFocus();
    Edit1->clear();
    ApplySearch();
}

// Can be called repeatedly: a validator already in place is kept. When the mode no longer wants
// it, it is detached before it is deleted, so the edit never points at a dead object, and
// switching back and forth does not pile up validators. Text already in the edit is not converted
// here; RadioGroup1Click clears it next.
void TZCompagnieForm::setCaseRule() {
    if (CompanySearch::forcesUpperCase(mode())) {
        if (!Edit1->validator()) Edit1->setValidator(new UpperCase(Edit1));
    } else if (const QValidator* old = Edit1->validator()) {
        Edit1->setValidator(nullptr);
        delete old;
    }
}

// Starting a running timer begins the interval anew: edits at 0, 1000 and 2000 ms give one search,
// at 3500 ms.
void TZCompagnieForm::Edit1Change() {
    // every change the user makes, typed or pasted, waits for the next pause to search
    Timer1->start();
}

// True stops the key in the event filter, so neither the edit nor the dialog sees Enter. Other
// keys go on to the edit, whose textEdited signal then starts the timer.
bool TZCompagnieForm::Edit1KeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    ApplySearch();
    return true;
}

bool TZCompagnieForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress &&
        Edit1KeyPress(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TZCompagnieForm::done(int result) {
    // FormClose
    Timer1->stop();
    // Read while the search is still open; close() below would leave no current row to ask.
    if (result == QDialog::Accepted) m_selectedCode = m_search.currentCode();
    m_look.savePlace();
    QDialog::done(result);
    // last: a failing rollback is reported, and the list is closed all the same
    m_search.close();
}
