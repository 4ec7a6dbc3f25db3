/*
 * Builds the program's main window and runs its commands. The constructor makes the child-window
 * area first, then the actions, then the menus that hold them. Features plug in afterwards through
 * setHandler, setSettingsWindow and setData. Child windows enter by addChild, and their arrival,
 * departure or activation leads back to updateWindowMenu, which rebuilds the window list.
 * Settings, backup and restore work on the TData given by setData and do nothing while it is null.
 * Closing asks the children first and stores the window's placement only when none is left.
 */
#include "MainForm.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/BackupProgress.h"
#include "core/BackupRestore.h"
#include "core/Data.h"
#include "core/Version.h"
#include "core/WelcomeForm.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/Placement.h"

namespace {

const char* const kReminder =
    "Ricorda: prima di inserire gli iscritti ad una nuova gara aggiorna il database.\r\n"
    "                prima le compagnie\r\n"
    "                poi gli arcieri\r\n"
    "\r\n"
    "Scarica i files dal sito FIARC";

// The client area behind the child windows: the gradient and the reminder in raised letters.
class Background : public QMdiArea {
  public:
    using QMdiArea::QMdiArea;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        // The gradient runs from the top to the current viewport height and is made anew at each
        // paint, so it stretches with the window.
        QLinearGradient g(0, 0, 0, viewport()->height());
        g.setColorAt(0, Colors::GradientStart);
        g.setColorAt(1, Colors::GradientEnd);
        p.fillRect(viewport()->rect(), g);
        QFont f = font();
        f.setPointSize(16);
        f.setBold(true);
        p.setFont(f);
        // The text breaks its lines with "\r\n"; drawText needs only the "\n", so the "\r" is
        // dropped.
        const QString text = QString::fromUtf8(kReminder).remove(u'\r');
        // A margin of 24 pixels on every side: a viewport of 1000 x 600 leaves a box of 952 x 552.
        const QRect box = viewport()->rect().adjusted(24, 24, -24, -24);
        p.setPen(QColor(255, 255, 255, 200));  // light edge above, shadow below: raised
        p.drawText(box.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, text);
        p.setPen(QColor(60, 60, 90));
        p.drawText(box.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, text);
        // The face goes on last, over the light copy at -1 and the shadow at +2, so that only
        // their edges show around the letters.
        p.setPen(QColor(255, 255, 240));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        QMdiArea::paintEvent(event);
    }
};

QIcon toolIcon(QStyle* style, QStyle::StandardPixmap which) {
    return style->standardIcon(which);
}

}  // namespace

// The order matters: buildActions connects two actions to mdiArea, buildMenus adds the actions,
// and updateWindowMenu uses both the actions and mnuFinestre.
TMainForm::TMainForm(const QString& programDir, QWidget* parent)
    : QMainWindow(parent), m_programDir(programDir) {
    setWindowTitle(QStringLiteral("Trivola: di Marpeldi"));
    mdiArea = new Background(this);
    // QMdiArea::paintEvent fills the viewport with this brush after Background has drawn; any
    // opaque brush would cover the gradient and the reminder.
    mdiArea->setBackground(Qt::NoBrush);
    setCentralWidget(mdiArea);
    resize(1024, 720);

    buildActions();
    buildMenus();

    StatusPanel0 = new QLabel(this);
    StatusPanel0->setFixedWidth(400);
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setFixedWidth(50);
    statusBar()->addWidget(StatusPanel0);
    statusBar()->addWidget(StatusPanel1);
    StatusPanel0->setText(QStringLiteral("Ver. ") + core::GetVersionText(2) +
                          QStringLiteral("        "));

    // Keeps the check mark in the window list on the active child.
    ui::connectGuarded(mdiArea, &QMdiArea::subWindowActivated, this,
                       [this] { updateWindowMenu(); });
    updateWindowMenu();
    // Comes after the default size above, so that a stored placement wins over it.
    placement().restore(this);
}

// Made afresh for each use; the constructor and closeEvent share it, so both work on the same file
// and section.
ui::Placement TMainForm::placement() const {
    return ui::Placement(ui::Placement::fileFor(m_programDir, QStringLiteral("MainForm")),
                         QStringLiteral("MainForm"));
}

// The child windows are destroyed by the base class, when the members of TMainForm are already
// gone; a signal arriving then would run updateWindowMenu on a half-destroyed object.
TMainForm::~TMainForm() {
    // the area and its children still signal while the base class tears them down
    mdiArea->disconnect(this);
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) sub->disconnect(this);
}

