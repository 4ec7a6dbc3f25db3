#include "ButtsPage.h"
#include "RankingState.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "competition/IscrittoForm.h"
#include "core/Data.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/Decorations.h"
#include "platform/ui/ErrorReporting.h"
#include "scoring/PiazzolaForm.h"
#include "scoring/RisultatiForm.h"

namespace {

// Both enums number the columns in the order of the lists given to the grid models below. The
// style methods get nothing but that number, so a column moved or inserted there must be moved
// here too.
enum ButtColumn { Piazz, NumIscritti };
enum EntrantColumn { CS, Agg, Tessera, Nome, Cl, Cat, Comp };

QLabel* redNotice(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

}  // namespace

ButtsPage::ButtsPage(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                     competition::RandomSource& random, ds::Dataset& tbGara, ds::Dataset& entrants,
                     QWidget* parent)
    : QWidget(parent),
      m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_random(random),
      m_gara(tbGara),
      m_entrants(entrants),
      m_list(data, trGara),
      m_roles(data, trGara, prompter),
      m_ranking(trGara, prompter) {
    // left: the assignment and the ranking
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    UpDown1 = new QSpinBox(left);
    UpDown1->setObjectName(QStringLiteral("EDNumCons"));
    UpDown2 = new QSpinBox(left);
    UpDown2->setObjectName(QStringLiteral("EDMaxCompagnia"));
    UpDown2->setRange(0, 32767);
    auto labelled = [left, leftLayout](const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, left);
        label->setWordWrap(true);
        label->setBuddy(control);
        leftLayout->addWidget(label);
        leftLayout->addWidget(control);
    };
    labelled(QString::fromUtf8("N° medio di arcieri per piazzola desiderato"), UpDown1);
    labelled(QString::fromUtf8("N° max arcieri stessa compagnia in piazzola"), UpDown2);
    BitBtn5 = new QPushButton(QStringLiteral("Prepara piazzole"), left);
    BitBtn20 = new QPushButton(QStringLiteral("Rimuovi piazzole"), left);
    BitBtn9 = new QPushButton(QStringLiteral("Prepara classifica"), left);
    BitBtn25 = new QPushButton(QStringLiteral("Prepara classifiche\nspeciali"), left);
    BitBtn25->hide();
    btnEsporta = new QPushButton(QStringLiteral("Esporta classifica"), left);
    btnRisultati = new QPushButton(QStringLiteral("Schermo risultati"), left);
    for (QPushButton* b : {BitBtn5, BitBtn20, BitBtn9, BitBtn25, btnEsporta, btnRisultati})
        leftLayout->addWidget(b);
    // words, not a colour alone: the line says what is wrong and what to press
    lblClassifica = redNotice(QStringLiteral("⚠ ") + scoring::staleRankingText(), left);
    lblClassifica->setObjectName(QStringLiteral("lblClassifica"));
    lblClassifica->hide();
    leftLayout->addWidget(lblClassifica);
    leftLayout->addStretch();

    // middle: the butts
    auto* middle = new QWidget(this);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    RxDBGrid2 = new ui::DatasetGrid(middle);
    auto* buttModel = new ui::DatasetModel(
        &m_list.qPiazzole,
        {{QStringLiteral("Piazz."), QStringLiteral("IS_PIAZZOLA"),
          [](const QVariant& v, int) { return scoring::ButtList::ButtText(v); },
          Qt::AlignRight | Qt::AlignVCenter, 60},
         {QStringLiteral("Num. Iscritti"),
          QStringLiteral("PRESENTI"),
          {},
          Qt::AlignRight | Qt::AlignVCenter,
          80},
         // the scores a group's phone sent, until the desk has checked them on the card
         {QStringLiteral("Telefono"),
          QStringLiteral("IS_PIAZZOLA"),
          [this](const QVariant& v, int) {
              return scoring::ButtPhones::StateText(m_phoneStates.value(v.toLongLong()));
          },
          Qt::AlignLeft | Qt::AlignVCenter,
          150}},
        RxDBGrid2);
    buttModel->cellStyle = [this](int row, int column) { return buttStyle(row, column); };
    RxDBGrid2->setModel(buttModel);
    middleLayout->addWidget(RxDBGrid2, 1);
    middleLayout->addWidget(redNotice(
        QStringLiteral("Per inserire i punteggi fare doppio click sulla piazzola desiderata"),
        middle));
    middle->setMaximumWidth(330);

