#pragma once

#include <QDialog>
#include <exception>

#include "platform/report/Prepared.h"
#include "platform/ui/OutputPaths.h"
#include "platform/ui/Prompter.h"

class QLabel;
class QScrollArea;
class QComboBox;
class QAction;
class QLayout;

namespace report {

class PageView;

// The print preview: opens maximised and modal over a prepared report. The user pages
// through it, zooms (fixed steps, fit page, fit width), prints it through Qt's print dialog,
// exports it as PDF or as page images (PNG/JPEG). File names come through the prompter.
class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    // outputs: what the exports may not write over (the database, the program's files).
    PreviewWindow(PreparedReport report, ui::Prompter& prompter, QWidget* parent = nullptr,
                  ui::ProtectedPaths outputs = {});
    ~PreviewWindow() override;

    int currentPage() const { return m_page; }  // 0-based
    int pageCount() const;
    double zoom() const { return m_zoom; }  // 1.0 = real size on the screen

    void showPage(int page);
    void setZoom(double zoom);
    void fitPage();
    void fitWidth();
    void exportPdf();
    void exportImages();
    void print();

  private:
    // Says why file may not be written, when it may not.
    bool refused(const QString& file);

    PreparedReport m_report;
    ui::Prompter& m_prompter;
    ui::ProtectedPaths m_outputs;
    int m_page = 0;
    double m_zoom = 1.0;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;

    // A fitting zoom follows the window's size; a chosen one stays as it is.
    enum class Fit { None, Page, Width };
    Fit m_fit = Fit::None;
    QAction* m_print = nullptr;
    QAction* m_exportPdf = nullptr;
    QAction* m_exportImages = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;

    void buildToolBar(QLayout* layout);
    void applyZoom(double zoom);
    void refit();
    void zoomChosen(const QString& text);
    void updateState();
    void showError(const std::exception& error);
};

}  // namespace report
