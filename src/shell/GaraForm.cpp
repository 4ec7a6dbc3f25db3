/*
 * Builds the window of one competition: a set of tabs around a single record, m_rules.tbGara, most
 * of them working on it or asking for its id when they need it. The constructor creates and links
 * the pages first and opens the record only afterwards. From then on each tab change goes through
 * PageControl1Changing, which lets the page being left save or refuse, turns back on a refusal and
 * otherwise has showPage refresh the new page. The OK and Annulla buttons act on the record and
 * then close the window, while closeEvent asks the rules before letting it go.
 */
#include "shell/GaraForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ChildWindows.h"
#include "core/Data.h"
#include "core/MessagePrompter.h"
#include "federation/FederationPages.h"

namespace {

// A caption above its control.
QWidget* labelled(const QString& caption, QWidget* control) {
    // The box takes over the control's parent, which must be read before the control is moved into
    // the box. Callers put the returned box in their layout, not the control.
    auto* box = new QWidget(control->parentWidget());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, box);
    label->setBuddy(control);
    control->setParent(box);
    layout->addWidget(label);
    layout->addWidget(control);
    return box;
}

}  // namespace

// A null prompter or random source selects the window's own, and an empty iniFile the file beside
// the program. Members are initialised in the order the class declares them, whatever the order
// here: m_ownPrompter has to come before m_prompter, and trGara and m_prompter before m_rules,
// which receives both.
TGaraForm::TGaraForm(TData& data, qint64 id, QWidget* parent, ui::Prompter* prompter,
                     competition::RandomSource* random, const QString& iniFile)
    : QWidget(parent),
      m_ownPrompter(prompter ? nullptr : std::make_unique<MessagePrompter>(this)),
      m_prompter(prompter ? *prompter : *m_ownPrompter),
      m_random(random ? *random : m_systemRandom),
      trGara(data.dbTrivola, db::TxMode::ReadCommitted),
      m_rules(data, trGara, m_prompter),
      m_placement(iniFile.isEmpty() ? ui::Placement::fileFor(QCoreApplication::applicationDirPath(),
                                                             QStringLiteral("GaraForm"))
                                    : iniFile,
                  QStringLiteral("TGaraForm")),
      m_reporter(m_prompter, QStringLiteral("Si è verificato un errore:\r")),
      m_reporterInstalled(m_reporter) {
    setAttribute(Qt::WA_DeleteOnClose);  // FormClose: the window and its transaction go
    setMinimumSize(710, 450);

    PageControl1 = new QTabWidget(this);
    // Pages are told apart by their index, so the order of the addTab calls must match the
    // constants, such as DatiGara and Quote, that PageControl1Changing and showPage compare with.
    PageControl1->addTab(buildDataPage(data), QStringLiteral("Dati gara"));
    // The page gets a function, not the id itself, because the record is not open yet. Each call
    // reads the current value of GA_ID.
    reservations = new ReservationsPage(data, trGara, m_prompter, [this] {
        return m_rules.tbGara.field(QStringLiteral("GA_ID")).asInteger();
    });
    PageControl1->addTab(reservations, QStringLiteral("Prenotazioni/Riepiloghi posti"));
    entrants = new EntrantsPage(data, trGara, m_prompter, m_random, [this] {
        return m_rules.tbGara.field(QStringLiteral("GA_ID")).asInteger();
    });
    PageControl1->addTab(entrants, QStringLiteral("Iscritti"));
    // Works on the entrants page's own dataset, so that page must be created first.
    butts = new ButtsPage(data, trGara, m_prompter, m_random, m_rules.tbGara,
                          entrants->list().tbIscritti);
    PageControl1->addTab(butts, QStringLiteral("Piazzole/Classifica"));
    board = new ButtBoardPage(data, m_prompter, m_random, [this] {
        return m_rules.tbGara.field(QStringLiteral("GA_ID")).asInteger();
    });
    PageControl1->addTab(board, QStringLiteral("Tabellone piazzole"));
    // the federation's spreadsheets behind the buttons the two pages offer
    entrants->importEntrants = [this, &data](EntrantsPage& page) {
        // The import receives the window's transaction, so its rows belong to the same unit of
        // work as the rest of the window. The export below is given none.
        return federation::ImportEntrantsFromSheet(data, trGara, m_prompter, m_random,
                                                   page.competition(), page.importIni(), &page);
    };
    butts->exportRanking = [this, &data](ButtsPage& page) {
        federation::ExportRankingToWorkbook(data, m_prompter, page.shownCompetition(),
                                            page.templateFile(), &page);
    };
    fees = new FeesPage(m_rules);
    PageControl1->addTab(fees, QStringLiteral("Quote"));
    // the print buttons, and the deletion of every entrant
    auto* prints = new QWidget;
    // Needs the roles of the butts page, which must exist by now. Whether waiting reservations are
    // included is read from the checkbox at the moment the page asks, not fixed here.
    printing = new PrintsPage(data, m_prompter, butts->roles(), m_rules.tbGara,
                              [this] { return reservations->cbIncludiAttesa->isChecked(); }, prints);
    btnEliminaTutti = new QPushButton(QStringLiteral("Elimina TUTTI gli iscritti"), prints);
    auto* printsLayout = new QVBoxLayout(prints);
    printsLayout->addWidget(printing);
    printsLayout->addStretch();
    printsLayout->addWidget(btnEliminaTutti, 0, Qt::AlignLeft);
    ui::connectGuarded(btnEliminaTutti, &QPushButton::clicked, this, [this] {
        entrants->list().DeleteAll(m_rules.tbGara.field(QStringLiteral("GA_ID")).asInteger());
    });
    PageControl1->addTab(prints, QStringLiteral("Stampe"));
    phones = new PhonesPage(data, m_prompter, [this] {
        return m_rules.tbGara.field(QStringLiteral("GA_ID")).asInteger();
    });
    PageControl1->addTab(phones, QStringLiteral("Telefoni e risultati in rete"));
    // the passcodes' QR codes on the envelopes link to the service this window runs
    printing->serviceUrl = [this] {
        const web::WebService* service = phones->service();
        return service && service->isRunning() ? service->url() : QString();
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    // btnGara was created by buildDataPage, so that page must be built before this point.
    btnGara->setDataset(&m_rules.tbGara);
    btnGara->onOk = [this] { btnGaraBitBtn1Click(); };
    btnGara->onAnnulla = [this] { btnGaraBitBtn2Click(); };
    m_rules.focusField = [this](const QString& field) { focusField(field); };
    // Connected after all the tabs are in: adding the first tab to a QTabWidget already emits
    // currentChanged, which would run the page logic before the record is open.
    ui::connectGuarded(PageControl1, &QTabWidget::currentChanged, this,
                       &TGaraForm::PageControl1Changing);

    // only the entrants grid's columns are kept; the window's place and state are not
    m_placement.restoreColumns(entrants->grid->horizontalHeader(), QStringLiteral("RxDBGrid1"));
    // Everything below reads the record or the controls bound to it, so it has to follow this
    // call.
    m_rules.open(id);
    // Set by hand because toggled fires only on a change: a box that is unchecked before and after
    // the opening emits nothing, and its name field would stay enabled.
    edSpeciale1->setEnabled(cbSpeciale1->isChecked());
    edSpeciale2->setEnabled(cbSpeciale2->isChecked());
    setWindowTitle(m_rules.Caption());
    entrants->ApplyEntrantsFilter();
    btnGara->SetButtons();
    resize(1000, 600);
    PageControl1->setCurrentIndex(DatiGara);
    edDescri->setFocus();
}

TGaraForm::~TGaraForm() = default;

// Creates the controls of the data tab and binds each to a field of the record by name. It runs
// before the record is opened, so nothing here may rely on its values.
QWidget* TGaraForm::buildDataPage(TData& data) {
    ds::Dataset* record = &m_rules.tbGara;
    auto* page = new QWidget;
    auto edit = [record, page](const char* field) {
        auto* e = new ui::DbEdit(page);
        e->bind(record, QLatin1String(field));
        return e;
    };
    auto memo = [record, page](const char* field) {
        auto* m = new ui::DbMemo(page);
        m->bind(record, QLatin1String(field));
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return m;
    };
    auto check = [record, page](const QString& caption, const char* field) {
        auto* c = new ui::DbCheckBox(caption, page);
        c->bind(record, QLatin1String(field));
        return c;
    };

    edDescri = edit("GA_DESCRI");
    edData = new ui::DbDateEdit(page);
    edData->bind(record, QStringLiteral("GA_DATA"));
    cbTerminata = check(QStringLiteral("Gara conclusa"), "GA_TERMINATA");
    edLuogo = edit("GA_LUOGO");
    cbTipo = new ui::DbComboBox(page);
    cbTipo->bind(record, QStringLiteral("GA_TIPO"));
    // the list of type names; the choice writes the type's id
    cbTipo->setLookup(&data.tbTipiGara, QStringLiteral("TG_ID"), QStringLiteral("TG_TIPO"));
    edPiazzole = edit("GA_NUMPIAZZ");
    edPosti = edit("GA_POSTI");
    edMax = edit("GA_NUMMAX");
    edMin = edit("GA_NUMMIN");
    mmNote = memo("GA_NOTE");
    mmCapicaccia = memo("GA_CAPICACCIA");

    auto* ranking = new QGroupBox(QStringLiteral("Gestione classifica"), page);
    auto* rankingLayout = new QGridLayout(ranking);
    cbFrecce = check(QStringLiteral("Usa campo Frecce"), "GA_USAFRECCE");
    cbFrecce->setToolTip(
        QStringLiteral("Utilizza il campo frecce nella generazione della classifica FIARC"));
    cbSpeciale1 = check(QStringLiteral("Usa speciale 1 con il nome"), "GA_USA_SPEC_1");
    edSpeciale1 = edit("GA_NOME_SPEC_1");
    cbSpeciale2 = check(QStringLiteral("Usa speciale 2 con il nome"), "GA_USA_SPEC_2");
    edSpeciale2 = edit("GA_NOME_SPEC_2");
    rankingLayout->addWidget(cbFrecce, 0, 0, 1, 2);
    for (QWidget* w : {static_cast<QWidget*>(cbSpeciale1), static_cast<QWidget*>(edSpeciale1),
                       static_cast<QWidget*>(cbSpeciale2), static_cast<QWidget*>(edSpeciale2)}) {
        // The explicit hide is what counts: without it the controls would appear together with the
        // group box. They still take their cells in the layout below, and their bindings stay in
        // place.
        w->setParent(ranking);
        w->hide();  // nothing shows the special rankings: their flags keep what is stored
    }
    // DBCheckBox3Click / DBCheckBox4Click: a special ranking's name is typed only when it is used
    connect(cbSpeciale1, &QCheckBox::toggled, edSpeciale1, &QWidget::setEnabled);
    connect(cbSpeciale2, &QCheckBox::toggled, edSpeciale2, &QWidget::setEnabled);
    rankingLayout->addWidget(cbSpeciale1, 1, 0);
    rankingLayout->addWidget(edSpeciale1, 1, 1);
    rankingLayout->addWidget(cbSpeciale2, 2, 0);
    rankingLayout->addWidget(edSpeciale2, 2, 1);
    edMiglioriComp = edit("GA_MIGLIORI_COMP");
    // two digits at most: a line across the group would suggest a text
    edMiglioriComp->setMaximumWidth(
        edMiglioriComp->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    edMiglioriComp->setToolTip(QString::fromUtf8(
        "Quanti punteggi migliori di ogni compagnia somma la classifica per compagnie (vuoto: 3)"));
    rankingLayout->addWidget(
        labelled(QStringLiteral("Punteggi sommati per compagnia"), edMiglioriComp), 3, 0);

    btnGara = new TButtonFrame(page);

    auto* grid = new QGridLayout(page);
    grid->addWidget(labelled(QStringLiteral("Descrizione"), edDescri), 0, 0, 1, 4);
    grid->addWidget(labelled(QStringLiteral("Data di svolgimento"), edData), 1, 0);
    grid->addWidget(cbTerminata, 1, 1, Qt::AlignBottom);
    grid->addWidget(labelled(QStringLiteral("Luogo di svolgimento"), edLuogo), 2, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("Tipo di gara"), cbTipo), 2, 2, 1, 2);
    grid->addWidget(labelled(QStringLiteral("N° Piazzole"), edPiazzole), 3, 0);
    grid->addWidget(labelled(QStringLiteral("Posti disponibili"), edPosti), 3, 1);
    grid->addWidget(labelled(QStringLiteral("N° Max arcieri per piazzola"), edMax), 3, 2);
    grid->addWidget(labelled(QStringLiteral("N° Min arcieri per piazzola"), edMin), 3, 3);
    grid->addWidget(labelled(QStringLiteral("Note"), mmNote), 4, 0, 1, 3);
    grid->addWidget(labelled(QStringLiteral("Capicaccia"), mmCapicaccia), 4, 3, 2, 1);
    grid->addWidget(ranking, 5, 0, 1, 3);
    grid->addWidget(btnGara, 6, 0, 1, 4);
    // Extra height goes to the row of the notes. Capicaccia spans that row and the next, so it
    // runs down beside both the notes and the ranking box.
    grid->setRowStretch(4, 1);
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    return page;
}

// Called when the tab has already changed, so a refusal means switching back. The signal carries
// only the new index, hence m_page to remember the page being left. Going from the data tab (0) to
// the entrants (2) sets m_page to 2 at once; if the rules refuse, the tab and m_page both return
// to 0.
void TGaraForm::PageControl1Changing(int index) {
    // Switching back emits currentChanged again. Without this return the nested call would treat
    // it as the user leaving the page, and run the checks once more.
    if (m_turningBack) return;
    const int from = m_page;
    m_page = index;
    // The page being left finishes before the new one is refreshed, so the new page reads what
    // that step may have changed.
    if (from == Piazzole && index != Piazzole) butts->TabSheet3Hide();
    if (from == Quote && index != Quote) {
        try {
            fees->leavePage();
        } catch (...) {
            // the fee refused stays on its page, read again as saved
            m_turningBack = true;
            PageControl1->setCurrentIndex(Quote);
            m_turningBack = false;
            m_page = Quote;
            // Passed on after the tab is restored, so the guarded connection still receives the
            // error.
            throw;
        }
    }
    // Only leaving the data tab needs the rules' consent. A return to it also ends here, and
    // showPage has no branch for it.
    if (from != DatiGara || index == DatiGara) {
        showPage(index);
        return;
    }
    // the page asked for shows only once the competition is saved and has places
    bool mayLeave = false;
    try {
        mayLeave = m_rules.MayLeaveDataPage();
    } catch (...) {
        m_turningBack = true;
        PageControl1->setCurrentIndex(DatiGara);
        m_turningBack = false;
        m_page = DatiGara;
        // The attempt may have changed the state of the record before it failed, so the buttons
        // are brought back in line with it.
        btnGara->SetButtons();
        throw;
    }
    // Done whatever the answer: the check may have saved the record even when it then refuses to
    // leave, and the buttons and the caption must show that.
    btnGara->SetButtons();
    setWindowTitle(m_rules.Caption());
    if (mayLeave) {
        showPage(index);
        return;
    }
    m_turningBack = true;
    PageControl1->setCurrentIndex(DatiGara);
    m_turningBack = false;
    m_page = DatiGara;
    // A refusal without an exception puts the user on the number of places, the field to fill in
    // before the other tabs open.
    edPosti->setFocus(Qt::OtherFocusReason);
}

// What other windows saved meanwhile shows whenever a page is shown again.
void TGaraForm::showPage(int index) {
    // The data tab has no branch: its controls are bound to the window's own record and need no
    // reading here.
    if (index == Prenotazioni)
        reservations->OpenReservations();
    else if (index == Iscritti)
        entrants->ApplyEntrantsFilter();
    else if (index == Piazzole)
        butts->TabSheet3Show();
    else if (index == Tabellone)
        board->showBoard();
    else if (index == Quote)
        fees->showPage();
    else if (index == Stampe)
        printing->ShowSpecialButtons();
    else if (index == Telefoni)
        phones->showPage();
}

void TGaraForm::focusField(const QString& field) {
    // The rules may name other fields; those leave the focus where it is.
    if (field == QLatin1String("GA_POSTI")) edPosti->setFocus(Qt::OtherFocusReason);
}

void TGaraForm::btnGaraBitBtn1Click() {
    btnGara->BitBtn1Click();  // a refused save throws here: the window stays
    core::closeFrameOrSelf(*this);
}

void TGaraForm::btnGaraBitBtn2Click() {
    // Runs before the close, so an exception from it leaves the window open.
    btnGara->BitBtn2Click();
    core::closeFrameOrSelf(*this);
}

void TGaraForm::closeEvent(QCloseEvent* event) {
    // A refusal must end in ignore: the window deletes itself when a close is accepted, and its
    // transaction goes with it.
    const bool done = ui::runGuarded([this] { return m_rules.MayClose(); });
    if (done) {
        // Saved only on a close that goes through, under the same key the constructor restores
        // from. The two must stay equal or the widths are lost.
        m_placement.saveColumns(entrants->grid->horizontalHeader(), QStringLiteral("RxDBGrid1"));
        event->accept();
    } else
        event->ignore();
}
