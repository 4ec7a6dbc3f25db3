/*
 * Runs the web service of one competition and shows what the phones do through it. Each action of
 * the desk on the passcodes or states writes in a short transaction of its own, commits, and then
 * has showPage read everything again, so the tables are only a picture of the database. Scores
 * saved by phones come back as a signal of the service and lead to the same showPage, queued.
 * showService looks after the other half, the address, the QR code and the start button, going
 * only by whether the service is running.
 */
#include "web/PhonesPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/QrCode.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ErrorReporting.h"
#include "scoring/ButtPhones.h"

namespace {

// Read-only, with one whole row selected at a time: selectedButt relies on this when it takes the
// current row as the desk's choice.
QTableWidget* table(const QStringList& headings, QWidget* parent) {
    auto* t = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

}  // namespace

// The competition comes as a function and is asked for at each use, so the page follows the id the
// window has at that moment. Nothing is read from the database here: the tables stay empty until
// showPage is called, and m_service stays null until the first start.
PhonesPage::PhonesPage(TData& data, ui::Prompter& prompter, std::function<qint64()> competition,
                       QWidget* parent)
    : QWidget(parent), m_data(data), m_prompter(prompter), m_competition(std::move(competition)) {
    cbIndirizzo = new QComboBox(this);
    cbIndirizzo->setObjectName(QStringLiteral("cbIndirizzo"));
    // The bare address is kept as the item's data, because the visible text carries a remark that
    // QHostAddress could not parse. The network addresses are added first, so the first of them is
    // preselected, and the loopback address only when there is none.
    for (const QHostAddress& a : web::WebService::NetworkAddresses())
        cbIndirizzo->addItem(QStringLiteral("%1 (rete del club)").arg(a.toString()), a.toString());
    cbIndirizzo->addItem(QStringLiteral("127.0.0.1 (solo questo computer)"),
                         QStringLiteral("127.0.0.1"));
    edPorta = new QSpinBox(this);
    // Many systems reserve the ports below 1024 for privileged programs. The upper end is the
    // largest value of a quint16, so the cast at the start loses nothing.
    edPorta->setRange(1024, 65535);
    edPorta->setValue(8080);
    btnAvvia = new QPushButton(QStringLiteral("Avvia"), this);
    lblIndirizzo = new QLabel(this);
    lblIndirizzo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblIndirizzo->setWordWrap(true);
    imgQr = new QLabel(this);
    imgQr->setFixedSize(220, 220);
    imgQr->setAlignment(Qt::AlignCenter);
    cbDiretti = new QCheckBox(
        QStringLiteral("Accetta i punteggi dei telefoni senza verifica del banco"), this);

    auto* service = new QGroupBox(QStringLiteral("Servizio in rete"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Indirizzo:"), cbIndirizzo);
    form->addRow(QStringLiteral("Porta:"), edPorta);
    auto* serviceLeft = new QVBoxLayout;
    serviceLeft->addLayout(form);
    serviceLeft->addWidget(btnAvvia, 0, Qt::AlignLeft);
    serviceLeft->addWidget(lblIndirizzo);
    serviceLeft->addWidget(cbDiretti);
    serviceLeft->addStretch();
    auto* serviceLayout = new QHBoxLayout(service);
    serviceLayout->addLayout(serviceLeft, 1);
    serviceLayout->addWidget(imgQr);

    grPiazzole = table({QStringLiteral("Piazzola"), QStringLiteral("Codice"),
                        QStringLiteral("Telefono")},
                       this);
    grPiazzole->setObjectName(QStringLiteral("grPiazzole"));
    btnNuovoCodice = new QPushButton(QStringLiteral("Nuovo codice"), this);
    btnConferma = new QPushButton(QStringLiteral("Conferma piazzola"), this);
    btnRiapri = new QPushButton(QStringLiteral("Riapri ai telefoni"), this);
    auto* butts = new QGroupBox(QStringLiteral("Codici delle piazzole"), this);
    auto* buttsLayout = new QVBoxLayout(butts);
    buttsLayout->addWidget(grPiazzole, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnNuovoCodice, btnConferma, btnRiapri}) buttons->addWidget(b);
    buttons->addStretch();
    buttsLayout->addLayout(buttons);

    grRegistro = table({QStringLiteral("Ora"), QStringLiteral("Piazzola"),
                        QStringLiteral("Tessera"), QStringLiteral("Dispositivo"),
                        QStringLiteral("Esito"), QStringLiteral("Prima"),
                        QStringLiteral("Dopo")},
                       this);
    auto* log = new QGroupBox(QStringLiteral("Registro dei telefoni"), this);
    (new QVBoxLayout(log))->addWidget(grRegistro);

    auto* lower = new QHBoxLayout;
    lower->addWidget(butts, 2);
    lower->addWidget(log, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(service);
    layout->addLayout(lower, 1);

    ui::connectGuarded(btnAvvia, &QPushButton::clicked, this, &PhonesPage::btnAvviaClick);
    // Uses clicked and not toggled: clicked comes only from the user, so the setChecked in
    // showPage does not write the value back to the database.
    ui::connectGuarded(cbDiretti, &QCheckBox::clicked, this, &PhonesPage::cbDirettiClick);
    ui::connectGuarded(btnNuovoCodice, &QPushButton::clicked, this,
                       &PhonesPage::btnNuovoCodiceClick);
    ui::connectGuarded(btnConferma, &QPushButton::clicked, this, [this] { changeState(true); });
    ui::connectGuarded(btnRiapri, &QPushButton::clicked, this, [this] { changeState(false); });
    showService();
}

PhonesPage::~PhonesPage() = default;

// Address and port are locked while the service runs, because it took them once at the start and a
// later change would show something it does not listen on. To change them the desk stops it first.
void PhonesPage::showService() {
    const bool running = m_service && m_service->isRunning();
    btnAvvia->setText(running ? QStringLiteral("Ferma") : QStringLiteral("Avvia"));
    cbIndirizzo->setEnabled(!running);
    edPorta->setEnabled(!running);
    if (!running) {
        lblIndirizzo->setText(QString::fromUtf8(
            "Il servizio è fermo. Scegliere l'indirizzo di questo computer nella rete del club "
            "e avviarlo: i telefoni collegati allo stesso Wi-Fi aprono l'indirizzo mostrato."));
        imgQr->clear();
        return;
    }
    const QString url = m_service->url();
    // The path is joined to the url with nothing between them, so the url has to end with its own
    // slash. A single arg() fills all three places.
    lblIndirizzo->setText(QString::fromUtf8(
                              "In ascolto su %1\nRisultati: %1\nPunteggi delle piazzole: "
                              "%1piazzola")
                              .arg(url));
    // Scaling without smoothing keeps the edges of the squares sharp, which helps the phones'
    // cameras; keeping the aspect ratio leaves them square.
    imgQr->setPixmap(QPixmap::fromImage(core::QrCode(url).image(5)).scaled(
        imgQr->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

// The same button starts and stops. A stopped service object is kept but not started again: the
// next start replaces it with a new one, which gets the competition's id as it is then.
void PhonesPage::btnAvviaClick() {
    if (m_service && m_service->isRunning()) {
        m_service->stop();
        showService();
        return;
    }
    m_service = std::make_unique<web::WebService>(m_data.dbTrivola.database(), m_competition());
    // one group commit says so for each butt it saved: the page is read again once for all
    connect(m_service.get(), &web::WebService::scoresFromPhone, this, [this] {
        // If five butts are saved together, the first signal sets the flag and queues one call,
        // the other four return here, and the page is read once when the event loop gets to it.
        if (m_showQueued) return;
        m_showQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the reading, so that a score saved while showPage is at work
                // queues another reading instead of being missed.
                m_showQueued = false;
                // This call comes straight from the event loop, and an exception from the database
                // must not escape into it.
                ui::runGuarded([this] {
                    showPage();
                    return true;
                });
            },
            Qt::QueuedConnection);
    });
    web::WebService::Settings settings;
    settings.address = QHostAddress(cbIndirizzo->currentData().toString());
    settings.port = static_cast<quint16>(edPorta->value());
    // A failed start, such as on a port already taken, drops the new object, so that the page
    // shows the stopped state and leaves address and port open to another choice. The error is
    // then thrown on to the caller.
    try {
        m_service->start(settings);
    } catch (...) {
        m_service.reset();
        showService();
        throw;
    }
    showService();
    showPage();
}

// All the reading is done and the transaction closed before the tables are touched. A read that
// throws thus leaves the page as it was, and no transaction stays open during the drawing.
void PhonesPage::showPage() {
    const qint64 competition = m_competition();
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    const QVector<scoring::ButtPasscode> codes = scoring::ButtPhones::Passcodes(tr, competition);
    const QVector<scoring::PhoneLogLine> lines = scoring::ButtPhones::LogLines(tr, competition);
    const bool direct = scoring::ButtPhones::AcceptsDirectly(tr, competition);
    tr.commit();
    // The choice is remembered by butt number, not by row, and taken before the rows are
    // rewritten: if butt 7 moves down a row, the selection moves with it.
    const qint64 selected = selectedButt();
    grPiazzole->setRowCount(static_cast<int>(codes.size()));
    for (int r = 0; r < codes.size(); ++r) {
        grPiazzole->setItem(r, 0, new QTableWidgetItem(QString::number(codes[r].butt)));
        grPiazzole->setItem(r, 1, new QTableWidgetItem(codes[r].code));
        auto* state = new QTableWidgetItem(scoring::ButtPhones::StateText(codes[r].state));
        // The items are made anew at each reading, so the colour goes by itself once the butt is
        // no longer to be verified.
        if (codes[r].state == scoring::PhoneState::ToVerify)
            state->setBackground(Colors::PhoneToVerify);
        grPiazzole->setItem(r, 2, state);
        if (codes[r].butt == selected) grPiazzole->selectRow(r);
    }
    grRegistro->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        // With three lines, row 0 takes lines[2] and row 2 takes lines[0].
        const scoring::PhoneLogLine& l = lines[lines.size() - 1 - r];  // the newest first
        // A butt of 0 or less and a card of 0 mean that the line has none, and their cells stay
        // blank.
        const QStringList cells{l.at.toString(QStringLiteral("HH:mm:ss")),
                                l.butt > 0 ? QString::number(l.butt) : QString(),
                                l.card != 0 ? QString::number(l.card) : QString(),
                                l.device, l.outcome, l.before, l.after};
        for (int c = 0; c < cells.size(); ++c) grRegistro->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    grRegistro->resizeColumnsToContents();
    cbDiretti->setChecked(direct);
}

// Returns 0 when no row is chosen, which the callers take as nothing to do. The number is read
// back from the text of the first column, so that column must go on holding the plain butt number.
qint64 PhonesPage::selectedButt() const {
    const int row = grPiazzole->currentRow();
    if (row < 0 || !grPiazzole->item(row, 0)) return 0;
    return grPiazzole->item(row, 0)->text().toLongLong();
}

// The box has already changed when the click arrives, so the choice is only stored and the page is
// not read again.
void PhonesPage::cbDirettiClick(bool checked) {
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ButtPhones::SetAcceptsDirectly(tr, m_competition(), checked);
    tr.commit();
}

void PhonesPage::btnNuovoCodiceClick() {
    const qint64 butt = selectedButt();
    if (butt <= 0) return;
    if (m_prompter.ask(QString::fromUtf8("Dare un nuovo codice alla piazzola %1? Quello di ora "
                                         "smette subito di funzionare.")
                           .arg(butt),
                       QStringLiteral("Nuovo codice"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return;
    // Opened only after the answer, so that no transaction waits while the question is on the
    // screen.
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ButtPhones::IssueNew(tr, m_competition(), butt);
    tr.commit();
    showPage();
}

// Serves both buttons: true confirms the butt for the desk, false opens it to the phones again.
// The reading afterwards brings the new state into the table.
void PhonesPage::changeState(bool confirm) {
    const qint64 butt = selectedButt();
    if (butt <= 0) return;
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    if (confirm)
        scoring::ButtPhones::Confirm(tr, m_competition(), butt);
    else
        scoring::ButtPhones::Reopen(tr, m_competition(), butt);
    tr.commit();
    showPage();
}
