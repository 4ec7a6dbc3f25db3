/*
 * Runs the print preview: a tool bar over a scroll area whose PageView draws the current page with
 * drawPage. Changes of page or zoom go through applyZoom, which clamps the zoom, hands the page to
 * the view and lets updateState bring the controls in line. In a fitting mode refit works out the
 * zoom first, and again when the scroll area is resized. The view only points into the window's
 * report, so the page list must not change while a page is shown. Exports and printing work on the
 * whole report and turn exceptions into a message.
 */
#include "platform/report/PreviewWindow.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/report/Output.h"
#include "platform/report/Printing.h"
#include "platform/report/Render.h"
#include "platform/ui/BusyCursor.h"

namespace report {

namespace {

// Must stay in ascending order: zooming in takes the first step above the current zoom, zooming
// out searches backwards for the first below it. From 1.1 that gives 1.25 and 1.
constexpr std::array<double, 9> ZoomSteps{0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
constexpr double MinZoom = 0.1;  // a fitted page in a small window may go below the steps
constexpr double MaxZoom = 4;
// Keeps a zoom that misses a step by a floating-point error from counting as one between steps,
// which would make a click move nowhere visible.
constexpr double Epsilon = 1e-6;
constexpr int Margin = 12;  // grey around the page, in pixels
constexpr int Shadow = 3;

const QString FitPageText = QStringLiteral("Pagina intera");
const QString FitWidthText = QStringLiteral("Larghezza pagina");

QString percent(double zoom) {
    return QStringLiteral("%1%").arg(std::lround(zoom * 100));
}

}  // namespace

// The current page on grey, centred. It fills the scroll area's viewport and is never smaller
// than the page with its margin, so the scroll area scrolls exactly when the page overflows.
class PageView : public QWidget {
  public:
    // paintEvent draws only the sheet and its shadow, so the grey around them comes from this
    // automatic background.
    explicit PageView(QWidget* parent) : QWidget(parent) {
        setBackgroundRole(QPalette::Dark);
        setAutoFillBackground(true);
    }

    // Keeps the pointer without owning the page; null shows bare grey. Page and zoom must be
    // stored before pageSize, which reads both. The minimum size is what makes the scroll area
    // show its bars: 794 by 1123 pixels of paper ask for 818 by 1147.
    void setPage(const PreparedPage* page, double zoom) {
        m_page = page;
        m_zoom = zoom;
        const QSize size = pageSize();
        setMinimumSize(m_page ? size + QSize(2 * Margin, 2 * Margin) : QSize(0, 0));
        update();
    }
    // Logical pixels per millimetre: at 96 dpi and zoom 1 it is 96 / 25.4, about 3.78, so an A4
    // page 210 mm wide takes 794 pixels.
    double dotsPerMm(double zoom) const { return zoom * logicalDpiX() / 25.4; }

    // Called when the watched scroll area changes size: a fitting zoom follows it.
    std::function<void()> onAreaResized;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && onAreaResized) onAreaResized();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_page) return;
        QPainter painter(this);
        const QSize size = pageSize();
        const QRect page(QPoint(std::max(Margin, (width() - size.width()) / 2),
                                std::max(Margin, (height() - size.height()) / 2)),
                         size);
        painter.fillRect(page.translated(Shadow, Shadow), QColor(0, 0, 0, 90));
        painter.fillRect(page, Qt::white);
        // The clip comes after the translation, so both it and drawPage count from the paper's
        // corner.
        painter.translate(page.topLeft());
        painter.setClipRect(QRect(QPoint(), size));  // nothing drawn past the paper's edge
        drawPage(painter, *m_page, dotsPerMm(m_zoom));
    }

  private:
    QSize pageSize() const {
        if (!m_page) return {};
        const double dpm = dotsPerMm(m_zoom);
        return {int(std::lround(m_page->size.width() * dpm)),
                int(std::lround(m_page->size.height() * dpm))};
    }

    const PreparedPage* m_page = nullptr;
    double m_zoom = 1;
};

PreviewWindow::PreviewWindow(PreparedReport report, ui::Prompter& prompter, QWidget* parent,
                             ui::ProtectedPaths outputs)
    : QDialog(parent),
      m_report(std::move(report)),
      m_prompter(prompter),
      m_outputs(std::move(outputs)) {
    setWindowTitle(QStringLiteral("Anteprima di stampa"));
    // A print preview is a window of its own, with the buttons of one.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(true);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar(layout);

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidgetResizable(true);
    m_view = new PageView(m_scroll);
    m_scroll->setWidget(m_view);
    // The scroll area itself is watched, not its viewport: a scroll bar that appears resizes the
    // viewport alone and so does not trigger a refit.
    m_scroll->installEventFilter(m_view);
    m_view->onAreaResized = [this] { refit(); };
    layout->addWidget(m_scroll, 1);
    m_scroll->setFocus();

    // Comes last, since it reaches the view, the scroll bars and the tool bar widgets that
    // updateState touches.
    showPage(0);
}

// The report dies before the widgets do: the view must not be asked to refit meanwhile.
PreviewWindow::~PreviewWindow() {
    m_scroll->removeEventFilter(m_view);
}

