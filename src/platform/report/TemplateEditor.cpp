#include "platform/report/TemplateEditor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/report/DataScope.h"
#include "platform/report/Expression.h"
#include "platform/report/Layout.h"

namespace report {

namespace {

// How wide a band is drawn and printed: a label cell on a label sheet, else the printable width.
double bandWidth(const Template& t, const Band& band) {
    // With 190 mm printable, 3 columns and a 5 mm gap, a cell is (190 - 2 * 5) / 3 = 60 mm wide.
    const PageSetup& p = t.page;
    if (band.kind == Band::Kind::MasterData && p.columns > 1)
        return (p.printableWidth() - (p.columns - 1) * p.columnGap) / p.columns;
    return p.printableWidth();
}

// The file's content in brief (a missing or unreadable file has none): its time of change
// alone could miss a write within the same second.
QByteArray stampOf(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&in);
    return hash.result();
}

}  // namespace

TemplateEditor::TemplateEditor(Template report, QString file, const ReportData& names)
    : m_report(std::move(report)), m_file(std::move(file)), m_names(names) {
    m_history.push_back(m_report);
    m_fileStamp = stampOf(m_file);
}

bool TemplateEditor::fileChangedElsewhere() const {
    // a file taken away holds nobody's work: writing it again loses nothing
    const QByteArray now = stampOf(m_file);
    return !now.isEmpty() && now != m_fileStamp;
}

// Does no range check: the ref must name an existing band and object.
const ReportObject& TemplateEditor::object(ObjectRef ref) const {
    return m_report.bands[size_t(ref.band)].objects[size_t(ref.object)];
}

ReportObject& TemplateEditor::mutableObject(Template& t, ObjectRef ref) const {
    return t.bands[size_t(ref.band)].objects[size_t(ref.object)];
}

// With a grid of 2.5, 6 mm becomes 5: 6 / 2.5 = 2.4 rounds to 2 steps.
double TemplateEditor::snapped(double mm) const {
    if (!m_snap) return mm;
    return std::round(mm / m_grid) * m_grid;
}

void TemplateEditor::select(const std::vector<ObjectRef>& objects) {
    m_selection.clear();
    for (ObjectRef ref : objects) addToSelection(ref);
}

// Drops refs out of range and duplicates without a word. The edits on the selection index with
// these refs unchecked, and deleting would erase twice for a duplicate.
void TemplateEditor::addToSelection(ObjectRef ref) {
    if (ref.band < 0 || ref.band >= int(m_report.bands.size())) return;
    if (ref.object < 0 || ref.object >= int(band(ref.band).objects.size())) return;
    if (!isSelected(ref)) m_selection.push_back(ref);
}

bool TemplateEditor::isSelected(ObjectRef ref) const {
    return std::find(m_selection.begin(), m_selection.end(), ref) != m_selection.end();
}

// Keeps an object on its band: inside its width and height, at least a grid step in size
// (a line may be flat in one direction).
QRectF TemplateEditor::kept(const Template& t, ObjectRef ref, QRectF g) const {
    const Band& b = t.bands[size_t(ref.band)];
    const bool line = b.objects[size_t(ref.object)].kind == ReportObject::Kind::Line;
    const double minimum = line ? 0 : m_grid;
    // The upper bound is raised to the minimum because std::clamp is undefined when its bounds
    // cross, as on a band narrower than a grid step.
    const double width = std::max(bandWidth(t, b), minimum);
    g.setWidth(std::clamp(g.width(), minimum, width));
    g.setHeight(std::clamp(g.height(), minimum, std::max(minimum, b.height)));
    // Position comes after size, as the room left depends on it: on a 190 mm band, a 30 mm object
    // at 180 moves back to 160.
    g.moveLeft(std::clamp(g.left(), 0.0, width - g.width()));
    g.moveTop(std::clamp(g.top(), 0.0, std::max(0.0, b.height - g.height())));
    return g;
}

void TemplateEditor::commit(Template changed) {
    if (changed == m_report) return;
    // A new edit ends the redo branch: with snapshots 0 to 4 and m_done at 2, 3 and 4 go and the
    // edit becomes the new 3.
    m_history.resize(size_t(m_done) + 1);
    if (m_saved > m_done) m_saved = -1;  // the saved state can no longer be reached by redo
    m_history.push_back(changed);
    ++m_done;
    m_report = std::move(changed);
}

// The whole selection moves in one commit, hence one undo step. The resulting position is snapped,
// not the distance, so an object off the grid lands on it.
void TemplateEditor::moveSelection(double dx, double dy) {
    Template t = m_report;
    for (ObjectRef ref : m_selection) {
        ReportObject& o = mutableObject(t, ref);
        QRectF g = o.geometry;
        g.moveTo(snapped(g.left() + dx), snapped(g.top() + dy));
        o.geometry = kept(t, ref, g);
    }
    commit(std::move(t));
}