void TMainForm::buildActions() {
    auto make = [this](const QString& caption, const QString& hint, QStyle::StandardPixmap icon) {
        auto* a = new QAction(caption, this);
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
        // SP_CustomBase serves here as the mark for "no icon".
        if (icon != QStyle::SP_CustomBase) a->setIcon(toolIcon(style(), icon));
        a->setEnabled(false);  // until a feature gives it its window
        return a;
    };
    const auto none = QStyle::SP_CustomBase;
    ElencoGare = make(QStringLiteral("Elenco Gare"), QStringLiteral("Elenco gare"),
                      QStyle::SP_FileDialogListView);
    NewGara = make(QStringLiteral("Nuova Gara"), QStringLiteral("Crea nuova gara"),
                   QStyle::SP_FileDialogNewFolder);
    ExitTrivola = make(QStringLiteral("Esci"), QString(), none);
    CompagnieList =
        make(QStringLiteral("Elenco compagnie"), QStringLiteral("Elenco compagnie"), none);
    ArcieriList = make(QStringLiteral("Elenco Arcieri"), QStringLiteral("Elenco Arcieri"), none);
    ImportaCompagnie = make(QStringLiteral("Aggiorna database compagnie"), QString(), none);
    ImportaArcieri = make(QStringLiteral("Aggiorna database arcieri"), QString(), none);
    NewArcher = make(QStringLiteral("Nuovo arciere..."), QStringLiteral("Nuovo arciere"),
                     QStyle::SP_FileIcon);
    NewCompany = make(QStringLiteral("Nuova Compagnia..."), QStringLiteral("Nuova compagnia"),
                      QStyle::SP_DirIcon);
    TipiGara = make(QStringLiteral("Tipi di Gara"), QString(), none);
    Classi = make(QStringLiteral("Classi"), QString(), none);
    Categorie = make(QStringLiteral("Categorie"), QString(), none);
    Impostazioni = make(QStringLiteral("Impostazioni..."), QString(), none);
    Info = make(QStringLiteral("Informazioni..."), QString(), none);
    BackupDatabase = make(QString::fromUtf8("Backup del database…"),
                          QStringLiteral("Salva una copia dell'intero database"), none);
    RestoreDatabase = make(QString::fromUtf8("Ripristino del database…"),
                           QStringLiteral("Ripristina il database da una copia"), none);
    Disponi = make(QStringLiteral("Disponi"), QString(), none);
    Chiudi = make(QStringLiteral("Chiudi"), QString(), none);

    // Actions whose work lies in this class are enabled here. Impostazioni is connected but waits
    // for setSettingsWindow; Disponi and Chiudi follow the number of child windows in
    // updateWindowMenu.
    ExitTrivola->setEnabled(true);
    connect(ExitTrivola, &QAction::triggered, this, &QWidget::close);
    Info->setEnabled(true);
    ui::connectGuarded(Info, &QAction::triggered, this, &TMainForm::InfoExecute);
    ui::connectGuarded(Impostazioni, &QAction::triggered, this, &TMainForm::ImpostazioniExecute);
    BackupDatabase->setEnabled(true);
    RestoreDatabase->setEnabled(true);
    ui::connectGuarded(BackupDatabase, &QAction::triggered, this, &TMainForm::BackupExecute);
    ui::connectGuarded(RestoreDatabase, &QAction::triggered, this, &TMainForm::RestoreExecute);
    connect(Disponi, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
    connect(Chiudi, &QAction::triggered, mdiArea, &QMdiArea::closeActiveSubWindow);
}

void TMainForm::buildMenus() {
    QMenu* org = menuBar()->addMenu(QStringLiteral("Organizzazione"));
    org->addAction(ElencoGare);
    org->addAction(NewGara);
    org->addSeparator();
    org->addAction(ExitTrivola);

    QMenu* archivi = menuBar()->addMenu(QStringLiteral("Archivi"));
    archivi->addAction(CompagnieList);
    archivi->addAction(ArcieriList);
    archivi->addSeparator();
    archivi->addAction(ImportaCompagnie);
    archivi->addAction(ImportaArcieri);
    archivi->addSeparator();
    archivi->addAction(NewArcher);
    archivi->addAction(NewCompany);
    archivi->addSeparator();
    archivi->addAction(TipiGara);
    archivi->addAction(Classi);
    archivi->addAction(Categorie);

    QMenu* utilities = menuBar()->addMenu(QStringLiteral("Utilità"));
    utilities->addAction(Impostazioni);
    utilities->addSeparator();
    utilities->addAction(BackupDatabase);
    utilities->addAction(RestoreDatabase);
    mnuFinestre = menuBar()->addMenu(QStringLiteral("Finestre"));
    // Rebuilding just before the menu opens picks up window titles that have changed since the
    // last activation.
    ui::connectGuarded(mnuFinestre, &QMenu::aboutToShow, this, &TMainForm::updateWindowMenu);
    menuBar()->addMenu(QStringLiteral("?"))->addAction(Info);

    QToolBar* tools = addToolBar(QStringLiteral("Strumenti"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setMovable(false);
    // A null entry stands for a separator. The cast gives all the elements one type, without which
    // the braced list would not compile.
    for (QAction* a :
         {NewGara, ElencoGare, static_cast<QAction*>(nullptr), NewArcher, NewCompany}) {
        if (!a) {
            tools->addSeparator();
            continue;
        }
        tools->addAction(a);
        if (QWidget* w = tools->widgetForAction(a)) w->setCursor(Qt::PointingHandCursor);
    }
}

// Rebuilds the whole menu each time. clear() deletes the window entries, which the menu owns, but
// only removes Disponi and Chiudi, whose parent is the form; they can therefore be added again.
void TMainForm::updateWindowMenu() {
    const QList<QMdiSubWindow*> children = mdiArea->subWindowList();
    Disponi->setEnabled(!children.isEmpty());
    Chiudi->setEnabled(!children.isEmpty());
    mnuFinestre->clear();
    mnuFinestre->addAction(Disponi);
    mnuFinestre->addAction(Chiudi);
    mnuFinestre->addSeparator();
    int n = 0;
    // Entries are numbered from 1, the digit being the keyboard shortcut: two windows give "&1
    // Title" and "&2 Title". The title is inserted last, so a "%1" inside it is not taken for a
    // placeholder.
    for (QMdiSubWindow* sub : children) {
        QAction* a =
            mnuFinestre->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == mdiArea->activeSubWindow());
        ui::connectGuarded(a, &QAction::triggered, this,
                           [this, sub] { mdiArea->setActiveSubWindow(sub); });
    }
}

// The handler must not be empty: the action is enabled regardless, and calling an empty
// std::function throws. The wrapper drops the checked flag that triggered carries.
void TMainForm::setHandler(QAction* action, std::function<void()> handler) {
    ui::connectGuarded(action, &QAction::triggered, this,
                       [handler = std::move(handler)] { handler(); });
    action->setEnabled(true);
}

// The action is already connected to ImpostazioniExecute, so storing the function is enough; a
// second call replaces the first function.
void TMainForm::setSettingsWindow(std::function<bool()> showSettings) {
    m_showSettings = std::move(showSettings);
    Impostazioni->setEnabled(true);
}

// The returned frame lives only until it is closed. When it is destroyed the menu is rebuilt on
// the next turn of the event loop, not in the middle of the destruction.
QMdiSubWindow* TMainForm::addChild(QWidget* window) {
    QMdiSubWindow* sub = mdiArea->addSubWindow(window);
    // Without this a closed frame would merely be hidden and stay in subWindowList, and closeEvent
    // would then refuse to end the program.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // the window list follows children as they come and go
    connect(sub, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { updateWindowMenu(); }); });
    updateWindowMenu();
    return sub;
}

