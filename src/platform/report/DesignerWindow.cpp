/*
 * Builds the dialog that edits one print template: a toolbar on top, the drawing and the property
 * panel side by side, and two lines of text below. The TemplateEditor holds the state. Toolbar,
 * keys, canvas and panel act on it and then run changed(), which sets every visible part again
 * from the editor. Text still being typed in the panel reaches the editor only through
 * commitPending(), so saving, closing and the toolbar actions call that first. Closing asks about
 * unsaved work, and a save that does not go through keeps the window open.
 */
#include "platform/report/DesignerWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/report/DesignCanvas.h"
#include "platform/report/PropertyPanel.h"

namespace report {

namespace {

const QString Caption = QStringLiteral("Modifica modello di stampa");
// In percent; buildToolBar() divides by 100 for the canvas. 100 has to stay in the list, as the
// box looks it up for its first choice.
constexpr int ZoomPercents[] = {50, 75, 100, 150, 200, 300};

// Four significant digits in the user's locale, for the status line: 12.3456 becomes 12.35, with
// the locale's own decimal sign.
QString number(double value) {
    return QLocale().toString(value, 'g', 4);
}

// A box for a length in millimetres. Range and decimals are set before the value because
// setValue() clamps and rounds to what holds at that moment: with a spin box's default maximum of
// 99.99, a width of 210 would be cut down.
QDoubleSpinBox* pageBox(QWidget* parent, const QString& name, double value, double minimum = 0) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, TemplateLimits::MaxLength);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

}  // namespace

// The controls that are needed again after the toolbar is built: changed() enables and checks
// them, commandKey() triggers two of them. The toolbar owns the objects, these are plain pointers,
// and they are null until buildToolBar() has run.
struct DesignerWindow::Actions {
    QAction* save = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* remove = nullptr;
    QAction* grid = nullptr;
    QComboBox* zoom = nullptr;
};