// The top-left corner stays put unless the object outgrows the band; then kept shifts it back, and
// cuts the size only when it exceeds the band itself.
void TemplateEditor::resizeSelection(double dw, double dh) {
    Template t = m_report;
    for (ObjectRef ref : m_selection) {
        ReportObject& o = mutableObject(t, ref);
        QRectF g = o.geometry;
        g.setWidth(snapped(g.width() + dw));
        g.setHeight(snapped(g.height() + dh));
        o.geometry = kept(t, ref, g);
    }
    commit(std::move(t));
}

void TemplateEditor::setGeometry(ObjectRef ref, const QRectF& geometry) {
    Template t = m_report;
    const QRectF g(snapped(geometry.left()), snapped(geometry.top()), snapped(geometry.width()),
                   snapped(geometry.height()));
    mutableObject(t, ref).geometry = kept(t, ref, g);
    commit(std::move(t));
}

void TemplateEditor::updateObject(ObjectRef ref, const ReportObject& changed) {
    Template t = m_report;
    ReportObject& o = mutableObject(t, ref);
    o = changed;
    // Runs after the assignment because kept reads the kind from the template: an object just
    // turned into a line may be flat. The geometry is not snapped here.
    o.geometry = kept(t, ref, changed.geometry);
    commit(std::move(t));
}

void TemplateEditor::setBandHeight(int index, double height) {
    Template t = m_report;
    Band& b = t.bands[size_t(index)];
    // never below what its objects need
    double lowest = m_grid;
    for (const ReportObject& o : b.objects) lowest = std::max(lowest, o.geometry.bottom());
    b.height = std::min(std::max(snapped(height), lowest), TemplateLimits::MaxLength);
    // a taller band that no longer lets a page hold a row would print over the footer; a
    // lower one is always let through, as it mends such a template
    if (const QString fault = bandsFault(t);
        !fault.isEmpty() && b.height > m_report.bands[size_t(index)].height)
        throw TemplateError(QStringLiteral("L'altezza della banda non è stata cambiata: %1.")
                                .arg(fault)
                                .toStdString());
    commit(std::move(t));
}

void TemplateEditor::setPage(const PageSetup& page) {
    if (const QString fault = pageFault(page); !fault.isEmpty())
        throw TemplateError(
            QStringLiteral("La pagina non è stata cambiata: %1.").arg(fault).toStdString());
    Template t = m_report;
    t.page = page;
    // A narrower band or label cell takes its objects along: a band whose objects no longer fit
    // is narrowed as a whole, keeping their order and the room between them; what still does
    // not fit is kept inside as a move would.
    for (size_t b = 0; b < t.bands.size(); ++b) {
        Band& band = t.bands[b];
        const double before = bandWidth(m_report, m_report.bands[b]);
        const double after = bandWidth(t, band);
        double right = 0;
        for (const ReportObject& o : band.objects)
            right = std::max({right, o.geometry.left(), o.geometry.right()});
        if (right > after) {
            const double scale = after / std::max(before, right);
            for (ReportObject& o : band.objects) {
                const QRectF g = o.geometry;
                o.geometry = QRectF(g.left() * scale, g.top(), g.width() * scale, g.height());
            }
        }
        for (size_t o = 0; o < band.objects.size(); ++o) {
            const QRectF g = band.objects[o].geometry;
            const QRectF in(0, 0, after, band.height);
            const QRectF spans = g.normalized();
            if (spans.left() < 0 || spans.top() < 0 || spans.right() > in.right() + 1e-9 ||
                spans.bottom() > in.bottom() + 1e-9)
                band.objects[o].geometry = kept(t, {int(b), int(o)}, g);
        }
    }
    if (const QString fault = bandsFault(t); !fault.isEmpty())
        throw TemplateError(
            QStringLiteral("La pagina non è stata cambiata: %1.").arg(fault).toStdString());
    commit(std::move(t));
}

ObjectRef TemplateEditor::addObject(int index, ReportObject::Kind kind) {
    Template t = m_report;
    Band& b = t.bands[size_t(index)];
    ReportObject o;
    o.kind = kind;
    // As tall as the band when that is under 5 mm, but at least a grid step.
    const double height = std::min(5.0, std::max(m_grid, b.height));
    switch (kind) {
        case ReportObject::Kind::Text:
            o.geometry = QRectF(0, 0, 30, height);
            o.text = QStringLiteral("Testo");
            break;
        case ReportObject::Kind::Line:
            o.geometry = QRectF(0, 0, 30, 0);
            break;
        case ReportObject::Kind::Rectangle:
            o.geometry = QRectF(0, 0, 20, height);
            break;
        case ReportObject::Kind::Picture:
            o.geometry = QRectF(0, 0, 20, std::min(20.0, std::max(m_grid, b.height)));
            o.text = QStringLiteral("frdsImpostazioni.\"IM_LOGO\"");
            break;
    }
    b.objects.push_back(o);
    const ObjectRef ref{index, int(b.objects.size()) - 1};
    // The object must already be in the band, because kept looks it up through ref; a 30 mm text
    // on a 25 mm label cell is cut to 25.
    b.objects.back().geometry = kept(t, ref, o.geometry);
    commit(std::move(t));
    // Set after the commit, when m_report holds the new object.
    m_selection = {ref};
    return ref;
}

