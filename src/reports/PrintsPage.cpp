/*
 * Builds the page of print buttons and turns each click into a printout handed to onPreview. The
 * click handlers bring together the choices made on the page, such as a position limit, a company
 * or a receipt number, with the id of the current competition record, and call m_reports for the
 * result. Most go through print, which prepares under a busy cursor and shows afterwards; new
 * receipts bypass it. Butt printouts and the rankings behind rankingWanted have a check that can
 * end the click first. ShowSpecialButtons has to run when the competition may have changed, as it
 * refreshes what depends on the record.
 */
#include "reports/PrintsPage.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/Data.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/ErrorReporting.h"
#include "reports/Receipts.h"
#include "scoring/ButtRoles.h"
#include "scoring/RankingState.h"

// The data, prompter, roles and record are kept by reference, so they must outlive the page.
// Templates are looked for in the program's directory until setTemplateDir names another.
PrintsPage::PrintsPage(TData& data, ui::Prompter& prompter, scoring::ButtRoles& roles,
                       ds::Dataset& tbGara, std::function<bool()> includeWaiting, QWidget* parent)
    : QWidget(parent),
      m_data(data),
      m_prompter(prompter),
      m_roles(roles),
      m_tbGara(tbGara),
      m_includeWaiting(std::move(includeWaiting)),
      m_reports(data, QCoreApplication::applicationDirPath()) {
    // A default that the owner may replace after construction. The printout is moved into the
    // window, and exec returns only once the window is closed.
    onPreview = [this](report::PreparedReport&& printout) {
        report::PreviewWindow preview(std::move(printout), m_prompter, this,
                                      m_data.ProtectedOutputs());
        preview.exec();
    };
    // The buttons start as children of the page; adding them to a group box's layout below makes
    // that box their parent, so Qt deletes them with it.
    auto button = [this](const QString& caption, void (PrintsPage::*click)()) {
        auto* b = new QPushButton(caption, this);
        b->setMinimumWidth(260);
        ui::connectGuarded(b, &QPushButton::clicked, this, click);
        return b;
    };
    BitBtn6 = button(QStringLiteral("Elenco piazzole"), &PrintsPage::BitBtn6Click);
    BitBtn7 = button(QStringLiteral("Elenco iscritti con piazzole"), &PrintsPage::BitBtn7Click);
    BitBtn8 = button(QStringLiteral("Buste per score"), &PrintsPage::BitBtn8Click);
    BitBtn21 = button(QStringLiteral("Etichette per score"), &PrintsPage::BitBtn21Click);
    BitBtn15 = button(QStringLiteral("Elenco iscritti per compagnia"), &PrintsPage::BitBtn15Click);
    BitBtn19 = button(QStringLiteral("Riepilogo iscritti per classe/categoria"),
                      &PrintsPage::BitBtn19Click);
    BitBtn10 = button(QStringLiteral("Classifica Completa"), &PrintsPage::BitBtn10Click);
    BitBtn28 = button(QStringLiteral("Classifica premiazioni"), &PrintsPage::BitBtn28Click);
    BitBtn26 = button(QStringLiteral("Classifica speciale 1"), &PrintsPage::BitBtn26Click);
    BitBtn27 = button(QStringLiteral("Classifica Speciale 2"), &PrintsPage::BitBtn27Click);
    btnCompagnie = button(QStringLiteral("Classifica per compagnie"),
                          &PrintsPage::btnCompagnieClick);
    btnAttestati = button(QStringLiteral("Attestati"), &PrintsPage::btnAttestatiClick);
    UpDown3 = new QSpinBox(this);
    UpDown3->setRange(0, 1000);
    UpDown3->setValue(3);
    UpDown3->findChild<QLineEdit*>()->setReadOnly(true);  // set with the arrows only
    // Hidden until ShowSpecialButtons has read the competition's flags.
    BitBtn26->hide();
    BitBtn27->hide();
    btnAccettazione =
        button(QStringLiteral("Foglio di accettazione"), &PrintsPage::btnAccettazioneClick);
    btnRicevute = button(QStringLiteral("Stampa ricevute"), &PrintsPage::btnRicevuteClick);
    cbRicevute = new QComboBox(this);
    btnRistampa = button(QStringLiteral("Ristampa ricevuta n."), &PrintsPage::btnRistampaClick);
    spRistampa = new QSpinBox(this);
    // Starts at 1 because takeNumber gives a competition's first receipt MAX+1 over no rows, which
    // is 0+1.
    spRistampa->setRange(1, 999999);
    btnIncassi = button(QStringLiteral("Riepilogo incassi"), &PrintsPage::btnIncassiClick);
    auto* desk = new QGroupBox(QStringLiteral("Segreteria"), this);
    auto* d = new QGridLayout(desk);
    d->addWidget(btnAccettazione, 0, 0, 1, 2);
    d->addWidget(btnRicevute, 1, 0, 1, 2);
    d->addWidget(cbRicevute, 2, 0, 1, 2);
    d->addWidget(btnRistampa, 3, 0);
    d->addWidget(spRistampa, 3, 1);
    d->addWidget(btnIncassi, 4, 0, 1, 2);
    // Row 5 holds nothing and takes the spare height, so the rows above stay together at the top.
    d->setRowStretch(5, 1);
    // the number beside its button keeps the column as wide as the others; a company's long
    // name does not widen it
    btnRistampa->setMinimumWidth(170);
    cbRicevute->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto* butts = new QGroupBox(QStringLiteral("Piazzole"), this);
    auto* b = new QVBoxLayout(butts);
    for (QPushButton* p : {BitBtn6, BitBtn7, BitBtn8, BitBtn21}) b->addWidget(p);
    b->addStretch();
    auto* entrants = new QGroupBox(QStringLiteral("Iscritti"), this);
    auto* e = new QVBoxLayout(entrants);
    e->addWidget(BitBtn15);
    e->addWidget(BitBtn19);
    e->addStretch();
    auto* rankings = new QGroupBox(QStringLiteral("Classifiche"), this);
    auto* r = new QGridLayout(rankings);
    r->addWidget(BitBtn10, 0, 0, 1, 2);
    r->addWidget(BitBtn28, 1, 0, 1, 2);
    r->addWidget(new QLabel(QStringLiteral("Stampa fino alla posizione"), rankings), 2, 0);
    r->addWidget(UpDown3, 2, 1);
    r->addWidget(BitBtn26, 3, 0, 1, 2);
    r->addWidget(BitBtn27, 4, 0, 1, 2);
    r->addWidget(btnCompagnie, 5, 0, 1, 2);
    r->addWidget(btnAttestati, 6, 0, 1, 2);
    r->setRowStretch(7, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(butts);
    // the desk's sheets under the entrants' lists: the page keeps three columns
    auto* lists = new QVBoxLayout;
    lists->addWidget(entrants);
    lists->addWidget(desk);
    layout->addLayout(lists);
    layout->addWidget(rankings);
    layout->addStretch();
}

// Read from the record at each call and not stored, so a click follows whichever competition the
// record is on by then.
qint64 PrintsPage::competition() const {
    return m_tbGara.field(QStringLiteral("GA_ID")).asInteger();
}

void PrintsPage::ShowSpecialButtons() {
    fillReceiptCompanies();
    QPushButton* const buttons[] = {BitBtn26, BitBtn27};
    // Field names count from 1, the array from 0: n = 2 reads GA_USA_SPEC_2 and GA_NOME_SPEC_2 and
    // sets buttons[1], BitBtn27.
    for (int n = 1; n <= 2; ++n) {
        const QString number = QString::number(n);
        const ds::Field& used = m_tbGara.field(QStringLiteral("GA_USA_SPEC_") + number);
        const ds::Field& name = m_tbGara.field(QStringLiteral("GA_NOME_SPEC_") + number);
        QPushButton* button = buttons[n - 1];
        button->setVisible(reports::usesSpecialRanking(used.value()));
        // Replaces the constructor's caption; a null name falls back on the number, as in "Stampa
        // classifica speciale 1".
        button->setText(name.isNull() ? QStringLiteral("Stampa classifica speciale ") + number
                                      : QStringLiteral("Stampa classifica ") + name.asString());
    }
}

void PrintsPage::fillReceiptCompanies() {
    // Taken before clear, which drops the selection. The code is remembered, not the index, since
    // the list may come back with other companies in it.
    const QString chosen = cbRicevute->currentData().toString();
    cbRicevute->clear();
    // Carries no code: read back as a string it is empty, and Receipts adds no company filter for
    // an empty code.
    cbRicevute->addItem(QStringLiteral("Tutte le compagnie"), QVariant());
    // the entrants of no company get theirs with everybody's
    for (const reports::Receipts::Company& c :
         reports::Receipts::companies(m_data.trTrivolaMain, competition()))
        if (!c.code.isEmpty())
            cbRicevute->addItem(
                c.name.isEmpty() ? c.code : c.code + QString::fromUtf8(" – ") + c.name, c.code);
    // A company found again at index 4 is reselected; one that is gone gives -1 and the box stays
    // on entry 0, "Tutte le compagnie", which became current when added to the emptied box.
    if (const int again = cbRicevute->findData(chosen); again > 0 && !chosen.isNull())
        cbRicevute->setCurrentIndex(again);
}

// Calls make before returning, so the handlers' lambdas may capture their locals by reference. If
// make throws, onPreview is not reached.
void PrintsPage::print(const std::function<report::PreparedReport()>& make) {
    report::PreparedReport printout;
    {
        // The inner block ends the busy cursor before onPreview, whose default window stays open
        // as long as the user reads it.
        ui::BusyCursor busy;
        printout = make();
    }
    onPreview(std::move(printout));
}

// The kinds are 1 for BitBtn6, 2 for BitBtn7, 3 for BitBtn8 and 4 for BitBtn21. The roles are
// checked first, so a refusal leaves no passcodes issued.
void PrintsPage::buttReport(int kind) {
    if (!m_roles.CheckButtRoles(competition())) return;
    // the envelopes and labels carry the butts' passcodes: a butt without one gets it now
    if (kind == 3 || kind == 4) reports::issueMissingPasscodes(m_data, competition());
    // Asked again at every print, because the service may have started or stopped since the last
    // one.
    m_reports.setServiceUrl(serviceUrl ? serviceUrl() : QString());
    print([&] { return m_reports.PrintButtReport(competition(), kind); });
}

void PrintsPage::BitBtn8Click() {
    buttReport(3);
}
void PrintsPage::BitBtn21Click() {
    buttReport(4);
}
void PrintsPage::BitBtn7Click() {
    buttReport(2);
}
void PrintsPage::BitBtn6Click() {
    buttReport(1);
}

void PrintsPage::BitBtn15Click() {
    print([&] { return m_reports.PrintEntrantsByCompany(competition()); });
}

// m_includeWaiting is called at click time, so the summary follows the check box as it stands
// then. It is called without a test: the constructor must receive a callable one.
void PrintsPage::BitBtn19Click() {
    print([&] { return m_reports.PrintClassSummary(competition(), m_includeWaiting()); });
}

// The ranking prints what was prepared: when scores changed since, the user says first
// whether that is what he wants.
bool PrintsPage::rankingWanted() {
    // Callers ask before entering print, so the question does not appear under the busy cursor;
    // false ends the click with nothing prepared.
    return scoring::goOnWithStaleRanking(m_data.trTrivolaMain, competition(), m_prompter,
                                         QStringLiteral("Stampare comunque la classifica?"));
}

void PrintsPage::BitBtn10Click() {
    if (!rankingWanted()) return;
    // -1 lies outside the 0 to 1000 of UpDown3, so it cannot be confused with a limit chosen for
    // BitBtn28.
    print([&] { return m_reports.PrintRanking(competition(), -1); });
}

void PrintsPage::BitBtn28Click() {
    if (!rankingWanted()) return;
    // Parses the displayed text, so a prefix or suffix given to the spin box would turn the limit
    // into 0.
    const int limit = UpDown3->text().toInt();
    print([&] { return m_reports.PrintRanking(competition(), limit); });
}

void PrintsPage::BitBtn26Click() {
    print([&] { return m_reports.PrintSpecialRanking(competition(), 1); });
}

void PrintsPage::BitBtn27Click() {
    print([&] { return m_reports.PrintSpecialRanking(competition(), 2); });
}

// If the user goes on with a stale ranking, companyRankingJob adds "(provvisoria)" to its title.
void PrintsPage::btnCompagnieClick() {
    if (!rankingWanted()) return;
    print([&] { return m_reports.PrintCompanyRanking(competition()); });
}

// UpDown3 has no say here: certificatesJob takes stored positions up to 3, so positions 1, 2, 3, 3
// give four certificates.
void PrintsPage::btnAttestatiClick() {
    if (!rankingWanted()) return;
    print([&] { return m_reports.PrintCertificates(competition()); });
}

void PrintsPage::btnAccettazioneClick() {
    print([&] { return m_reports.PrintAcceptance(competition()); });
}

// "Tutte le compagnie" issues a receipt to each company with something to list, a company's
// entry to that company alone. Not under the busy cursor: the receipts may ask first.
void PrintsPage::btnRicevuteClick() {
    const QString code = cbRicevute->currentData().toString();
    onPreview(m_reports.PrintNewReceipts(competition(), code, m_prompter));
}

void PrintsPage::btnRistampaClick() {
    // Receipt numbers run separately in each competition, so the number identifies a receipt only
    // together with the competition's id.
    const qint64 number = spRistampa->value();
    print([&] { return m_reports.PrintReceiptAgain(competition(), number); });
}

void PrintsPage::btnIncassiClick() {
    print([&] { return m_reports.PrintTakings(competition()); });
}
