#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <stdexcept>
#include <vector>

#include "platform/report/Style.h"
#include "platform/report/TextFit.h"

// A report template as the engine and the designer see it, and its XML file (<Name>.rep).
// Lengths are millimetres; positions of objects are relative to their band's top-left corner.
namespace report {

// A template that cannot be read: the Italian text names the file, line and column.
class TemplateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a template may hold, read from a file or made in the designer. No real printout comes
// near these, and past them a PDF reader may refuse the page's coordinates; a value that is not
// finite is never a size.
struct TemplateLimits {
    static constexpr double MinPageSide = 10;   // mm, either side of the sheet
    static constexpr double MaxLength = 2000;   // mm: sheet sides, margins, gaps, band heights,
                                                // and every object's position and size
    static constexpr double MinFontSize = 1;    // pt
    static constexpr double MaxFontSize = 500;  // pt
    static constexpr double MaxLineWidth = 50;  // mm: lines and frames
    static constexpr int MaxColumns = 50;       // labels across a sheet
    static constexpr int MaxRows = 200;         // labels down a sheet
};

struct PageSetup {
    QSizeF size{210, 297};  // as on paper in portrait; landscape swaps it
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    // Label sheets: the data band repeats across columns and down rows of equal cells.
    int columns = 1;
    int rows = 0;  // 0: as many as fit
    double columnGap = 0;
    double rowGap = 0;

    QSizeF paperSize() const { return landscape ? size.transposed() : size; }
    double printableWidth() const { return paperSize().width() - marginLeft - marginRight; }
    bool operator==(const PageSetup&) const = default;
};

struct ReportObject {
    enum class Kind { Text, Picture, Line, Rectangle };
    Kind kind = Kind::Text;
    QString name;
    QRectF geometry;  // a line runs from topLeft to bottomRight
    QString text;     // Text: literal with [expressions]; Picture: an expression for the bytes
    FontStyle font;
    QColor color = QColor(0, 0, 0);
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = false;
    TextFit fit = TextFit::Ellipsis;          // a text longer than its box
    double minFontSize = DefaultMinFontSize;  // TextFit::Shrink goes no smaller
    FrameStyle frame;
    QColor fill;  // invalid: none
    double lineWidth = 0.2;
    QString visible;  // an expression; empty: always
    bool operator==(const ReportObject&) const = default;
};

// Rows of a data band whose key changes get the next colour of a two-colour cycle; ties keep
// theirs. The count starts again at every group header, so a group's first row is odd.
struct Shading {
    QString key;  // an expression, e.g. Classifica."IS_CLASSIF"
    QColor even = QColor(255, 255, 255);
    QColor odd = QColor(216, 216, 216);
    bool operator==(const Shading&) const = default;
};

struct Band {
    enum class Kind {
        ReportTitle,
        PageHeader,
        GroupHeader,
        MasterData,
        GroupFooter,
        PageFooter,
        Summary
    };
    Kind kind = Kind::MasterData;
    QString name;
    double height = 5;
    QString dataset;            // MasterData: the dataset it walks
    QString condition;          // GroupHeader: the expression whose change starts a group
    QString group;              // GroupFooter: the name of the header it closes (empty: in order)
    bool startNewPage = false;  // GroupHeader: each group on a page of its own
    bool reprintOnNewPage = false;  // GroupHeader: repeated under the page header
    QString visible;                // an expression; empty: always
    Shading shading;                // MasterData: used when its key is not empty
    std::vector<ReportObject> objects;
    bool operator==(const Band&) const = default;
};

struct Template {
    QString name;  // the file's base name
    PageSetup page;
    // In the order they nest: group headers outermost first, their footers innermost first.
    std::vector<Band> bands;
    bool operator==(const Template&) const = default;

    const Band* band(Band::Kind kind) const;
};

// The one check of a page setup, for the reader and the designer alike: the Italian fault
// (starting in lower case, to follow a colon) or empty when the page can be printed on.
QString pageFault(const PageSetup& page);

// How near a sheet's edge the common office printers still print: texts closer than this
// come out cut or not at all (a label sheet has no margin of its own to keep them off it).
constexpr double PrinterMargin = 5;  // mm

// The first text of the template that lands within PrinterMargin of the sheet's edge, on any
// label of the sheet or in the page's header and footer, as an Italian warning to show in the
// designer; empty when every text keeps off the edge. Not a fault: a club whose printer prints
// to the edge may want it.
QString marginWarning(const Template& report);

// Whether the bands can ever be printed on the page: the report title and the page header on
// the first page, one row of data (a label sheet's fixed rows of labels all together) and the
// page footer must fit the height the margins leave. The Italian fault (lower case, to follow
// a colon) or empty. The reader does not ask it, so that the designer can open such a template
// and mend it; the designer refuses to make or save one, and the layout refuses to print it.
QString bandsFault(const Template& report);

Template parseTemplate(const QByteArray& xml, const QString& fileName);
// Throws TemplateError ("Modello di stampa non trovato: <file>" when it does not exist).
Template readTemplate(const QString& file);
QByteArray writeTemplate(const Template& report);
// Writes through a file beside it, replacing the old one only when complete, and only with
// what reads back as a template: a fault is a TemplateError and the old file stays as it was.
void saveTemplate(const Template& report, const QString& file);

}  // namespace report