void TemplateEditor::deleteSelection() {
    if (m_selection.empty()) return;
    Template t = m_report;
    std::vector<ObjectRef> doomed = m_selection;
    // from the last, so that the places of the others stay right
    std::sort(doomed.begin(), doomed.end(), [](ObjectRef a, ObjectRef b) { return b < a; });
    // With 1 and 3 selected, 3 goes first; erasing 1 first would make index 3 point at the former
    // 4.
    for (ObjectRef ref : doomed) {
        auto& objects = t.bands[size_t(ref.band)].objects;
        objects.erase(objects.begin() + ref.object);
    }
    m_selection.clear();
    commit(std::move(t));
}

void TemplateEditor::undo() {
    if (!canUndo()) return;
    m_report = m_history[size_t(--m_done)];
    // The restored snapshot may have fewer objects, so the old indexes could be out of range.
    m_selection.clear();
}

void TemplateEditor::redo() {
    if (!canRedo()) return;
    m_report = m_history[size_t(++m_done)];
    m_selection.clear();
}

// The names as they stand on the sample: each dataset at its first row (a printout's sample
// row, or null everywhere when it has none), on page 1 of 1.
DataScope TemplateEditor::sampleScope() const {
    DataScope scope(m_names);
    scope.page = scope.totalPages = 1;
    scope.line = 1;
    return scope;
}

QString TemplateEditor::textFault(const QString& text) const {
    const DataScope scope = sampleScope();
    try {
        const TextTemplate parsed = TextTemplate::parse(text);
        parsed.check(scope);
        // names that exist can still make a value that does not: a division by zero, a date
        // made of a name
        parsed.render(scope);
    } catch (const ExpressionError& e) {
        return e.message();
    }
    return {};
}

QString TemplateEditor::expressionFault(const QString& expression) const {
    const DataScope scope = sampleScope();
    try {
        const Expression parsed = Expression::parse(expression);
        parsed.check(scope);
        parsed.evaluate(scope);
    } catch (const ExpressionError& e) {
        return e.message();
    }
    return {};
}

// Every expression of the template evaluated on the sample, as the layout would on a row:
// the first that fails, naming its band or object.
QString TemplateEditor::sampleFault() const {
    const DataScope scope = sampleScope();
    const auto fault = [this](const QString& what, const ExpressionError& e) {
        return QStringLiteral(
                   "Modello di stampa %1, %2: %3 (provando l'espressione su una riga "
                   "d'esempio)")
            .arg(m_report.name, what, e.message());
    };
    for (const Band& band : m_report.bands) {
        const QString bandName = band.name.isEmpty() ? QStringLiteral("banda")
                                                     : QStringLiteral("banda %1").arg(band.name);
        try {
            if (!band.visible.isEmpty()) Expression::parse(band.visible).isTrue(scope);
            Expression::parse(band.condition).evaluate(scope);
            Expression::parse(band.shading.key).evaluate(scope);
        } catch (const ExpressionError& e) {
            return fault(bandName, e);
        }
        for (const ReportObject& object : band.objects) {
            try {
                if (object.kind == ReportObject::Kind::Text)
                    TextTemplate::parse(object.text).render(scope);
                else if (object.kind == ReportObject::Kind::Picture)
                    Expression::parse(object.text).evaluate(scope);
                if (!object.visible.isEmpty()) Expression::parse(object.visible).isTrue(scope);
            } catch (const ExpressionError& e) {
                return fault(object.name.isEmpty()
                                 ? QStringLiteral("oggetto \"%1\"").arg(object.text.left(40))
                                 : QStringLiteral("oggetto %1").arg(object.name),
                             e);
            }
        }
    }
    return {};
}

// Fields are written as expressions spell them, such as Classifica."IS_CLASSIF"; variables follow
// as bare names.
QStringList TemplateEditor::knownNames() const {
    QStringList names;
    for (const QString& dataset : m_names.datasetNames())
        for (const QString& field : m_names.dataset(dataset)->fields())
            names << QStringLiteral("%1.\"%2\"").arg(dataset, field);
    names << m_names.variableNames() << DataScope::engineVariables();
    return names;
}

QString TemplateEditor::templateFault() const {
    try {
        checkTemplate(m_report, m_names);
    } catch (const ReportError& e) {
        return QString::fromUtf8(e.what());
    }
    if (const QString fault = bandsFault(m_report); !fault.isEmpty())
        return QStringLiteral("Modello di stampa %1: %2.").arg(m_report.name, fault);
    return sampleFault();
}

void TemplateEditor::save() {
    const QString fault = templateFault();
    if (!fault.isEmpty()) throw TemplateError(fault.toStdString());
    saveTemplate(m_report, m_file);
    m_saved = m_done;
    m_fileStamp = stampOf(m_file);
}

// Takes over everything but the name, which belongs to the file being edited. It is an ordinary
// commit, so undo brings the former template back.
void TemplateEditor::replaceWith(const Template& original) {
    Template t = original;
    t.name = m_report.name;
    m_selection.clear();
    commit(std::move(t));
}

}  // namespace report
