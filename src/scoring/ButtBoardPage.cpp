/*
 * Joins a board of butts to the widgets that show and change it. The constructor builds the
 * controls and wires the buttons, the keys and the view's signals to the page's methods. A change
 * arrives as a request, goes to m_board and ends in changed(), which has the view lay itself out
 * again and brings the undo button and the counts up to date. The view reads the same m_board, so
 * it must be told after the board is read again, or its card positions belong to the old list.
 */
#include "scoring/ButtBoardPage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/ErrorReporting.h"
#include "scoring/ButtAssignment.h"

ButtBoardPage::ButtBoardPage(TData& data, ui::Prompter& prompter, competition::RandomSource& random,
                             std::function<qint64()> competition, QWidget* parent)
    : QWidget(parent), m_board(data, prompter, random), m_competition(std::move(competition)) {
    btnAggiorna = new QPushButton(QStringLiteral("Aggiorna"), this);
    btnAggiorna->setToolTip(QStringLiteral("Rilegge le piazzole salvate (F5)"));
    btnAnnulla = new QPushButton(QStringLiteral("Annulla spostamento"), this);
    btnAnnulla->setEnabled(false);
    auto* companyLabel = new QLabel(QStringLiteral("Max per compagnia"), this);
    spCompagnia = new QSpinBox(this);
    spCompagnia->setRange(0, 99);
    // Set before valueChanged is connected below, so the default reaches the board through
    // showBoard() and not through the signal.
    spCompagnia->setValue(scoring::ButtAssignment::DefaultCompanyMax);
    spCompagnia->setToolTip(
        QStringLiteral("Arcieri della stessa compagnia oltre i quali "
                       "l'intestazione della piazzola si colora (0: nessun "
                       "limite)"));
    companyLabel->setBuddy(spCompagnia);
    lblStato = new QLabel(this);
    auto* help = new QLabel(
        QStringLiteral("Trascinare un arciere su un'altra piazzola per spostarlo (con il suo "
                       "gruppo), l'intestazione di una piazzola su un'altra per scambiarle. Da "
                       "tastiera: frecce, Invio prende e posa, un numero sceglie la piazzola, "
                       "Esc annulla."),
        this);
    help->setWordWrap(true);

    view = new ButtBoardView(m_board, this);
    scroll = new QScrollArea(this);
    // The scroll area puts the view under its viewport. Being resizable, the view follows the
    // viewport's width, while the minimum height it sets for itself decides when there is
    // something to scroll.
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    scroll->setFocusProxy(view);

    auto* top = new QHBoxLayout;
    top->addWidget(btnAggiorna);
    top->addWidget(btnAnnulla);
    top->addSpacing(12);
    top->addWidget(companyLabel);
    top->addWidget(spCompagnia);
    top->addSpacing(12);
    top->addWidget(lblStato, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(help);
    layout->addWidget(scroll, 1);

    ui::connectGuarded(btnAggiorna, &QPushButton::clicked, this, &ButtBoardPage::refresh);
    ui::connectGuarded(btnAnnulla, &QPushButton::clicked, this, &ButtBoardPage::undo);
    // the keys act at once (a button's own shortcut clicks it only after its animation)
    auto* refreshKey = new QAction(this);
    refreshKey->setShortcut(QKeySequence(Qt::Key_F5));
    // The key works while the focus is on the page or on a widget inside it; F5 pressed elsewhere
    // in the window does not reach this action.
    refreshKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refreshKey);
    ui::connectGuarded(refreshKey, &QAction::triggered, this, &ButtBoardPage::refresh);
    auto* undoKey = new QAction(this);
    undoKey->setShortcut(QKeySequence(QKeySequence::Undo));
    undoKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(undoKey);
    ui::connectGuarded(undoKey, &QAction::triggered, this, &ButtBoardPage::undo);
    ui::connectGuarded(view, &ButtBoardView::moveRequested, this, &ButtBoardPage::moveEntrant);
    ui::connectGuarded(view, &ButtBoardView::swapRequested, this, &ButtBoardPage::swapButts);
    connect(view, &ButtBoardView::hint, this, [this](const QString& text) {
        // An empty hint means that nothing is picked up any more, so the counts return to the
        // label they share with the hints.
        if (text.isEmpty())
            showCounts();
        else
            lblStato->setText(text);
    });
    connect(spCompagnia, &QSpinBox::valueChanged, this, [this](int limit) {
        m_board.setCompanyLimit(limit);
        // The limit changes the headers' text and colours but not the size of a card, so a repaint
        // is enough.
        view->update();
        showCounts();
    });
}

void ButtBoardPage::showBoard() {
    m_board.setCompanyLimit(spCompagnia->value());
    // coming back to the same competition is a reading again, not a new board: the move to
    // take back stays, as the organiser may have left only to look at another page
    const qint64 competition = m_competition();
    if (competition == m_board.competition())
        m_board.refresh();
    else
        m_board.open(competition);
    changed();
    view->setFocus(Qt::OtherFocusReason);
}

void ButtBoardPage::refresh() {
    m_board.refresh();
    changed();
}

void ButtBoardPage::moveEntrant(qint64 card, qint64 butt) {
    m_board.moveEntrant(card, butt);  // a refusal was said and the board read again
    changed();
}

void ButtBoardPage::swapButts(qint64 butt, qint64 other) {
    m_board.swapButts(butt, other);
    changed();
}

void ButtBoardPage::undo() {
    // The Ctrl+Z action stays enabled when the button is not, so the check is needed here too.
    if (!m_board.canUndo()) return;
    m_board.undo();
    changed();
}

void ButtBoardPage::changed() {
    // The view goes first: if it drops a pick it sends an empty hint, and the counts written last
    // replace whatever the label held.
    view->boardChanged();
    btnAnnulla->setEnabled(m_board.canUndo());
    btnAnnulla->setToolTip(m_board.canUndo()
                               ? QStringLiteral("Annulla %1 (Ctrl+Z)").arg(m_board.undoText())
                               : QString());
    showCounts();
}

void ButtBoardPage::showCounts() {
    int present = 0;
    int broken = 0;
    int withoutButt = 0;
    for (const scoring::BoardButt& b : m_board.butts()) {
        if (b.number == -1) {
            // Archers under -1 are told apart and meet no limits: butts with 4 and 3 present and 2
            // archers under -1 give "7 arcieri sulle piazzole, 2 senza piazzola".
            withoutButt = b.present;
            continue;
        }
        present += b.present;
        // A butt that breaks two limits still counts once. Wrong roles are counted apart below, so
        // the same butt can appear in both figures.
        if (m_board.overfull(b) || m_board.underfull(b) || m_board.companyBroken(b)) ++broken;
    }
    QString text = QStringLiteral("%1 arcieri sulle piazzole, %2 senza piazzola")
                       .arg(present)
                       .arg(withoutButt);
    if (broken > 0) text += QStringLiteral("; %1 piazzole fuori dai limiti").arg(broken);
    if (const int roles = m_board.buttsWithWrongRoles(); roles > 0)
        text += QStringLiteral("; %1 senza %2 caposquadra e %3 segnapunti")
                    .arg(roles == 1 ? QStringLiteral("1 piazzola")
                                    : QStringLiteral("%1 piazzole").arg(roles),
                         QString::number(scoring::ButtBoard::CaptainsPerButt),
                         QString::number(scoring::ButtBoard::MarkersPerButt));
    lblStato->setText(text);
}