void TMainForm::ImpostazioniExecute() {
    if (m_data && m_showSettings) runSettings(*m_data, m_showSettings);
}

// The window is on the heap because it deletes itself; about must not be used after exec.
void TMainForm::InfoExecute() {
    auto* about = new TWelcomeForm(this);
    about->showAsAbout();
    about->exec();  // destroys itself when closed
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // every child window gets its own say first (a record with changes asks to save them)
    mdiArea->closeAllSubWindows();
    // A child still listed has refused to close. If one of three refuses, the other two are
    // already gone and the main window stays open with that one.
    if (!mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    placement().save(this);
    event->accept();
}

// showSettings runs to its end before EndReferenceEdit is entered, its answer being the ok
// argument. If it throws, neither commit nor rollback happens here. It must not be empty;
// ImpostazioniExecute checks that.
void runSettings(TData& data, const std::function<bool()>& showSettings) {
    // the settings row is read again afterwards: after "Annulla" the rows in memory would
    // otherwise keep what the rollback undid (a new competition takes its defaults from them)
    data.EndReferenceEdit(data.tbImpostazioni, showSettings());
}

void TMainForm::BackupExecute() {
    if (!m_data) return;
    // Declared before the work that reports to it, so that it outlives the callback's use; the
    // same holds in RestoreExecute.
    core::BackupProgress progress(this, core::BackupRestore::kBackupCaption);
    core::BackupRestore(*m_data, m_data->prompter(), m_programDir)
        .AskAndBackup(progress.callback());
}

void TMainForm::RestoreExecute() {
    if (!m_data) return;
    core::BackupProgress progress(this, core::BackupRestore::kRestoreCaption);
    core::BackupRestore steps(*m_data, m_data->prompter(), m_programDir);
    // Answers true only when no child window is left; one that refuses to close makes it false.
    steps.setCloseWindows([this] {
        mdiArea->closeAllSubWindows();
        return mdiArea->subWindowList().isEmpty();
    });
    steps.AskAndRestore(progress.callback());
}
