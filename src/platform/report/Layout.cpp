/*
 * Turns a report template and its data into positioned items on pages. prepare() compiles the
 * bands' expressions, opens the data, checks names against it and runs a Layout once, or twice
 * when the template mentions a page total that must be counted first. Within a run, rows are read
 * in order: changed group keys close and open groups, and bands are rendered relative to their own
 * corner, then placed at the current height. newPage() and the render calls share one scope, so
 * its row, line and page must be right before a band is rendered. Expression errors come out as
 * ReportError.
 */
#include "platform/report/Layout.h"

#include <algorithm>

#include "platform/report/DataScope.h"
#include "platform/report/Expression.h"
#include "platform/report/Fonts.h"
#include "platform/report/TextFit.h"

namespace report {

namespace {

// source points into the template, which must outlive this. The two cached picture fields carry
// over from the counting pass to the final one, since both passes use the same compiled bands.
struct CompiledObject {
    const ReportObject* source = nullptr;
    TextTemplate text;
    Expression picture;
    Expression visible;
    QByteArray lastBytes;  // the logo repeats on every page: decode it once
    QImage lastImage;
};

// Layout keeps plain pointers to these, so the vector that holds them must not grow or be moved
// from while a Layout is alive.
struct CompiledBand {
    const Band* source = nullptr;
    Expression visible;
    Expression condition;
    Expression shadingKey;
    std::vector<CompiledObject> objects;
};

QString where(const Template& report, const QString& what) {
    return QStringLiteral("Modello di stampa %1, %2").arg(report.name, what);
}

// An object without a name is identified by the first 40 characters of its text, so that the
// message still leads to it.
QString objectLabel(const ReportObject& object) {
    if (!object.name.isEmpty()) return QStringLiteral("oggetto %1").arg(object.name);
    return QStringLiteral("oggetto \"%1\"").arg(object.text.left(40));
}

QString bandLabel(const Band& band) {
    return band.name.isEmpty() ? QStringLiteral("banda") : QStringLiteral("banda %1").arg(band.name);
}

// Expression errors carry no place of their own here, so the template and the band or object are
// put in front of the message. It does not return, which lets evaluate() end its catch without a
// value.
[[noreturn]] void fail(const Template& report, const QString& what, const ExpressionError& error) {
    throw ReportError(
        QStringLiteral("%1: %2").arg(where(report, what), error.message()).toStdString());
}

std::vector<CompiledBand> compile(const Template& report) {
    std::vector<CompiledBand> bands;
    for (const Band& band : report.bands) {
        // The reference stays good because nothing else is added to bands until the next turn of
        // the loop; the same holds for the objects below.
        CompiledBand& c = bands.emplace_back();
        c.source = &band;
        try {
            c.visible = Expression::parse(band.visible);
            c.condition = Expression::parse(band.condition);
            c.shadingKey = Expression::parse(band.shading.key);
        } catch (const ExpressionError& e) {
            fail(report, bandLabel(band), e);
        }
        for (const ReportObject& object : band.objects) {
            CompiledObject& o = c.objects.emplace_back();
            o.source = &object;
            try {
                // The same text field means two things: a template with fields in it for a text,
                // one whole expression for a picture. Lines and rectangles leave both compiled
                // forms empty.
                if (object.kind == ReportObject::Kind::Text)
                    o.text = TextTemplate::parse(object.text);
                else if (object.kind == ReportObject::Kind::Picture)
                    o.picture = Expression::parse(object.text);
                o.visible = Expression::parse(object.visible);
            } catch (const ExpressionError& e) {
                fail(report, objectLabel(object), e);
            }
        }
    }
    return bands;
}

// Finds errors before any page is laid out, even in bands and objects that would turn out hidden.
// Only the data band needs a dataset that exists.
void check(const Template& report, const std::vector<CompiledBand>& bands, const ReportData& data,
           const Scope& scope) {
    for (const CompiledBand& band : bands) {
        const Band& b = *band.source;
        if (b.kind == Band::Kind::MasterData && !data.dataset(b.dataset))
            throw ReportError(QStringLiteral("%1: Dataset sconosciuto: %2")
                                  .arg(where(report, bandLabel(b)), b.dataset)
                                  .toStdString());
        try {
            band.visible.check(scope);
            band.condition.check(scope);
            band.shadingKey.check(scope);
        } catch (const ExpressionError& e) {
            fail(report, bandLabel(b), e);
        }
        for (const CompiledObject& o : band.objects) {
            try {
                o.text.check(scope);
                o.picture.check(scope);
                o.visible.check(scope);
            } catch (const ExpressionError& e) {
                fail(report, objectLabel(*o.source), e);
            }
        }
    }
}

bool sameKey(const QVariant& a, const QVariant& b) {
    // Two nulls are the same key, so consecutive rows without a value stay in one group; a null
    // next to a value starts a new one.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // Values that cannot be ordered against each other compare as Unordered, which counts as a
    // change of key.
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

// TotalPages# and GroupTotalPages# both need a first pass that counts the pages.
bool usesPageTotal(const Template& report) {
    // A plain search in the source text: the shorter name is also found inside the longer one. A
    // match in ordinary wording merely costs a second pass.
    const auto names = [](const QString& text) {
        return text.contains(QStringLiteral("TotalPages#"), Qt::CaseInsensitive);
    };
    for (const Band& band : report.bands) {
        if (names(band.visible) || names(band.condition) || names(band.shading.key)) return true;
        for (const ReportObject& object : band.objects)
            if (names(object.text) || names(object.visible)) return true;
    }
    return false;
}

// One band's items for the current row, relative to the band's corner, and its height.
struct BandOutput {
    double height = 0;
    std::vector<PreparedItem> items;
    // per item: where the template put it, and how much taller a growing text made it
    struct Growth {
        // Top and bottom are those of the template, before growth, because pushDown() decides what
        // lies below what from the design. One entry goes with each item, at the same index.
        double top = 0, bottom = 0, by = 0;
    };
    std::vector<Growth> growth;
};

// One object lays out one report: run() is called once and hands its pages away, after which
// groupPages() can still be read. The template, the data and the compiled bands are held by
// reference or pointer and must outlive it.
class Layout {
  public:
    // groupPages: how many pages each outermost group took in the first pass, in order.
    Layout(const Template& report, ReportData& data, std::vector<CompiledBand>& bands,
           int totalPages, std::vector<int> groupPages = {})
        : m_report(report),
          m_page(report.page),
          m_scope(data),
          m_data(data),
          m_knownGroupPages(std::move(groupPages)) {
        m_scope.totalPages = totalPages;
        std::vector<CompiledBand*> footers;
        for (CompiledBand& band : bands) {
            switch (band.source->kind) {
            case Band::Kind::ReportTitle: m_title = &band; break;
            case Band::Kind::PageHeader: m_pageHeader = &band; break;
            case Band::Kind::PageFooter: m_pageFooter = &band; break;
            case Band::Kind::Summary: m_summary = &band; break;
            case Band::Kind::MasterData: m_master = &band; break;
            // Headers are kept in template order, outermost group first; that index is the group
            // level used everywhere below.
            case Band::Kind::GroupHeader: m_headers.push_back(&band); break;
            case Band::Kind::GroupFooter: footers.push_back(&band); break;
            }
        }
        // A footer closes the group it names; the others close groups innermost first, as
        // they are listed after the data band.
        m_footers.assign(m_headers.size(), nullptr);
        // A footer whose named group matches no header is treated like one without a name.
        std::vector<CompiledBand*> unnamed;
        for (CompiledBand* footer : footers) {
            const QString& group = footer->source->group;
            const auto header = std::find_if(m_headers.begin(), m_headers.end(), [&](CompiledBand* h) {
                return !group.isEmpty() && h->source->name == group;
            });
            if (header != m_headers.end())
                m_footers[size_t(header - m_headers.begin())] = footer;
            else
                unnamed.push_back(footer);
        }
        // With headers A, B, C and C's footer already found by name, the first unnamed footer
        // skips C and goes to B, the next to A. Once no level is free, the remaining footers are
        // not used.
        size_t level = m_headers.size();
        for (CompiledBand* footer : unnamed) {
            while (level > 0 && m_footers[level - 1]) --level;
            if (level == 0) break;
            m_footers[--level] = footer;
        }
        const double columns = m_page.columns;
        // With 190 mm printable, 3 columns and a gap of 5, a cell is (190 - 2 * 5) / 3 = 60 mm
        // wide.
        m_cellWidth = (m_page.printableWidth() - (columns - 1) * m_page.columnGap) / columns;
        // The body ends above the room kept for the page footer: a 297 mm sheet with a 10 mm
        // margin and a 15 mm footer gives 272.
        m_bottom = m_page.paperSize().height() - m_page.marginBottom -
                   (m_pageFooter ? m_pageFooter->source->height : 0);
        m_bodyHeight = m_bottom - m_page.marginTop;
    }

    PreparedReport run() {
        m_out.name = m_report.name;
        Dataset* rows = m_master ? m_data.dataset(m_master->source->dataset) : nullptr;
        const int count = rows ? rows->rowCount() : 0;
        // the first page's headers show the first row, in the second pass as in the first
        if (rows) rows->setCurrent(0);
        m_scope.line = count > 0 ? 1 : 0;
        newPage();
        m_scope.rows = rows;
        std::vector<QVariant> keys(m_headers.size());
        std::vector<int> starts(m_headers.size(), 0);
        for (int r = 0; r < count; ++r) {
            rows->setCurrent(r);
            m_scope.line = r + 1;
            // The outermost level whose key differs from the previous row; m_headers.size() means
            // no change. If level 1 of 3 changes, levels 1 and 2 are both closed and reopened,
            // even when the key of level 2 is the same.
            size_t changed = m_headers.size();
            for (size_t level = 0; level < m_headers.size(); ++level) {
                const QVariant key = evaluate(m_headers[level]->condition, *m_headers[level]->source);
                if (r == 0 || !sameKey(key, keys[level])) {
                    changed = std::min(changed, level);
                }
                // Stored for all levels, also those inside a changed one, so that the next row is
                // compared with this one.
                keys[level] = key;
            }
            if (r > 0 && changed < m_headers.size()) {
                rows->setCurrent(r - 1);
                m_scope.line = r;
                closeGroups(changed, starts, r - 1);
                rows->setCurrent(r);
                m_scope.line = r + 1;
            }
            if (changed < m_headers.size()) openGroups(changed, starts, r);
            emitData(*m_master);
        }
        if (count > 0) {
            rows->setCurrent(count - 1);
            m_scope.line = count;
            closeGroups(0, starts, count - 1);
        }
        if (m_summary) {
            // The summary spans all the rows; with none the range is 0 to -1, which is empty.
            m_scope.from = 0;
            m_scope.to = count - 1;
            emitBand(*m_summary);
        }
        // newPage() closes the page before it, so the last page has to get its footer here.
        finishPage();
        return std::move(m_out);
    }

    // How many pages each outermost group took, in the order the groups opened.
    std::vector<int> groupPages() const {
        std::vector<int> pages;
        // Both ends count: a group from page 3 to page 5 took 3 pages.
        for (const auto& [first, last] : m_groupSpans) pages.push_back(last - first + 1);
        return pages;
    }

  private:
    QVariant evaluate(const Expression& e, const Band& band) {
        try {
            return e.evaluate(m_scope);
        } catch (const ExpressionError& error) {
            fail(m_report, bandLabel(band), error);
        }
    }

    // Evaluates a band against the current scope without touching the page, so it can also be used
    // just to measure. When it returns false, out still holds what it held before, and callers
    // must not place it.
    bool render(CompiledBand& band, BandOutput& out) {
        const Band& b = *band.source;
        try {
            if (!band.visible.isEmpty() && !band.visible.isTrue(m_scope)) return false;
        } catch (const ExpressionError& e) {
            fail(m_report, bandLabel(b), e);
        }
        out.height = b.height;
        out.items.clear();
        out.growth.clear();
        // a band taller than a page could never be placed: what grows stops at what a page
        // holds (headers and footers at half of it)
        const bool body = b.kind != Band::Kind::PageHeader && b.kind != Band::Kind::PageFooter &&
                          b.kind != Band::Kind::ReportTitle;
        const double room = body ? m_bodyHeight : (m_bottom - m_page.marginTop) / 2;
        for (CompiledObject& o : band.objects) {
            try {
                // The object may take the room left by the rest of its band: with room 250, a band
                // of 20 and an object of 5, it stops at 235, and the grown band at 250.
                renderObject(o, out, room - (b.height - o.source->geometry.height()));
            } catch (const ExpressionError& e) {
                fail(m_report, objectLabel(*o.source), e);
            }
        }
        pushDown(out);
        return true;
    }

    // A text that grew pushes down what the template put below it in the band, and what lies
    // below that, by as much: nothing prints over the longer text, and the band grows to
    // hold it. Items beside it stay where they are.
    static void pushDown(BandOutput& out) {
        // Without growth the template's positions already hold, and the work of comparing items in
        // pairs is skipped.
        const auto& growth = out.growth;
        if (std::none_of(growth.begin(), growth.end(), [](const auto& g) { return g.by > 0; }))
            return;
        // from the top down, so that each shift is known before the items below it need it
        std::vector<size_t> order(growth.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return growth[a].top < growth[b].top; });
        std::vector<double> shift(growth.size(), 0);
        double most = 0;
        for (size_t n = 0; n < order.size(); ++n) {
            const size_t i = order[n];
            for (size_t m = 0; m < n; ++m) {
                const size_t above = order[m];
                // The tolerance lets boxes that touch count as one below the other despite
                // rounding. The largest push wins rather than the sum: under two texts side by
                // side that grew by 3 and 4, an item moves by 4. Pushes do add up along a chain,
                // through the shift of the item above.
                if (growth[i].top >= growth[above].bottom - 1e-6)
                    shift[i] = std::max(shift[i], shift[above] + growth[above].by);
            }
            most = std::max(most, shift[i] + growth[i].by);
        }
        for (size_t i = 0; i < out.items.size(); ++i) out.items[i].rect.translate(0, shift[i]);
        // The band grows by the largest displacement, so blank space the template leaves at its
        // foot is kept.
        out.height += most;
    }

    void renderObject(CompiledObject& o, BandOutput& out, double tallest) {
        const ReportObject& s = *o.source;
        // A hidden object adds neither item nor growth: the two lists stay aligned and nothing
        // below it moves.
        if (!o.visible.isEmpty() && !o.visible.isTrue(m_scope)) return;
        PreparedItem item = itemFor(s);
        switch (s.kind) {
        case ReportObject::Kind::Text: {
            item.text = o.text.isConstant() ? s.text : o.text.render(m_scope);
            // An empty text is still drawn when its box has a frame or a fill.
            if (item.text.isEmpty() && !s.frame.any() && !s.fill.isValid()) return;
            const FittedText fitted = fitText(item.text, s.font, s.geometry.size(), s.wordWrap,
                                              s.fit, s.minFontSize, tallest);
            item.text = fitted.text;
            item.font.size = fitted.fontSize;
            if (s.fit == TextFit::Grow) item.wordWrap = true;
            if (fitted.height > item.rect.height()) {
                // Recorded before the rectangle changes, since the growth is measured from the
                // template's height: a box from 10 to 15 whose text needs 12 grows by 7.
                out.growth.push_back(
                    {s.geometry.top(), s.geometry.bottom(), fitted.height - item.rect.height()});
                item.rect.setHeight(fitted.height);
                out.items.push_back(std::move(item));
                return;
            }
            break;
        }
        case ReportObject::Kind::Picture: {
            const QVariant bytes = o.picture.evaluate(m_scope);
            if (bytes.isNull()) return;
            const QByteArray data = bytes.toByteArray();
            if (data.isEmpty()) return;
            // A picture that fails to decode is remembered too, as a null image, and is not tried
            // again while the bytes stay the same.
            if (data != o.lastBytes) {
                o.lastBytes = data;
                o.lastImage = QImage::fromData(data);
            }
            if (o.lastImage.isNull()) return;  // not a picture Qt can read: leave the space
            // QImage shares its pixels between copies, so a logo on many pages is held in memory
            // once.
            item.image = o.lastImage;
            break;
        }
        case ReportObject::Kind::Line:
        case ReportObject::Kind::Rectangle: break;
        }
        // a line's geometry may run upwards: its upper end is where it starts
        out.growth.push_back({std::min(s.geometry.top(), s.geometry.bottom()),
                              std::max(s.geometry.top(), s.geometry.bottom()), 0});
        out.items.push_back(std::move(item));
    }

    void place(const BandOutput& band, double x, double y, const QColor& background, double width) {
        auto& items = m_out.pages.back().items;
        // A white background adds no rectangle. The shade goes in ahead of the band's items and
        // takes the band's grown height.
        if (background.isValid() && background != QColor(255, 255, 255)) {
            PreparedItem shade;
            shade.kind = PreparedItem::Kind::Rectangle;
            shade.rect = QRectF(x, y, width, band.height);
            shade.fill = background;
            shade.lineWidth = 0;
            items.push_back(std::move(shade));
        }
        for (const PreparedItem& item : band.items) {
            PreparedItem& placed = items.emplace_back(item);
            placed.rect.translate(x, y);
        }
    }

    void newPage() {
        // Must come first: the footer goes on the last page in the list and reads the page number
        // and group page of the page being closed.
        finishPage();
        PreparedPage& page = m_out.pages.emplace_back();
        page.size = m_page.paperSize();
        ++m_scope.page;
        // Before the headers are rendered, as they may print the group's page.
        updateGroupPage();
        m_y = m_page.marginTop;
        m_column = 0;
        m_rowsOnPage = 0;
        m_rowHeight = 0;
        m_lastRowOnPage = -1;
        BandOutput out;
        if (m_scope.page == 1 && m_title && render(*m_title, out)) {
            place(out, m_page.marginLeft, m_y, {}, 0);
            m_y += out.height;
        }
        if (m_pageHeader && render(*m_pageHeader, out)) {
            place(out, m_page.marginLeft, m_y, {}, 0);
            m_y += out.height;
        }
        // Repeats the headers of the groups open at this moment, outermost first; callers set
        // m_openLevels so that a header about to be printed is not among them.
        for (size_t level = 0; level < m_openLevels; ++level)
            if (m_headers[level]->source->reprintOnNewPage && render(*m_headers[level], out)) {
                place(out, m_page.marginLeft, m_y, {}, 0);
                m_y += out.height;
            }
        // Headers do not count as body. A band that does not fit here is therefore not sent to yet
        // another page, which would go on forever; fitsEmptyPage() reports it instead.
        m_bodyEmpty = true;
        m_bodyHeight = m_bottom - m_y;
    }

    // The footer speaks of the page it closes: its fields show the last row printed there, not
    // the row that did not fit and opens the next page (another butt's, on an envelope).
    void finishPage() {
        if (m_out.pages.empty() || !m_pageFooter) return;
        // A page without any printed row keeps the current one for its footer.
        const bool back = m_scope.rows && m_lastRowOnPage >= 0;
        const int current = back ? m_scope.rows->current() : -1;
        const int line = m_scope.line;
        if (back) {
            m_scope.rows->setCurrent(m_lastRowOnPage);
            m_scope.line = m_lastRowOnPage + 1;
        }
        BandOutput out;
        if (render(*m_pageFooter, out))
            place(out, m_page.marginLeft, m_page.paperSize().height() - m_page.marginBottom - out.height,
                  {}, 0);
        if (back) {
            // The caller is in the middle of a row and goes on with it, so the scope is put back
            // as it was.
            m_scope.rows->setCurrent(current);
            m_scope.line = line;
        }
    }

    void updateGroupPage() {
        if (!m_groupOpen) {
            m_scope.groupPage = m_scope.groupTotalPages = 0;
            return;
        }
        // A group that began on page 3 is at its page 3 when the report is on page 5.
        m_scope.groupPage = m_scope.page - m_groupSpans.back().first + 1;
        const size_t index = m_groupSpans.size() - 1;
        // The latest group is matched by its position with the counts of the first pass; during
        // that pass there are none and the total is 0.
        m_scope.groupTotalPages = index < m_knownGroupPages.size() ? m_knownGroupPages[index] : 0;
    }

    // What lands on the page from the current row: the footer speaks of it.
    void printedRow() {
        if (m_scope.rows) m_lastRowOnPage = m_scope.rows->current();
        // A group's last page moves on when a band is printed there, not when the page is merely
        // opened with its repeated headers.
        if (m_groupOpen) m_groupSpans.back().second = m_scope.page;
    }

    // Ends a half-filled row of labels before anything that spans the page.
    void flushColumns() {
        if (m_column == 0) return;
        m_column = 0;
        // The next row starts below the tallest cell of this one. With a single column, each data
        // band is a row of its own and gets the gap too.
        m_y += m_rowHeight + m_page.rowGap;
        m_rowHeight = 0;
        ++m_rowsOnPage;
    }

    // A band that does not fit a page with nothing on it yet fits no page: placed all the same
    // it would print over the footer and below the paper's edge, page after page.
    void fitsEmptyPage(const Band& b, double height) const {
        // Callers have already changed page if that could help. The small tolerance keeps a band
        // that fills the page exactly from failing through rounding.
        if (m_y + height <= m_bottom + 1e-6) return;
        const auto mm = [](double v) { return QString::number(v, 'f', 1).replace(u'.', u','); };
        throw ReportError(QStringLiteral("%1: alta %2 mm, non sta in nessuna pagina, perché tra "
                                         "l'intestazione e il piè di pagina restano %3 mm. "
                                         "Correggere i margini o le altezze delle bande del modello.")
                              .arg(where(m_report, bandLabel(b)), mm(height),
                                   mm(std::max(0.0, m_bottom - m_y)))
                              .toStdString());
    }

    // A band across the page: on the next page when it does not fit on this one.
    void emitBand(CompiledBand& band) {
        // Comes before the test for room, because it moves m_y.
        flushColumns();
        BandOutput out;
        if (!render(band, out)) return;
        if (!m_bodyEmpty && m_y + out.height > m_bottom + 1e-6) {
            newPage();
            // Rendered again because page numbers, and the height a growing text may take, can
            // differ on the new page; the band may even be hidden there.
            if (!render(band, out)) return;
        }
        fitsEmptyPage(*band.source, out.height);
        place(out, m_page.marginLeft, m_y, {}, 0);
        m_y += out.height;
        m_bodyEmpty = false;
        printedRow();
    }

    void emitData(CompiledBand& band) {
        QColor background;
        const Band& b = *band.source;
        if (!b.shading.key.isEmpty()) {
            const QVariant key = evaluate(band.shadingKey, b);
            // The stripe changes when the key does, not on each row: keys 1, 2, 2, 3 give counters
            // 1, 2, 2, 3, so odd, even, even, odd. A first key equal to 0 matches the starting
            // value and begins with even.
            if (!sameKey(key, m_lastShadingKey)) ++m_shadingCounter;
            m_lastShadingKey = key;
            background = m_shadingCounter % 2 ? b.shading.odd : b.shading.even;
        }
        BandOutput out;
        if (!render(band, out)) return;
        if (m_column == 0) {
            // Zero rows means no limit. With 8, the ninth row of labels opens a new page even if
            // there is height left.
            const bool full = m_page.rows > 0 && m_rowsOnPage >= m_page.rows;
            if (full || (!m_bodyEmpty && m_y + out.height > m_bottom + 1e-6)) {
                newPage();
                render(band, out);
            }
            fitsEmptyPage(b, out.height);
        }
        // With a margin of 10, cells of 60 and a gap of 5, the third column (index 2) starts at 10
        // + 2 * 65 = 140.
        const double x = m_page.marginLeft + m_column * (m_cellWidth + m_page.columnGap);
        place(out, x, m_y, background, m_cellWidth);
        printedRow();
        m_rowHeight = std::max(m_rowHeight, out.height);
        m_bodyEmpty = false;
        if (++m_column == m_page.columns) flushColumns();
    }

    void openGroups(size_t from, std::vector<int>& starts, int row) {
        // A group's header stays with its first row: both go to the next page if need be.
        double needed = 0;
        BandOutput out;
        // Rendering here only measures, with the new group's first row already current: headers of
        // 12 and 8 and a data band of 6 need 26 mm together.
        for (size_t level = from; level < m_headers.size(); ++level)
            if (render(*m_headers[level], out)) needed += out.height;
        if (m_master && render(*m_master, out)) needed += out.height;
        flushColumns();
        const bool ownPage = std::any_of(m_headers.begin() + long(from), m_headers.end(),
                                         [](const CompiledBand* h) { return h->source->startNewPage; });
        // A page opened now repeats just the enclosing groups' headers; those from this level on
        // are printed below by emitBand() and would otherwise appear twice.
        m_openLevels = from;
        const bool full = m_page.rows > 0 && m_rowsOnPage >= m_page.rows;
        // On a page whose body is still empty even startNewPage does nothing, so a report does not
        // begin with a blank page.
        if (!m_bodyEmpty && (ownPage || full || m_y + needed > m_bottom + 1e-6)) newPage();
        if (from == 0 && !m_headers.empty()) {
            // a new outermost group: its pages count from here
            m_groupSpans.emplace_back(m_scope.page, m_scope.page);
            m_groupOpen = true;
            updateGroupPage();
        }
        for (size_t level = from; level < m_headers.size(); ++level) {
            starts[level] = row;
            // Stripes start afresh in each group, whatever the colour of the last row before it.
            m_shadingCounter = 0;
            m_lastShadingKey = qlonglong(0);
            m_openLevels = level;
            emitBand(*m_headers[level]);
            m_openLevels = level + 1;
        }
    }

    void closeGroups(size_t from, const std::vector<int>& starts, int lastRow) {
        // Innermost first: with 3 levels and from = 1, level 2 closes and then level 1.
        for (size_t level = m_headers.size(); level-- > from;) {
            // a footer pushed onto the next page still belongs to its group: the header that
            // repeats names it there
            m_openLevels = level + 1;
            if (!m_footers[level]) continue;
            m_scope.from = starts[level];
            m_scope.to = lastRow;
            emitBand(*m_footers[level]);
        }
        m_openLevels = from;
        // Cleared after the footers, so that one pushed to a further page still lengthens its
        // group. The scope keeps the group's page numbers until the next page or group, and the
        // page footer can still show them.
        if (from == 0) m_groupOpen = false;
        m_scope.from = 0;
        m_scope.to = -1;
    }

    const Template& m_report;
    const PageSetup& m_page;
    DataScope m_scope;
    ReportData& m_data;
    CompiledBand* m_title = nullptr;
    CompiledBand* m_pageHeader = nullptr;
    CompiledBand* m_pageFooter = nullptr;
    CompiledBand* m_summary = nullptr;
    CompiledBand* m_master = nullptr;
    std::vector<CompiledBand*> m_headers;
    std::vector<CompiledBand*> m_footers;  // per group level, may be null
    // How many levels, counted from the outermost, have a header that a new page may repeat.
    size_t m_openLevels = 0;
    std::vector<std::pair<int, int>> m_groupSpans;  // first and last page of each outermost group
    std::vector<int> m_knownGroupPages;             // from the first pass
    bool m_groupOpen = false;
    int m_lastRowOnPage = -1;

    PreparedReport m_out;
    // Top of the next band, in millimetres from the paper's upper edge; it stays put while a row
    // of labels is being filled.
    double m_y = 0;
    double m_bottom = 0;
    double m_bodyHeight = 0;  // below the headers of the current page
    double m_cellWidth = 0;
    bool m_bodyEmpty = true;
    int m_column = 0;
    int m_rowsOnPage = 0;
    double m_rowHeight = 0;
    int m_shadingCounter = 0;
    QVariant m_lastShadingKey = qlonglong(0);
};

}  // namespace

// The rectangle is relative to the band. renderObject() starts from this item and replaces the
// text, size and image; place() then moves it onto the page.
PreparedItem itemFor(const ReportObject& object) {
    PreparedItem item;
    switch (object.kind) {
    case ReportObject::Kind::Text: item.kind = PreparedItem::Kind::Text; break;
    case ReportObject::Kind::Picture: item.kind = PreparedItem::Kind::Picture; break;
    case ReportObject::Kind::Line: item.kind = PreparedItem::Kind::Line; break;
    case ReportObject::Kind::Rectangle: item.kind = PreparedItem::Kind::Rectangle; break;
    }
    item.rect = object.geometry;
    item.text = object.text;
    item.font = object.font;
    item.color = object.color;
    item.halign = object.halign;
    item.valign = object.valign;
    item.wordWrap = object.wordWrap;
    item.frame = object.frame;
    item.fill = object.fill;
    item.lineWidth = object.lineWidth;
    return item;
}

// Works on the data without opening it, and stops at the first error found.
void checkTemplate(const Template& report, const ReportData& data) {
    const std::vector<CompiledBand> bands = compile(report);
    check(report, bands, data, DataScope(data));
}

PreparedReport prepare(const Template& report, ReportData& data) {
    // Comes before open(), so a template with a syntax error fails without the data being opened.
    std::vector<CompiledBand> bands = compile(report);
    data.open();
    check(report, bands, data, DataScope(data));
    Layout counting(report, data, bands, 0);
    PreparedReport first = counting.run();
    // When no page total is mentioned the counting pass is already the finished report.
    if (!usesPageTotal(report)) return first;
    const int total = int(first.pages.size());
    return Layout(report, data, bands, total, counting.groupPages()).run();
}

}  // namespace report