    // right: the entrants of the butt
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RxDBGrid3 = new ui::DatasetGrid(right);
    auto* entrantModel = new ui::DatasetModel(
        &m_list.qIscrInPiazz,
        {{QStringLiteral("CS"), QStringLiteral("AR_CS"),
          [](const QVariant& v, int) { return scoring::ButtList::QualifiedText(v); },
          Qt::AlignCenter, 30},
         {QStringLiteral("Agg"),
          QStringLiteral("C_AGGREGAZIONE"),
          {},
          Qt::AlignLeft | Qt::AlignVCenter,
          70},
         {QStringLiteral("Tessera"),
          QStringLiteral("IS_TESSERA"),
          {},
          Qt::AlignRight | Qt::AlignVCenter,
          70},
         {QStringLiteral("Nome"),
          QStringLiteral("ARCIERE"),
          {},
          Qt::AlignLeft | Qt::AlignVCenter,
          200},
         {QStringLiteral("Cl."),
          QStringLiteral("IS_CLASSE"),
          {},
          Qt::AlignLeft | Qt::AlignVCenter,
          40},
         {QStringLiteral("Cat."),
          QStringLiteral("IS_CATEG"),
          {},
          Qt::AlignLeft | Qt::AlignVCenter,
          40},
         {QStringLiteral("Comp."),
          QStringLiteral("AR_COMPAGNIA"),
          {},
          Qt::AlignLeft | Qt::AlignVCenter,
          60}},
        RxDBGrid3);
    entrantModel->cellStyle = [this](int row, int column) { return entrantStyle(row, column); };
    RxDBGrid3->setModel(entrantModel);
    rightLayout->addWidget(RxDBGrid3, 1);
    rightLayout->addWidget(redNotice(
        QStringLiteral("Per cambiare piazzola manualmente o per inserire i punteggi finali fare "
                       "doppio click sull'arciere e modificarne i dati."),
        right));
    auto* roleButtons = new QHBoxLayout;
    BitBtn24 = new QPushButton(QStringLiteral("Verifica accoppiamenti"), right);
    BitBtn14 = new QPushButton(QStringLiteral("Imposta/togli caposquadra"), right);
    BitBtn16 = new QPushButton(QStringLiteral("Imposta/Togli marcatore"), right);
    for (QPushButton* b : {BitBtn24, BitBtn14, BitBtn16}) roleButtons->addWidget(b);
    rightLayout->addLayout(roleButtons);

    // the legends along the top
    auto* legends = new QGridLayout;
    const struct {
        QColor colour;
        const char* caption;
    } legend[] = {{Colors::Overfull, "Piazz. con arcieri in eccesso"},
                  {Colors::Underfull, "Piazz. con arcieri in difetto"},
                  {Colors::ScoresIn, "Punteggi inseriti"},
                  {Colors::Captain, "Caposquadra"},
                  {Colors::Marker, "Marcatore"},
                  {Colors::Unconfirmed, "Non confermato"},
                  {Colors::Absent, "Assente"},
                  {Colors::Waiting, "In attesa"},
                  {Colors::Cub, "CUM/CUF"},
                  {Colors::Scout, "SCM/SCF"}};
    int i = 0;
    for (const auto& l : legend) {
        legends->addWidget(ui::colourLegend(l.colour, QString::fromUtf8(l.caption), this), i / 5,
                           i % 5);
        ++i;
    }

