/*
 * Checks how prepare turns a template and its data into pages of positioned items: band order,
 * page breaks, groups, labels, shading, visibility rules, growing texts, pictures and faults. Each
 * test builds a template with Builder and fills a ReportData, mostly through rows or numbered,
 * then calls prepare. The result is read back either as lists of strings per page through texts,
 * or as the position and size of single items through find. Expected positions are worked out by
 * hand from the page size, the 5 mm margins and the band heights.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include "platform/report/FitCheck.h"
#include "platform/report/Layout.h"

using namespace report;

namespace {

// A template written in code: a page of the given height (no margins to speak of) and bands
// with one text each, so that what lands where can be read back as text.
struct Builder {
    Template t;
    // The default page leaves 100 - 2 * 5 = 90 mm each way inside the margins, the figure behind
    // the page break sums and the default object width.
    Builder(double pageHeight = 100) {
        t.name = QStringLiteral("Prova");
        t.page.size = QSizeF(100, pageHeight);
        t.page.marginLeft = t.page.marginRight = t.page.marginTop = t.page.marginBottom = 5;
    }
    // Returns the band just added so that a test can set its condition, name or rules. Finish with
    // the reference before adding another band, since growing the list may move its elements.
    Band& band(Band::Kind kind, double height, const QString& text = {}) {
        Band& b = t.bands.emplace_back();
        b.kind = kind;
        b.height = height;
        // Only data bands need rows to run through; the name must match the dataset that rows()
        // creates.
        if (kind == Band::Kind::MasterData) b.dataset = QStringLiteral("Dati");
        if (!text.isEmpty()) object(b, text);
        return b;
    }
    // Geometry is relative to the band's top left corner, and the object takes the band's height
    // as it is now. The returned reference is best used up before another object joins the same
    // band.
    static ReportObject& object(Band& b, const QString& text, double width = 90) {
        ReportObject& o = b.objects.emplace_back();
        o.geometry = QRectF(0, 0, width, b.height);
        o.text = text;
        return o;
    }
};

// Rows of (GRUPPO, POS, NOME).
ReportData rows(const std::vector<std::tuple<QString, QVariant, QString>>& values) {
    ReportData data;
    Dataset& d = data.addDataset(QStringLiteral("Dati"),
                                 {QStringLiteral("GRUPPO"), QStringLiteral("POS"), QStringLiteral("NOME")});
    for (const auto& [group, pos, name] : values) d.addRow({group, pos, name});
    // A variable stands outside the datasets: templates name it without a prefix, as in [Titolo],
    // and visibility rules can test it.
    data.setVariable(QStringLiteral("Titolo"), QStringLiteral("Elenco"));
    return data;
}

// Puts all rows in group A with POS from 1 to count and names R1, R2 and so on. A count of 0 still
// gives the dataset with its fields, just without rows.
ReportData numbered(int count) {
    std::vector<std::tuple<QString, QVariant, QString>> values;
    for (int i = 1; i <= count; ++i)
        values.emplace_back(QStringLiteral("A"), i, QStringLiteral("R%1").arg(i));
    return rows(values);
}

// Each page's texts, top to bottom.
std::vector<QStringList> texts(const PreparedReport& report) {
    // The strings are copied out, so this can be called straight on the temporary that prepare
    // returns.
    std::vector<QStringList> pages;
    for (const PreparedPage& page : report.pages) {
        std::vector<const PreparedItem*> items;
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItem::Kind::Text) items.push_back(&item);
        // Items may be stored in another order than they read on paper, so they are sorted by top,
        // then left. Tops are compared exactly: texts meant to share a line must have identical
        // tops to be ordered by left.
        std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
            return a->rect.top() < b->rect.top() ||
                   (a->rect.top() == b->rect.top() && a->rect.left() < b->rect.left());
        });
        QStringList list;
        for (const PreparedItem* item : items) list << item->text;
        pages.push_back(list);
    }
    return pages;
}

// Gives the first item whose text matches in full, or null. The pointer leads into the page, so
// the report has to be kept in a variable while it is used.
const PreparedItem* find(const PreparedPage& page, const QString& text) {
    for (const PreparedItem& item : page.items)
        if (item.text == text) return &item;
    return nullptr;
}

}  // namespace

TEST(Layout, BandsComeInTheirOrder) {
    Builder b(200);
    // bands listed out of order on purpose: their kind decides where they print
    b.band(Band::Kind::Summary, 5, QStringLiteral("Totale [COUNT()]"));
    b.band(Band::Kind::PageFooter, 5, QStringLiteral("Piede"));
    // A group runs as long as this expression keeps its value from row to row. It is a bare
    // expression, without the brackets that mark fields inside a text.
    b.band(Band::Kind::GroupHeader, 5, QStringLiteral("Gruppo [Dati.GRUPPO]")).condition =
        QStringLiteral("Dati.GRUPPO");
    b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.\"NOME\"]"));
    // Totals cover the group being closed and start afresh for the next: A gives 1 + 2 = 3 points
    // over 2 rows, B gives 4 over 1. The summary's COUNT covers all 3 rows.
    b.band(Band::Kind::GroupFooter, 5, QStringLiteral("Fine [Dati.GRUPPO]: [COUNT()] righe, [SUM(Dati.POS)] punti"));
    b.band(Band::Kind::ReportTitle, 5, QStringLiteral("[Titolo]"));
    b.band(Band::Kind::PageHeader, 5, QStringLiteral("Intestazione"));
    ReportData data = rows({{"A", 1, "Rossi"}, {"A", 2, "Bianchi"}, {"B", 4, "Verdi"}});

    const PreparedReport report = prepare(b.t, data);

    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(texts(report)[0],
              (QStringList{"Elenco", "Intestazione", "Gruppo A", "Rossi", "Bianchi",
                           "Fine A: 2 righe, 3 punti", "Gruppo B", "Verdi", "Fine B: 1 righe, 4 punti",
                           "Totale 3", "Piede"}));
    // The footer sits at the bottom of the page, 200 less the 5 mm margin and its own 5 mm, not
    // right below the summary.
    EXPECT_EQ(find(report.pages[0], QStringLiteral("Piede"))->rect.top(), 200 - 5 - 5);
    EXPECT_EQ(report.name, QStringLiteral("Prova"));
}

TEST(Layout, PagesBreakWithTheHeaderRepeatedAndTheirTotalKnown) {
    struct Case {
        const char* name;
        int rows;
        int pages;
    };
    // 100 mm page, 5 mm margins, 10 mm header, 5 mm footer: 75 mm, 15 rows of 5 mm a page
    const Case cases[] = {{"no rows", 0, 1}, {"one page exactly", 15, 1}, {"one row over", 16, 2},
                          {"three pages", 40, 3}};
    // With 15 rows a page, 16 rows split 15 + 1 and 40 split 15 + 15 + 10. Exactly 15 must not
    // open a second page, and no rows at all still print one page with header and footer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        b.band(Band::Kind::PageHeader, 10, QStringLiteral("Intestazione"));
        b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
        b.band(Band::Kind::PageFooter, 5, QStringLiteral("Pagina [Page#] di [TotalPages#]"));
        ReportData data = numbered(c.rows);
        const std::vector<QStringList> pages = texts(prepare(b.t, data));
        ASSERT_EQ(int(pages.size()), c.pages);
        int printed = 0;
        for (int p = 0; p < c.pages; ++p) {
            const QStringList& page = pages[size_t(p)];
            EXPECT_EQ(page.first(), QStringLiteral("Intestazione"));
            // Page 1 must already show the final count, which is known only once all the rows have
            // been laid out.
            EXPECT_EQ(page.last(), QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(c.pages));
            // Takes off the header and footer, leaving the rows. Summed over the pages, they show
            // that no row is lost or printed twice at a break.
            printed += int(page.size()) - 2;
        }
        EXPECT_EQ(printed, c.rows);
    }
}

TEST(Layout, TheSecondPassStartsAgainFromTheFirstRow) {
    Builder b;
    // The header reads a field, so it shows which row the dataset stands on when the page starts.
    // If the rows were not rewound after counting the pages, page 1 would not begin with R1.
    b.band(Band::Kind::PageHeader, 10, QStringLiteral("Da [Dati.NOME], pagine [TotalPages#]"));
    b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    // shown only while more follows: the page total asked for by a rule alone
    Band& footer = b.band(Band::Kind::PageFooter, 5, QStringLiteral("segue"));
    // With 20 rows over 2 pages, the rule gives 1 < 2 on the first page and 2 < 2, false, on the
    // last.
    footer.objects[0].visible = QStringLiteral("Page# < TotalPages#");
    ReportData data = numbered(20);
    const std::vector<QStringList> pages = texts(prepare(b.t, data));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].first(), QStringLiteral("Da R1, pagine 2"));
    EXPECT_EQ(pages[0].last(), QStringLiteral("segue"));
    EXPECT_NE(pages[1].last(), QStringLiteral("segue"));
}

TEST(Layout, AFooterClosesTheGroupItNames) {
    Builder b(200);
    Band& outer = b.band(Band::Kind::GroupHeader, 5, QStringLiteral("Classe [Dati.GRUPPO]"));
    outer.name = QStringLiteral("Classe");
    outer.condition = QStringLiteral("Dati.GRUPPO");
    // Has no height and no text; it only opens an inner group, which changes on each row because
    // the POS values 1, 2 and 4 all differ.
    b.band(Band::Kind::GroupHeader, 0).condition = QStringLiteral("Dati.POS");
    b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    // Naming the outer group ties the footer to it. Tied to the inner one it would print after
    // each row, with a total of 1 after a1, instead of once after a2 with 3.
    b.band(Band::Kind::GroupFooter, 5, QStringLiteral("Totale [Dati.GRUPPO]: [SUM(Dati.POS)]")).group =
        QStringLiteral("Classe");
    ReportData data = rows({{"A", 1, "a1"}, {"A", 2, "a2"}, {"B", 4, "b1"}});
    EXPECT_EQ(texts(prepare(b.t, data))[0],
              (QStringList{"Classe A", "a1", "a2", "Totale A: 3", "Classe B", "b1", "Totale B: 4"}));
}

TEST(Layout, GroupsKeepTheirHeaderWithTheFirstRowAndMayStartPages) {
    Builder b;
    b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    Band& header = b.band(Band::Kind::GroupHeader, 10, QStringLiteral("Gruppo [Dati.GRUPPO]"));
    header.condition = QStringLiteral("Dati.GRUPPO");
    header.reprintOnNewPage = true;
    // 90 mm of body: group A fills 10 + 14 * 5 = 80 mm; B's header and first row need 15
    std::vector<std::tuple<QString, QVariant, QString>> values;
    for (int i = 1; i <= 14; ++i) values.emplace_back("A", i, QStringLiteral("A%1").arg(i));
    // On the second page the header and 16 rows take 10 + 16 * 5 = 90 mm, the whole body, so B17
    // and B18 go on to a third. On the first page 10 mm are left after A14: room for B's header
    // alone, but not with a row.
    for (int i = 1; i <= 18; ++i) values.emplace_back("B", i, QStringLiteral("B%1").arg(i));
    ReportData data = rows(values);
    std::vector<QStringList> pages = texts(prepare(b.t, data));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].last(), QStringLiteral("A14"));
    EXPECT_EQ(pages[1].mid(0, 2), (QStringList{"Gruppo B", "B1"}));
    // the group goes on over the page with its header again above
    EXPECT_EQ(pages[2].first(), QStringLiteral("Gruppo B"));
    EXPECT_EQ(pages[2].last(), QStringLiteral("B18"));

    // The reference still points into b.t, so the same template is prepared again with the new
    // setting. Three groups now take three pages, though all the rows would fit on one.
    header.startNewPage = true;
    ReportData small = rows({{"A", 1, "a"}, {"A", 2, "b"}, {"B", 1, "c"}, {"C", 1, "d"}});
    pages = texts(prepare(b.t, small));
    ASSERT_EQ(pages.size(), 3u);  // no empty first page
    EXPECT_EQ(pages[0], (QStringList{"Gruppo A", "a", "b"}));
    EXPECT_EQ(pages[2], (QStringList{"Gruppo C", "d"}));
}

TEST(Layout, LabelsFillColumnsAcrossThenRowsDown) {
    Builder b(100);
    b.t.page.columns = 3;
    // 3 columns by 2 rows give 6 labels a page, so of the 8 rows R7 and R8 land on the second
    // page.
    b.t.page.rows = 2;
    b.t.page.columnGap = 2;
    b.t.page.rowGap = 1;
    b.band(Band::Kind::MasterData, 20, QStringLiteral("[Dati.NOME]"));
    ReportData data = numbered(8);
    const PreparedReport report = prepare(b.t, data);
    ASSERT_EQ(report.pages.size(), 2u);
    // 90 mm wide, two gaps of 2: cells of 28.67 mm
    const double cell = (90.0 - 4) / 3;
    struct Place {
        const char* label;
        int page;
        double x, y;
    };
    // The second row of labels starts at 5 + 20 + 1 = 26: margin, band height, row gap. R2 starts
    // at 5 + 28.67 + 2 = 35.67. R4 back at the left edge shows that labels run across before they
    // run down.
    const Place places[] = {{"R1", 0, 5, 5}, {"R2", 0, 5 + cell + 2, 5}, {"R3", 0, 5 + 2 * (cell + 2), 5},
                            {"R4", 0, 5, 26}, {"R6", 0, 5 + 2 * (cell + 2), 26}, {"R7", 1, 5, 5},
                            {"R8", 1, 5 + cell + 2, 5}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.label);
        const PreparedItem* item = find(report.pages[size_t(p.page)], QLatin1String(p.label));
        ASSERT_NE(item, nullptr);
        EXPECT_NEAR(item->rect.left(), p.x, 1e-9);
        EXPECT_NEAR(item->rect.top(), p.y, 1e-9);
    }
    EXPECT_EQ(report.pages[0].items.size(), 6u);
}

TEST(Layout, TiedPositionsShareTheirShadeAndEachGroupStartsGrey) {
    Builder b(200);
    b.band(Band::Kind::GroupHeader, 5, QStringLiteral("[Dati.GRUPPO]")).condition =
        QStringLiteral("Dati.GRUPPO");
    Band& data = b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    // The shade flips when this value differs from the previous row's and stays when it is the
    // same. Group A has 1, 1, 3, 4, 4: grey, grey, white, grey, grey. B starts grey again, where
    // carrying on from A's last grey would give white. The empty POS of b3 differs from 2, so it
    // flips too.
    data.shading.key = QStringLiteral("Dati.POS");
    ReportData values = rows({{"A", 1, "a1"}, {"A", 1, "a2"}, {"A", 3, "a3"}, {"A", 4, "a4"},
                              {"A", 4, "a5"}, {"B", 1, "b1"}, {"B", 2, "b2"}, {"B", QVariant(), "b3"}});
    const PreparedReport report = prepare(b.t, values);
    const QColor grey(216, 216, 216);
    // a shade is a filled rectangle at the row's height
    const auto shadeOf = [&](const QString& row) {
        const PreparedItem* text = find(report.pages[0], row);
        for (const PreparedItem& item : report.pages[0].items)
            if (item.kind == PreparedItem::Kind::Rectangle && item.rect.top() == text->rect.top())
                return item.fill;
        return QColor(255, 255, 255);
    };
    const QStringList expected{"a1 grey", "a2 grey", "a3 white", "a4 grey", "a5 grey",
                               "b1 grey", "b2 white", "b3 grey"};
    QStringList got;
    for (const char* row : {"a1", "a2", "a3", "a4", "a5", "b1", "b2", "b3"})
        got << QLatin1String(row) + (shadeOf(QLatin1String(row)) == grey ? QStringLiteral(" grey") : QStringLiteral(" white"));
    EXPECT_EQ(got, expected);
    const PreparedItem* a1 = find(report.pages[0], QStringLiteral("a1"));
    for (const PreparedItem& item : report.pages[0].items)
        if (item.kind == PreparedItem::Kind::Rectangle && item.rect.top() == a1->rect.top()) {
            EXPECT_EQ(item.rect.width(), 90);  // across the whole printable width
        }
}

TEST(Layout, VisibleRulesHideObjectsAndBands) {
    struct Case {
        const char* name;
        QString objectRule;
        QString bandRule;
        QStringList expected;
    };
    // An empty rule means shown. The rules on POS are judged row by row; a band that is hidden
    // takes its objects with it, so R2 disappears along with its x. Titolo holds Elenco, so the
    // rule on the variable hides x on both rows.
    const Case cases[] = {
        {"always", {}, {}, {"R1", "x", "R2", "x"}},
        {"object on a field", QStringLiteral("Dati.POS = 2"), {}, {"R1", "R2", "x"}},
        {"band on a field", {}, QStringLiteral("Dati.POS <> 2"), {"R1", "x"}},
        {"object on a variable", QStringLiteral("Titolo = 'Altro'"), {}, {"R1", "R2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        Band& data = b.band(Band::Kind::MasterData, 10, QStringLiteral("[Dati.NOME]"));
        data.visible = c.bandRule;
        ReportObject& extra = Builder::object(data, QStringLiteral("x"));
        // Moves x to the lower half of the 10 mm band, so that texts lists it after the name.
        extra.geometry.moveTop(5);
        extra.visible = c.objectRule;
        ReportData values = numbered(2);
        EXPECT_EQ(texts(prepare(b.t, values))[0], c.expected);
    }
}

TEST(Layout, WrappedTextThatMayGrowPushesTheNextRowsDown) {
    Builder b(297);
    Band& data = b.band(Band::Kind::MasterData, 5);
    ReportObject& note = Builder::object(data, QStringLiteral("[Dati.NOME]"), 30);
    note.wordWrap = true;
    // Lets the box get taller than its 5 mm; wrapping alone does not, as the second object shows
    // by wrapping without this setting.
    note.fit = TextFit::Grow;
    ReportObject& fixed = Builder::object(data, QStringLiteral("fisso [Dati.POS]"));
    fixed.geometry = QRectF(40, 0, 40, 5);
    fixed.wordWrap = true;
    const QString longNote = QStringLiteral(
        "Arriva in ritardo perché viene da lontano con la corriera delle sette");
    ReportData values = rows({{"A", 1, "breve"}, {"A", 2, longNote}, {"A", 3, "dopo"}});
    const PreparedReport report = prepare(b.t, values);
    const PreparedPage& page = report.pages[0];
    const PreparedItem* grown = find(page, longNote);
    ASSERT_NE(grown, nullptr);
    EXPECT_GT(grown->rect.height(), 10);  // several lines of 10 pt in 30 mm
    // The 5 mm margin plus the first row, whose short text left its band at 5 mm. The third row
    // then has to start exactly where the grown text ends.
    EXPECT_EQ(grown->rect.top(), 10);
    EXPECT_NEAR(find(page, QStringLiteral("dopo"))->rect.top(), grown->rect.bottom(), 1e-9);
    // a text that may not grow keeps its box
    EXPECT_EQ(find(page, QStringLiteral("fisso 2"))->rect.height(), 5);
    EXPECT_TRUE(find(page, QStringLiteral("breve"))->wordWrap);
}

// A grown text pushes down what lies below it in its band (and what lies below that), never
// what stands beside it; the band grows by as much.
TEST(Layout, AGrownTextPushesDownWhatIsBelowItInItsBand) {
    Builder b(297);
    Band& data = b.band(Band::Kind::MasterData, 12);
    ReportObject& note = Builder::object(data, QStringLiteral("[Dati.NOME]"), 30);
    note.geometry.setHeight(5);
    note.fit = TextFit::Grow;
    ReportObject& beside = Builder::object(data, QStringLiteral("accanto [Dati.POS]"), 30);
    // Starts at the top of the band, level with the growing text, so it has to stay where it is.
    beside.geometry = QRectF(40, 0, 30, 5);
    ReportObject& below = Builder::object(data, QStringLiteral("sotto [Dati.POS]"), 30);
    below.geometry = QRectF(0, 6, 30, 4);
    ReportObject& lower = Builder::object(data, QStringLiteral("ancora sotto [Dati.POS]"), 30);
    // Shares no width with the growing text or with the one below it, yet must move: it starts at
    // 10, under the growing text's original bottom at 5, and the height in the band decides.
    lower.geometry = QRectF(40, 10, 30, 2);
    // Small type for a 2 mm box: checkFit must find nothing at the end, and it reports 10 pt text
    // in a box that low.
    lower.font.size = 5;
    ReportObject& rule = data.objects.emplace_back();
    rule.kind = ReportObject::Kind::Line;
    // Lies on the band's bottom edge and has to move down with the rest, or the grown text would
    // run across it.
    rule.geometry = QRectF(0, 12, 90, 0);
    const QString longNote = QStringLiteral("W").repeated(40);  // one word: wraps inside it
    ReportData values = rows({{"A", 1, longNote}, {"A", 2, "breve"}});
    const PreparedReport report = prepare(b.t, values);
    const PreparedPage& page = report.pages[0];
    const PreparedItem* grown = find(page, longNote);
    ASSERT_EQ(grown, nullptr);  // it now holds the breaks it wraps at
    // Taking out the added line breaks gives the original string back, which tells the grown text
    // from the others on the page.
    for (const PreparedItem& item : page.items)
        if (QString(item.text).remove(u'\n') == longNote) grown = &item;
    ASSERT_NE(grown, nullptr);
    // What the text gained over its 5 mm box. The sums below rest on it: were it 10, the first
    // row's sotto would be at 5 + 6 + 10 = 21 and the second row's at 5 + 12 + 10 + 6 = 33.
    const double by = grown->rect.height() - 5;
    EXPECT_GT(by, 5);
    EXPECT_EQ(find(page, QStringLiteral("accanto 1"))->rect.top(), 5);
    EXPECT_NEAR(find(page, QStringLiteral("sotto 1"))->rect.top(), 5 + 6 + by, 1e-9);
    EXPECT_NEAR(find(page, QStringLiteral("ancora sotto 1"))->rect.top(), 5 + 10 + by, 1e-9);
    // the second row starts below the grown band and has not grown
    EXPECT_NEAR(find(page, QStringLiteral("sotto 2"))->rect.top(), 5 + 12 + by + 6, 1e-9);
    EXPECT_EQ(find(page, QStringLiteral("breve"))->rect.height(), 5);
    // The message part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(checkFit(report).empty()) << checkFit(report).front().description.toStdString();
}

TEST(Layout, DisplayTextAndDetailsFilledForTheirMaster) {
    Builder b;
    // Shows the same field twice: alone it prints its display text, while in a calculation it
    // gives the stored value. The third part reads the master's current row from within the detail
    // band.
    b.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.\"POS\"]|[Dati.POS + 0]|[Gara.\"NOME\"]"));
    ReportData data;
    data.addDataset(QStringLiteral("Gara"), {QStringLiteral("ID"), QStringLiteral("NOME")})
        .addRow({7, QStringLiteral("Trofeo")});
    Dataset& rows = data.addDataset(QStringLiteral("Dati"), {QStringLiteral("POS")});
    // The callback builds the detail rows from the master's current row, here -1 and then the
    // master's ID, 7. Clearing first keeps rows from piling up if it runs more than once.
    rows.setMaster(QStringLiteral("Gara"), [](Dataset& self, const Dataset& master) {
        self.clear();
        self.addRow({-1});
        self.addRow({master.value(QStringLiteral("ID"))});
    });
    // Blanks -1 on paper only: the first row prints nothing, then -1 from the calculation, then
    // Trofeo.
    rows.setDisplayText(QStringLiteral("POS"), [](const QVariant& v) {
        return v.toInt() == -1 ? QString() : v.toString();
    });
    EXPECT_EQ(texts(prepare(b.t, data))[0], (QStringList{"|-1|Trofeo", "7|7|Trofeo"}));
}

TEST(Layout, FaultsNameTheTemplateAndTheObject) {
    struct Case {
        const char* name;
        QString text;
        QString dataset;
        QString expected;
    };
    // A fault in a text names the object, while a missing dataset names the band, which is what
    // refers to it. The division shows a fault that depends on the data: the first row has POS 1,
    // so the divisor is 1 - 1 = 0.
    const Case cases[] = {
        {"unknown field", QStringLiteral("[Dati.\"COGNOME\"]"), QStringLiteral("Dati"),
         QStringLiteral("Modello di stampa Prova, oggetto Campo: Campo sconosciuto: Dati.\"COGNOME\"")},
        {"unknown variable", QStringLiteral("[Versione]"), QStringLiteral("Dati"),
         QStringLiteral("Modello di stampa Prova, oggetto Campo: Variabile sconosciuta: Versione")},
        {"unknown data band dataset", QStringLiteral("x"), QStringLiteral("Altro"),
         QStringLiteral("Modello di stampa Prova, banda Righe: Dataset sconosciuto: Altro")},
        {"bad expression", QStringLiteral("[Dati.NOME +]"), QStringLiteral("Dati"),
         QStringLiteral("Modello di stampa Prova, oggetto Campo: Espressione non valida")},
        {"division by zero on a row", QStringLiteral("[1 div (Dati.POS - 1)]"), QStringLiteral("Dati"),
         QStringLiteral("Modello di stampa Prova, oggetto Campo: Divisione per zero")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        Band& data = b.band(Band::Kind::MasterData, 5);
        data.name = QStringLiteral("Righe");
        // Replaces the dataset name that band() filled in, so that one case can ask for a dataset
        // the data does not have.
        data.dataset = c.dataset;
        Builder::object(data, c.text).name = QStringLiteral("Campo");
        ReportData values = numbered(2);
        try {
            prepare(b.t, values);
            ADD_FAILURE() << "no fault";
        } catch (const ReportError& e) {
            // Only the start is compared, so the message may carry further detail after the
            // expected words.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.expected)) << e.what();
        }
    }
}

TEST(Layout, PicturesComeFromByteFieldsAndAnEmptyOneLeavesItsSpace) {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(QColor(0, 90, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");

    Builder b;
    Band& data = b.band(Band::Kind::MasterData, 20);
    // For a picture the text is the bare name of the field holding the image's bytes, without the
    // brackets used in printed texts.
    ReportObject& picture = Builder::object(data, QStringLiteral("Dati.LOGO"), 30);
    picture.kind = ReportObject::Kind::Picture;
    ReportData values;
    Dataset& rows = values.addDataset(QStringLiteral("Dati"), {QStringLiteral("LOGO")});
    // Three rows: a real PNG, an empty field, and bytes that are no image. Neither of the last two
    // may raise a fault or leave an item.
    rows.addRow({png});
    rows.addRow({QVariant()});
    rows.addRow({QByteArray("non è un'immagine")});
    const PreparedReport report = prepare(b.t, values);
    // Three bands of 20 mm fit in the 90 mm body, so this page would hold the items of all three
    // rows, and just the first gives one.
    ASSERT_EQ(report.pages[0].items.size(), 1u);
    const PreparedItem& item = report.pages[0].items[0];
    EXPECT_EQ(item.kind, PreparedItem::Kind::Picture);
    EXPECT_EQ(item.image.size(), QSize(40, 20));
    // The item keeps the box drawn in the template, 30 by 20 mm, whatever the image's own size of
    // 40 by 20 pixels.
    EXPECT_EQ(item.rect, QRectF(5, 5, 30, 20));
}