// The template is read in the initializer list, so a failure there leaves the constructor before
// any child widget exists. The body then has one fixed order: all widgets first, then the
// callbacks, and changed() last, because it touches the canvas, the panel, the actions and both
// labels.
DesignerWindow::DesignerWindow(const QString& file, const QString& original,
                               const ReportData& names, ui::Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      m_editor(std::make_unique<TemplateEditor>(readTemplate(file), file, names)),
      m_original(original),
      m_prompter(prompter),
      m_actions(std::make_unique<Actions>()) {
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Canvas and panel do not exist yet. The handlers made here reach them through this, and only
    // once they are triggered.
    buildToolBar(layout);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* page = new QScrollArea(splitter);
    page->setBackgroundRole(QPalette::Dark);
    page->setWidgetResizable(true);
    m_canvas = new DesignCanvas(*m_editor, prompter, page);
    page->setWidget(m_canvas);
    auto* side = new QScrollArea(splitter);
    side->setWidgetResizable(true);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->setMinimumWidth(320);
    m_panel = new PropertyPanel(*m_editor, prompter, side);
    side->setWidget(m_panel);
    splitter->addWidget(page);
    splitter->addWidget(side);
    // Extra width goes to the drawing, while the panel keeps its own. The two starting sizes add
    // up to 1200, the widest that fitScreen() asks for.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({860, 340});
    layout->addWidget(splitter, 1);

    m_margins = new QLabel(this);
    m_margins->setObjectName(QStringLiteral("marginWarning"));
    m_margins->setContentsMargins(8, 3, 8, 3);
    m_margins->setWordWrap(true);
    m_margins->setStyleSheet(QStringLiteral("color: #a05000;"));
    layout->addWidget(m_margins);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setContentsMargins(8, 3, 8, 3);
    // a long hint goes onto a second line rather than widening the window past the screen
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    fitScreen();

    m_canvas->changed = [this] { changed(); };
    // While the canvas has the focus, both groups of keys apply. The result tells the canvas
    // whether the key was one of the designer's.
    m_canvas->keyPressed = [this](QKeyEvent* event) {
        return commandKey(event) || selectionKey(event);
    };
    m_panel->changed = [this] { changed(); };
    // The first call gives buttons, title, warning and status line their starting state.
    changed();
    m_canvas->setFocus();
}

// As large as the page's drawing wants, on a small screen (a 1366 × 768 laptop) no larger than
// the screen's free area less the window's frame, which the size does not count: the status
// line stays in sight.
void DesignerWindow::fitScreen() {
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Without any screen there is no area to measure, so the size is fixed.
    if (!screen) {
        resize(1200, 800);
        return;
    }
    const QRect area = screen->availableGeometry();
    constexpr int FrameWidth = 16, FrameHeight = 40;  // a title bar and borders, generously
    // With a free area of 1366 × 728 the width is min(1200, 1350) = 1200 and the height min(800,
    // 688) = 688. The lower bound of 1 keeps the size valid on a tiny area.
    const QSize size(std::max(1, std::min(1200, area.width() - FrameWidth)),
                     std::max(1, std::min(800, area.height() - FrameHeight)));
    resize(size);
    // Centres the window together with its frame. In the same example the left edge is (1366 -
    // 1200 - 16) / 2 = 75 and the top (728 - 688 - 40) / 2 = 0, both counted from the area's
    // corner.
    move(area.left() + (area.width() - size.width() - FrameWidth) / 2,
         area.top() + (area.height() - size.height() - FrameHeight) / 2);
}

// The canvas and the panel act on the editor: they go while it still exists, so that no
// late focus change can reach it.
DesignerWindow::~DesignerWindow() {
    // Left to itself, QDialog would delete its children only after the members, m_editor among
    // them, are gone. A widget deleted here leaves its parent's list of children, so it is not
    // deleted a second time.
    delete m_panel;
    delete m_canvas;
}

void DesignerWindow::buildToolBar(QLayout* layout) {
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    // Makes one button and ties its work to commitPending(), both inside guarded(). It returns the
    // action, so that those whose state changes later can be kept in m_actions.
    auto add = [this, bar](const QString& text, const QList<QKeySequence>& keys,
                           std::function<void()> run) {
        QAction* action = bar->addAction(text);
        action->setShortcuts(keys);
        // a toolbar button leaves the focus in the panel: what is typed there counts first
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            guarded(m_prompter, [&] {
                m_panel->commitPending();
                run();
            });
        });
        return action;
    };
    Actions& a = *m_actions;

    a.save = add(QStringLiteral("Salva"), {QKeySequence::Save}, [this] { saveTemplate(); });
    bar->addSeparator();
    // The editor acts first and changed() follows, since the latter only reads what the editor
    // holds by then. The other edits in this window keep the same order.
    a.undo = add(QStringLiteral("Annulla modifica"), {QKeySequence::Undo}, [this] {
        m_editor->undo();
        changed();
    });
    a.redo =
        add(QStringLiteral("Ripeti"),
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            [this] {
                m_editor->redo();
                changed();
            });
    bar->addSeparator();
    add(QStringLiteral("Testo"), {}, [this] { addObject(ReportObject::Kind::Text); });
    add(QStringLiteral("Linea"), {}, [this] { addObject(ReportObject::Kind::Line); });
    add(QStringLiteral("Rettangolo"), {}, [this] { addObject(ReportObject::Kind::Rectangle); });
    add(QStringLiteral("Immagine"), {}, [this] { addObject(ReportObject::Kind::Picture); });
    a.remove = add(QStringLiteral("Elimina"), {}, [this] {
        m_editor->deleteSelection();
        changed();
    });
    bar->addSeparator();
    add(QStringLiteral("Imposta pagina…"), {}, [this] { editPage(); });
    // Nothing to run on the click itself: the work hangs on toggled, which carries the new state.
    a.grid = add(QStringLiteral("Griglia"), {}, [] {});
    a.grid->setCheckable(true);
    a.grid->setToolTip(QStringLiteral("Posizioni e dimensioni si agganciano al millimetro"));
    connect(a.grid, &QAction::toggled, this, [this](bool on) {
        m_editor->setSnap(on);
        changed();
    });
    a.zoom = new QComboBox(bar);
    a.zoom->setObjectName(QStringLiteral("zoom"));
    for (int percent : ZoomPercents) a.zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    // Index 2 in the present list. The canvas is not told, because activated fires only for a
    // choice made by the user.
    a.zoom->setCurrentIndex(a.zoom->findData(100));
    a.zoom->setToolTip(QStringLiteral("Ingrandimento"));
    connect(a.zoom, &QComboBox::activated, this, [this](int index) {
        // The percentage stored with the entry becomes a factor: 150 gives 1.5. Zoom belongs to
        // the view alone, so neither the editor nor changed() is involved.
        m_canvas->setZoom(m_actions->zoom->itemData(index).toInt() / 100.0);
    });
    bar->addWidget(a.zoom);
    bar->addSeparator();
    // Without an original template there is nothing to go back to, and the button is left out.
    if (!m_original.isEmpty()) {
        add(QStringLiteral("Ripristina modello originale"), {}, [this] { restoreOriginal(); });
    }
    // Goes through closeEvent(), so unsaved changes are asked about here too.
    add(QStringLiteral("Chiudi"), {}, [this] { close(); });
}