    auto* grids = new QHBoxLayout;
    grids->addWidget(left);
    grids->addWidget(middle);
    grids->addWidget(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(legends);
    layout->addLayout(grids, 1);

    ui::connectGuarded(BitBtn5, &QPushButton::clicked, this, &ButtsPage::BitBtn5Click);
    ui::connectGuarded(BitBtn20, &QPushButton::clicked, this, &ButtsPage::BitBtn20Click);
    ui::connectGuarded(BitBtn9, &QPushButton::clicked, this, &ButtsPage::BitBtn9Click);
    ui::connectGuarded(BitBtn25, &QPushButton::clicked, this, &ButtsPage::BitBtn25Click);
    ui::connectGuarded(BitBtn14, &QPushButton::clicked, this, &ButtsPage::BitBtn14Click);
    ui::connectGuarded(BitBtn16, &QPushButton::clicked, this, &ButtsPage::BitBtn16Click);
    ui::connectGuarded(BitBtn24, &QPushButton::clicked, this, &ButtsPage::BitBtn24Click);
    ui::connectGuarded(btnEsporta, &QPushButton::clicked, this, &ButtsPage::BitBtn18Click);
    ui::connectGuarded(btnRisultati, &QPushButton::clicked, this, &ButtsPage::btnRisultatiClick);
    ui::connectGuarded(RxDBGrid2, &ui::DatasetGrid::chosen, this, &ButtsPage::RxDBGrid2DblClick);
    ui::connectGuarded(RxDBGrid3, &ui::DatasetGrid::chosen, this, &ButtsPage::RxDBGrid3DblClick);
    ui::addCsvExport(RxDBGrid2, QStringLiteral("Piazzole"), data.ProtectedOutputs(), &prompter);
    ui::addCsvExport(RxDBGrid3, QStringLiteral("Iscritti in piazzola"), data.ProtectedOutputs(),
                     &prompter);
}

// Read from the current record each time, so an action follows the record on which m_gara stands.
qint64 ButtsPage::competition() const {
    return m_gara.field(QStringLiteral("GA_ID")).asInteger();
}

// The maximum goes before the minimum; both are plain integers, so a swap would compile.
void ButtsPage::openList() {
    m_list.open(competition(), m_gara.field(QStringLiteral("GA_NUMMAX")).asInteger(),
                m_gara.field(QStringLiteral("GA_NUMMIN")).asInteger());
}

// Each showing puts both spin boxes back to their defaults, so a number chosen earlier does not
// survive leaving the page.
void ButtsPage::TabSheet3Show() {
    const qint64 most = m_gara.field(QStringLiteral("GA_NUMMAX")).asInteger();
    const qint64 least = m_gara.field(QStringLiteral("GA_NUMMIN")).asInteger();
    openList();
    // Range before value, because setValue clamps to the range in force. The std::max keeps the
    // bounds in order: least 3 and most 6 give 3 to 6, while least 6 and most 0 give 6 to 6.
    UpDown1->setRange(static_cast<int>(least), static_cast<int>(std::max(least, most)));
    UpDown1->setValue(scoring::ButtAssignment::DefaultAverage(most, least));
    UpDown2->setValue(scoring::ButtAssignment::DefaultCompanyMax);
    showRankingState();
}

void ButtsPage::showRankingState() {
    m_phoneStates = scoring::ButtPhones::States(m_tr, competition());
    RxDBGrid2->viewport()->update();
    lblClassifica->setVisible(scoring::rankingState(m_tr, competition()) ==
                              scoring::RankingState::Stale);
}

void ButtsPage::TabSheet3Hide() {
    m_list.close();
}

// For a list that is already open: refresh gets no limits, while openList passes those of the
// competition record anew.
void ButtsPage::reopen() {
    m_list.refresh();
    showRankingState();
}

void ButtsPage::BitBtn5Click() {
    scoring::ButtAssignment run(m_data, m_tr, m_prompter, m_random);
    // Closed during the run, which assigns the butts the list shows; both ways out below open it
    // again.
    m_list.close();
    try {
        // Belongs to the try block, so the busy state ends before the list is opened again and
        // before the error goes on to the caller.
        ui::BusyCursor busy;
        run.run(competition(), m_entrants, UpDown1->value(), UpDown2->value());
    } catch (...) {
        openList();  // the page shows what is stored, also after a failure
        throw;
    }
    openList();
}

void ButtsPage::BitBtn20Click() {
    ui::BusyCursor busy;
    if (m_roles.RemoveAll(competition())) reopen();
}

void ButtsPage::BitBtn9Click() {
    ui::BusyCursor busy;
    m_ranking.PrepareRanking(competition());
    showRankingState();
}

void ButtsPage::BitBtn25Click() {
    ui::BusyCursor busy;
    m_ranking.PrepareSpecialRankings(competition());
}

void ButtsPage::BitBtn14Click() {
    const ds::Dataset& e = m_list.qIscrInPiazz;
    if (!m_list.hasButt() || !e.isActive() || e.isEmpty()) return;
    // The role passed is the one in the list, so the list must be reloaded after a change. An
    // archer shown with 0 becomes 2; without reopen a second press would send 0 again and not take
    // the role away.
    if (m_roles.ToggleCaptain(competition(), m_list.currentButt(),
                              e.field(QStringLiteral("IS_TESSERA")).asInteger(),
                              static_cast<int>(e.field(QStringLiteral("IS_CAPOSQ")).asInteger())))
        reopen();
}

void ButtsPage::BitBtn16Click() {
    const ds::Dataset& e = m_list.qIscrInPiazz;
    if (!m_list.hasButt() || !e.isActive() || e.isEmpty()) return;
    // The class goes along so that ToggleMarker can ask about cubs and scouts; as with the
    // captain, the role in the list decides the direction.
    if (m_roles.ToggleMarker(competition(), m_list.currentButt(),
                             e.field(QStringLiteral("IS_TESSERA")).asInteger(),
                             static_cast<int>(e.field(QStringLiteral("IS_CAPOSQ")).asInteger()),
                             e.field(QStringLiteral("IS_CLASSE")).asString()))
        reopen();
}

void ButtsPage::BitBtn18Click() {
    // An empty std::function throws when called, so the button does nothing until a handler is
    // assigned.
    if (exportRanking) exportRanking(*this);
}

void ButtsPage::btnRisultatiClick() {
    if (m_results) {
        // the desk closes what it opened: the screen may be on a projector nobody at the desk
        // can reach with a key
        m_results->close();
        return;
    }
    // a window of its own that goes with the competition window
    m_results = new TRisultatiForm(m_data, competition(), this);
    btnRisultati->setText(QStringLiteral("Chiudi schermo risultati"));
    connect(m_results, &QObject::destroyed, btnRisultati, [button = btnRisultati] {
        button->setText(QStringLiteral("Schermo risultati"));
    });
    m_results->showOnScreen(screen());
}

QString ButtsPage::templateFile() const {
    return m_templateFile.isEmpty() ? QDir(QCoreApplication::applicationDirPath())
                                          .filePath(QStringLiteral("ClassificaFiarc.xls"))
                                    : m_templateFile;
}

void ButtsPage::BitBtn24Click() {
    m_roles.VerifyPairings(competition());
}

void ButtsPage::RxDBGrid2DblClick() {
    if (!m_list.hasButt()) return;
    {
        // The inner block ends the form and its own transaction before the list is read again. The
        // result of exec is not used, so the reload also follows Annulla.
        TPiazzolaForm form(m_data, m_random, competition(), m_list.currentButt(), this);
        form.exec();
    }
    reopen();
}

void ButtsPage::RxDBGrid3DblClick() {
    const ds::Dataset& e = m_list.qIscrInPiazz;
    if (!e.isActive() || e.isEmpty()) return;
    // The null pointer stands where TPiazzolaForm passes its own transaction. The list is reloaded
    // in any case, as the archer may have been moved to another butt.
    TIscrittoForm::execute(m_data, m_random, nullptr, false,
                           e.field(QStringLiteral("IS_TESSERA")).asInteger(), competition(), this);
    reopen();
}

ui::CellStyle ButtsPage::buttStyle(int row, int column) const {
    ui::CellStyle style;
    style.bold = row == m_list.qPiazzole.recNo();
    style.text = Qt::black;
    style.background = m_list.ButtColour(row, column == Piazz);
    if (column == 2) {
        const qint64 butt =
            m_list.qPiazzole.valueAt(row, m_list.qPiazzole.field(QStringLiteral("IS_PIAZZOLA")))
                .toLongLong();
        if (m_phoneStates.value(butt) == scoring::PhoneState::ToVerify)
            style.background = Colors::PhoneToVerify;
    }
    return style;
}

ui::CellStyle ButtsPage::entrantStyle(int row, int column) const {
    ui::CellStyle style;
    if (row == m_list.qIscrInPiazz.recNo()) {
        style.bold = true;
        style.text = Qt::black;
    }
    using C = scoring::ButtList::EntrantColumn;
    // C is the list's own enum, not the one above with the same name: column 2 becomes Card, 4
    // becomes Klass and the rest Other.
    style.background = m_list.EntrantColour(row, column == Tessera ? C::Card
                                                 : column == Cl    ? C::Klass
                                                                   : C::Other);
    return style;
}