void PreviewWindow::buildToolBar(QLayout* layout) {
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    auto add = [this, bar](const QString& text, const QList<QKeySequence>& keys,
                           std::function<void()> run) {
        QAction* action = bar->addAction(text);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return action;
    };

    m_print = add(QStringLiteral("Stampa"), {QKeySequence::Print}, [this] { print(); });
    m_exportPdf = add(QStringLiteral("Esporta PDF"), {}, [this] { exportPdf(); });
    m_exportImages = add(QStringLiteral("Esporta immagini"), {}, [this] { exportImages(); });
    bar->addSeparator();

    m_zoomOut = add(QStringLiteral("Riduci"), {QKeySequence::ZoomOut}, [this] {
        // Works from a fitted zoom too: 0.62 goes down to 0.5, and setZoom then ends the fit. With
        // no step below, nothing happens.
        const auto smaller = std::find_if(ZoomSteps.rbegin(), ZoomSteps.rend(),
                                          [this](double step) { return step < m_zoom - Epsilon; });
        if (smaller != ZoomSteps.rend()) setZoom(*smaller);
    });
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // editable ones stretch
    for (double step : ZoomSteps) m_zoomBox->addItem(percent(step));
    m_zoomBox->addItem(FitPageText);
    m_zoomBox->addItem(FitWidthText);
    m_zoomBox->setMinimumContentsLength(int(FitWidthText.size()));
    // textActivated reports only the user's choices, so updateState can rewrite the box without
    // calling zoomChosen again.
    connect(m_zoomBox, &QComboBox::textActivated, this,
            [this](const QString& text) { zoomChosen(text); });
    bar->addWidget(m_zoomBox);
    m_zoomIn = add(QStringLiteral("Ingrandisci"),
                   {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] {
                       const auto larger =
                           std::find_if(ZoomSteps.begin(), ZoomSteps.end(),
                                        [this](double step) { return step > m_zoom + Epsilon; });
                       if (larger != ZoomSteps.end()) setZoom(*larger);
                   });
    bar->addSeparator();

    m_first =
        add(QStringLiteral("Prima pagina"), {QKeySequence(Qt::Key_Home)}, [this] { showPage(0); });
    m_previous = add(QStringLiteral("Pagina precedente"), {QKeySequence(Qt::Key_PageUp)},
                     [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    m_next = add(QStringLiteral("Pagina successiva"), {QKeySequence(Qt::Key_PageDown)},
                 [this] { showPage(m_page + 1); });
    m_last = add(QStringLiteral("Ultima pagina"), {QKeySequence(Qt::Key_End)},
                 [this] { showPage(pageCount() - 1); });
    bar->addSeparator();

    add(QStringLiteral("Chiudi"), {}, [this] { reject(); });
}

int PreviewWindow::pageCount() const {
    return int(m_report.pages.size());
}

// Accepts any number: with 5 pages -1 becomes 0 and 9 becomes 4, and an empty report stays at 0. A
// fitting mode computes the zoom anew; a fixed one is applied again only to hand over the new
// page.
void PreviewWindow::showPage(int page) {
    m_page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (m_fit != Fit::None) {
        refit();  // pages of one report may differ in size
    } else {
        applyZoom(m_zoom);
    }
    m_scroll->verticalScrollBar()->setValue(0);
    m_scroll->horizontalScrollBar()->setValue(0);
}

void PreviewWindow::setZoom(double zoom) {
    // Leaving the fitting mode comes first, or updateState would show the fit's name and the next
    // resize would replace this zoom.
    m_fit = Fit::None;
    applyZoom(zoom);
}

void PreviewWindow::fitPage() {
    m_fit = Fit::Page;
    refit();
}

void PreviewWindow::fitWidth() {
    m_fit = Fit::Width;
    refit();
}

void PreviewWindow::applyZoom(double zoom) {
    // A fit in a tiny window may ask for less than 0.1, even for a negative value, and is held to
    // 0.1.
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    m_view->setPage(pageCount() > 0 ? &m_report.pages[size_t(m_page)] : nullptr, m_zoom);
    updateState();
}

// The zoom depends only on the room the scroll area offers without scroll bars, never on
// whether a bar shows at the moment: a bar that comes and goes cannot make the zoom swing.
void PreviewWindow::refit() {
    if (m_fit == Fit::None || pageCount() == 0) {
        updateState();
        return;
    }
    const QSizeF page = m_report.pages[size_t(m_page)].size;
    const double dotsPerMm = m_view->dotsPerMm(1);
    // The margins take 24 pixels and the extra one absorbs pageSize's rounding. A 1025 by 725
    // viewport leaves 1000 by 700; A4 at 96 dpi gives 1000 / 793.7 = 1.26 by width and 700 /
    // 1122.5 = 0.62 by height, so a whole page uses 0.62.
    const QSize room = m_scroll->maximumViewportSize() - QSize(2 * Margin + 1, 2 * Margin + 1);
    const double byWidth = room.width() / (page.width() * dotsPerMm);
    double zoom = byWidth;
    if (m_fit == Fit::Page) {
        zoom = std::min(byWidth, room.height() / (page.height() * dotsPerMm));
    } else if (page.height() * dotsPerMm * byWidth > room.height()) {
        // Filling the width makes the page too tall, so room is kept for the vertical bar: with a
        // 15 pixel bar the zoom becomes 985 / 793.7 = 1.24 instead of 1.26.
        const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
        zoom = (room.width() - bar) / (page.width() * dotsPerMm);
    }
    applyZoom(zoom);
}

// Takes a list entry or a percentage with or without its sign: "125%" and "125" both give 1.25.
// The number is read in the default locale, so the decimal sign follows that. Zero, negative or
// unreadable text changes nothing but the box.
void PreviewWindow::zoomChosen(const QString& text) {
    if (text == FitPageText) {
        fitPage();
        return;
    }
    if (text == FitWidthText) {
        fitWidth();
        return;
    }
    QString number = text.trimmed();
    if (number.endsWith(u'%')) number.chop(1);
    bool ok = false;
    const double value = QLocale().toDouble(number.trimmed(), &ok);
    if (ok && value > 0) {
        setZoom(value / 100);
    } else {
        updateState();  // back to the zoom in use
    }
}

// With no pages m_page is 0 and count - 1 is -1, so the four page buttons go off without a special
// case. A fitted zoom below 0.25 disables zooming out, while zooming in still leads to 0.25.
void PreviewWindow::updateState() {
    const int count = pageCount();
    const bool any = count > 0;
    m_pageLabel->setText(any ? QStringLiteral("Pagina %1 di %2").arg(m_page + 1).arg(count)
                             : QStringLiteral("Nessuna pagina"));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < count - 1);
    m_last->setEnabled(m_page < count - 1);
    m_print->setEnabled(any);
    m_exportPdf->setEnabled(any);
    m_exportImages->setEnabled(any);
    m_zoomIn->setEnabled(m_zoom < ZoomSteps.back() - Epsilon);
    m_zoomOut->setEnabled(m_zoom > ZoomSteps.front() + Epsilon);
    switch (m_fit) {
        case Fit::Page:
            m_zoomBox->setCurrentText(FitPageText);
            break;
        case Fit::Width:
            m_zoomBox->setCurrentText(FitWidthText);
            break;
        case Fit::None:
            m_zoomBox->setCurrentText(percent(m_zoom));
            break;
    }
}

bool PreviewWindow::refused(const QString& file) {
    const QString refusal = ui::outputRefusal(file, m_outputs);
    if (refusal.isEmpty()) return false;
    m_prompter.show(refusal, QStringLiteral("Errore"), ui::Icon::Error);
    return true;
}

void PreviewWindow::exportPdf() {
    if (pageCount() == 0) return;
    const QString file =
        m_prompter.saveFile(QStringLiteral("Esporta PDF"), QStringLiteral("File PDF (*.pdf)"),
                            m_report.name + QStringLiteral(".pdf"));
    if (file.isEmpty() || refused(file)) return;
    try {
        // Its scope is the try block, so it is gone before showError opens a message.
        const ui::BusyCursor busy;
        writePdf(m_report, file);
    } catch (const std::exception& error) {
        showError(error);
    }
}

void PreviewWindow::exportImages() {
    if (pageCount() == 0) return;
    QString file =
        m_prompter.saveFile(QStringLiteral("Esporta immagini"),
                            QStringLiteral("Immagini PNG (*.png);;Immagini JPEG (*.jpg *.jpeg)"),
                            m_report.name + QStringLiteral(".png"));
    if (file.isEmpty()) return;
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The suffix selects the picture format, so it is settled before the page file names are
    // worked out: "foto.v2" becomes "foto.v2.png".
    if (suffix != u"png" && suffix != u"jpg" && suffix != u"jpeg") file += QStringLiteral(".png");
    // With several pages the names written differ from the one chosen, so each is checked, and one
    // refusal stops the export before anything is written.
    for (const QString& page : pageImageFiles(m_report, file))
        if (refused(page)) return;
    try {
        const ui::BusyCursor busy;
        writePageImages(m_report, file);
    } catch (const std::exception& error) {
        showError(error);
    }
}

void PreviewWindow::print() {
    if (pageCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.name);
    // The dialog starts from the report's own paper and orientation.
    const QSizeF size = m_report.pages.front().size;
    // The page size is as seen, while QPageSize takes the upright sheet: 297 by 210 is turned to
    // 210 by 297 and marked landscape. The first page decides for the whole job.
    const bool landscape = size.width() > size.height();
    printer.setPageSize(QPageSize(landscape ? size.transposed() : size, QPageSize::Millimeter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    // The range chosen in the dialog travels in the printer, where printReport reads it.
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        const ui::BusyCursor busy;
        printReport(m_report, printer);
    } catch (const std::exception& error) {
        showError(error);
    }
}

void PreviewWindow::showError(const std::exception& error) {
    m_prompter.show(QString::fromUtf8(error.what()), QStringLiteral("Errore"), ui::Icon::Error);
}

}  // namespace report