// Data runs one way here, from the editor to the widgets, so it can be called at any time after
// construction and as often as wanted. Code that changes the editor has to call it afterwards, or
// buttons, title and status line show the old state.
void DesignerWindow::changed() {
    const TemplateEditor& editor = *m_editor;
    m_canvas->refresh();
    m_panel->showSelection();
    Actions& a = *m_actions;
    a.save->setEnabled(editor.isModified());
    a.undo->setEnabled(editor.canUndo());
    a.redo->setEnabled(editor.canRedo());
    a.remove->setEnabled(!editor.selection().empty());
    {
        // The editor's state is being shown, not changed. Without the blocker a differing check
        // mark would emit toggled, whose handler sets the snap and runs changed() again from
        // inside itself.
        const QSignalBlocker quiet(a.grid);
        a.grid->setChecked(editor.snap());
    }
    // The title shows the file name without its last suffix, and a star while there are unsaved
    // changes. All three texts go into one arg() call, so a percent sign in a file name is not
    // taken for a placeholder.
    setWindowTitle(QStringLiteral("%1 - %2%3")
                       .arg(Caption, QFileInfo(editor.file()).completeBaseName(),
                            editor.isModified() ? QStringLiteral("*") : QString()));

    const QString margins = marginWarning(editor.report());
    m_margins->setText(margins);
    // Hidden when there is nothing to warn about, so the layout gives its space to the drawing.
    m_margins->setVisible(!margins.isEmpty());

    const auto& selection = editor.selection();
    // Position and size are shown only for a single object; several selected objects get a count,
    // and no selection gets a hint on how to begin. The step named in the text comes from grid(),
    // the same value selectionKey() uses.
    if (selection.size() == 1) {
        const QRectF g = editor.object(selection.front()).geometry;
        m_status->setText(QStringLiteral("X %1 mm, Y %2 mm, %3 × %4 mm — frecce: sposta di %5 mm, "
                                         "Maiusc+frecce: ridimensiona, Canc: elimina")
                              .arg(number(g.x()), number(g.y()), number(g.width()),
                                   number(g.height()), number(editor.grid())));
    } else if (selection.size() > 1) {
        m_status->setText(QStringLiteral("%1 oggetti selezionati — Maiusc+clic aggiunge o toglie")
                              .arg(selection.size()));
    } else {
        m_status->setText(
            QStringLiteral("Clic su un oggetto: lo seleziona; trascinandolo si sposta. "
                           "Il bordo inferiore di una banda ne cambia l'altezza."));
    }
}

// Chooses the band for a new object: that of the first selected object, otherwise the first
// MasterData band, otherwise band 0. If only the bands at index 2 and 3 are MasterData and nothing
// is selected, the object goes to band 2. A template without bands gets no object.
void DesignerWindow::addObject(ReportObject::Kind kind) {
    const auto& bands = m_editor->report().bands;
    if (bands.empty()) return;
    int band = 0;
    if (!m_editor->selection().empty()) {
        band = m_editor->selection().front().band;
    } else {
        for (int b = 0; b < int(bands.size()); ++b) {
            if (bands[size_t(b)].kind == Band::Kind::MasterData) {
                band = b;
                break;
            }
        }
    }
    m_editor->addObject(band, kind);
    changed();
}

// The steps build on each other: pending text is committed so that the check sees it, a faulty
// template stops before any question, and the file is written last. False means that nothing was
// saved because of a fault, a refusal to overwrite or an exception, and closeEvent() relies on it.
// Exceptions are caught here because commandKey() and closeEvent() need the bool.
bool DesignerWindow::saveTemplate() {
    try {
        m_panel->commitPending();
        const QString fault = m_editor->templateFault();
        if (!fault.isEmpty()) {
            m_prompter.show(fault, QStringLiteral("Modello di stampa"), ui::Icon::Warning);
            return false;
        }
        // another PC's designer, or a hand, may have written the file since it was opened here:
        // its work is not thrown away unasked
        if (m_editor->fileChangedElsewhere() &&
            m_prompter.ask(
                QStringLiteral("Il modello di stampa %1 è stato cambiato da un altro programma o "
                               "da un'altra postazione dopo che è stato aperto qui. "
                               "Sovrascriverlo con le modifiche fatte qui? Quelle fatte "
                               "altrove andranno perse.")
                    .arg(QDir::toNativeSeparators(m_editor->file())),
                QStringLiteral("Modello di stampa"), ui::Icon::Warning,
                ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
            return false;
        m_editor->save();
        // The star in the title and the save button follow isModified(), which has to be asked
        // again after the save.
        changed();
        return true;
    } catch (const std::exception& error) {
        m_prompter.show(QString::fromUtf8(error.what()), QStringLiteral("Errore"), ui::Icon::Error);
        return false;
    }
}

void DesignerWindow::restoreOriginal() {
    if (m_original.isEmpty()) return;
    // Only an explicit Yes goes on. Closing the question in another way counts as No.
    if (m_prompter.ask(
            QStringLiteral("Ripristinare il modello originale? Le modifiche fatte andranno perse."),
            QStringLiteral("Ripristina modello originale"), ui::Icon::Question,
            ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return;
    guarded(m_prompter, [this] {
        // The original is read completely before replaceWith() is entered, so an unreadable file
        // throws while the edited template is still untouched.
        m_editor->replaceWith(readTemplate(m_original));
        changed();
    });
}

// Shows the page setup in a dialog of its own and hands it to the editor as a whole. The setup is
// copied first, so that it can fill the fields and later be compared with what they hold.
void DesignerWindow::editPage() {
    const PageSetup current = m_editor->report().page;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Imposta pagina"));
    auto* form = new QFormLayout(&dialog);
    auto* width = pageBox(&dialog, QStringLiteral("width"), current.size.width(),
                          TemplateLimits::MinPageSide);
    auto* height = pageBox(&dialog, QStringLiteral("height"), current.size.height(),
                           TemplateLimits::MinPageSide);
    auto* orientation = new QComboBox(&dialog);
    orientation->setObjectName(QStringLiteral("orientation"));
    orientation->addItems({QStringLiteral("Verticale"), QStringLiteral("Orizzontale")});
    // Width and height are those of the upright sheet, and the orientation is a separate flag: A4
    // in landscape stays 210 × 297 here.
    orientation->setCurrentIndex(current.landscape ? 1 : 0);
    auto* left = pageBox(&dialog, QStringLiteral("marginLeft"), current.marginLeft);
    auto* top = pageBox(&dialog, QStringLiteral("marginTop"), current.marginTop);
    auto* right = pageBox(&dialog, QStringLiteral("marginRight"), current.marginRight);
    auto* bottom = pageBox(&dialog, QStringLiteral("marginBottom"), current.marginBottom);
    auto* columns = new QSpinBox(&dialog);
    columns->setObjectName(QStringLiteral("columns"));
    columns->setRange(1, TemplateLimits::MaxColumns);
    columns->setValue(current.columns);
    auto* rows = new QSpinBox(&dialog);
    rows->setObjectName(QStringLiteral("rows"));
    // Zero rows means as many as fit. A spin box shows its special text at the minimum, so the
    // minimum has to stay 0 for that text to appear at the right value.
    rows->setRange(0, TemplateLimits::MaxRows);
    rows->setSpecialValueText(QStringLiteral("quante ne stanno"));
    rows->setValue(current.rows);
    auto* columnGap = pageBox(&dialog, QStringLiteral("columnGap"), current.columnGap);
    auto* rowGap = pageBox(&dialog, QStringLiteral("rowGap"), current.rowGap);
    form->addRow(QStringLiteral("Larghezza del foglio (verticale)"), width);
    form->addRow(QStringLiteral("Altezza del foglio (verticale)"), height);
    form->addRow(QStringLiteral("Orientamento"), orientation);
    form->addRow(QStringLiteral("Margine sinistro"), left);
    form->addRow(QStringLiteral("Margine superiore"), top);
    form->addRow(QStringLiteral("Margine destro"), right);
    form->addRow(QStringLiteral("Margine inferiore"), bottom);
    form->addRow(QStringLiteral("Colonne di etichette"), columns);
    form->addRow(QStringLiteral("Righe di etichette"), rows);
    form->addRow(QStringLiteral("Distanza tra le colonne"), columnGap);
    form->addRow(QStringLiteral("Distanza tra le righe"), rowGap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;

    // Starts from the current setup, so anything the dialog does not show keeps its value.
    PageSetup page = current;
    page.size = QSizeF(width->value(), height->value());
    page.landscape = orientation->currentIndex() == 1;
    page.marginLeft = left->value();
    page.marginTop = top->value();
    page.marginRight = right->value();
    page.marginBottom = bottom->value();
    page.columns = columns->value();
    page.rows = rows->value();
    page.columnGap = columnGap->value();
    page.rowGap = rowGap->value();
    // An OK that changes nothing does not reach the editor.
    if (page == current) return;
    // the reader's own check: a page it would refuse is never applied, so never saved
    try {
        m_editor->setPage(page);
    } catch (const TemplateError& fault) {
        m_prompter.show(QString::fromUtf8(fault.what()), QStringLiteral("Imposta pagina"),
                        ui::Icon::Warning);
        return;
    }
    changed();
}

void DesignerWindow::closeEvent(QCloseEvent* event) {
    try {
        // Must come before isModified(), or text typed in the panel and not yet committed would be
        // lost without a question.
        m_panel->commitPending();
        if (m_editor->isModified()) {
            const ui::Button answer = m_prompter.ask(
                QStringLiteral("Salvare le modifiche al modello di stampa?"), Caption,
                ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Cancel,
                ui::Button::Yes);
            // No drops the changes and closes. Yes closes only if the save went through: if the
            // user then refuses to overwrite a file changed elsewhere, saveTemplate() returns
            // false and the window stays open.
            if (answer == ui::Button::Cancel || answer == ui::Button::None ||
                (answer == ui::Button::Yes && !saveTemplate())) {
                event->ignore();
                return;
            }
        }
    } catch (const std::exception& error) {
        m_prompter.show(QString::fromUtf8(error.what()), QStringLiteral("Errore"), ui::Icon::Error);
        // Text that could not be committed keeps the window open too, so the user can correct it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DesignerWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes through closeEvent, so that unsaved changes are asked about.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Arrows and Delete belong to a field of the panel while the user is in it.
    QWidget* focus = focusWidget();
    // With the focus in the panel only the command keys are tried, which is why Ctrl+S works there
    // while an arrow does not move the object. What neither group takes goes on to QDialog.
    const bool inPanel = focus && m_panel->isAncestorOf(focus);
    if (commandKey(event) || (!inPanel && selectionKey(event))) return;
    QDialog::keyPressEvent(event);
}

// Undo and redo go through their actions, so pending text is committed first and a disabled action
// does nothing. The key counts as handled even then, and is not passed on. Redo compares key and
// modifiers exactly: Ctrl+Alt+Y is not taken.
bool DesignerWindow::commandKey(QKeyEvent* event) {
    const QKeyCombination key = event->keyCombination();
    if (event->matches(QKeySequence::Save)) {
        saveTemplate();  // from the keyboard even with nothing changed
    } else if (event->matches(QKeySequence::Undo)) {
        m_actions->undo->trigger();
    } else if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
               key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
        m_actions->redo->trigger();
    } else {
        return false;
    }
    return true;
}

bool DesignerWindow::selectionKey(QKeyEvent* event) {
    // Arrows on the numeric keypad carry a modifier of their own, which is removed so that they
    // work like the others. After that only a bare key or Shift is accepted.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return false;
    // With nothing selected the key is not used up, and the caller can pass it on.
    if (m_editor->selection().empty()) return false;
    const double step = m_editor->grid();
    // In millimetres, with y growing downwards: Up is negative. With a step of 1, Right gives (1,
    // 0) and Up gives (0, -1).
    double dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        case Qt::Key_Delete:
            // Shift belongs to resizing, so Shift+Delete is left alone.
            if (modifiers != Qt::NoModifier) return false;
            guarded(m_prompter, [this] {
                m_editor->deleteSelection();
                changed();
            });
            return true;
        default:
            return false;
    }
    guarded(m_prompter, [&] {
        // The same step moves or resizes: with Shift, Right makes the selection wider by one step
        // and Up makes it lower by one.
        if (modifiers == Qt::ShiftModifier) {
            m_editor->resizeSelection(dx, dy);
        } else {
            m_editor->moveSelection(dx, dy);
        }
        changed();
    });
    return true;
}

}  // namespace report
