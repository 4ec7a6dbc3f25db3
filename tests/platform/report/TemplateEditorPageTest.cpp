// The designer's page setup: what the reader would refuse is never applied (so never saved),
// and a narrower band or label cell takes its objects along inside it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "platform/report/TemplateEditor.h"

using namespace report;

namespace {

const QString Labels = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports/Etichette.rep");

ReportData labelNames() {
    ReportData data;
    data.addDataset(QStringLiteral("frdsPiazzole"),
                    {"IS_TESSERA", "AR_COGNOME", "AR_NOME", "AR_COMPAGNIA", "IS_PIAZZOLA",
                     "IS_CAPOSQ", "IS_CLASSE", "IS_CATEG", "PASSCODE", "PASSCODE_QR"});
    data.addDataset(QStringLiteral("Gara"), {"GA_DATA", "GA_DESCRI"});
    return data;
}

double cellWidth(const PageSetup& p) {
    return (p.printableWidth() - (p.columns - 1) * p.columnGap) / p.columns;
}

bool overlap(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() - 1e-9 && b.left() < a.right() - 1e-9 &&
           a.top() < b.bottom() - 1e-9 && b.top() < a.bottom() - 1e-9;
}

}  // namespace

TEST(TemplateEditorPage, ASetupTheReaderRefusesIsNotApplied) {
    struct Case {
        const char* name;
        std::function<void(PageSetup&)> change;
    };
    const Case cases[] = {
        {"page narrower than 10 mm", [](PageSetup& p) { p.size.setWidth(5); }},
        {"page over 2 m", [](PageSetup& p) { p.size.setHeight(2100); }},
        {"four columns whose gaps leave no room",
         [](PageSetup& p) {
             p.columns = 4;
             p.columnGap = 70;
         }},
        {"label cells under a millimetre",
         [](PageSetup& p) {
             p.columns = 3;
             p.columnGap = 104.5;  // 210 - 2 x 104.5 = 1 mm for three labels
         }},
        {"margins leaving under a millimetre of height",
         [](PageSetup& p) {
             p.marginTop = 150;
             p.marginBottom = 146.5;
         }},
        {"more label rows than any sheet", [](PageSetup& p) { p.rows = 500; }},
    };
    const ReportData names = labelNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Template original = readTemplate(Labels);
        TemplateEditor editor(original, QStringLiteral("x.rep"), names);
        PageSetup page = original.page;
        c.change(page);
        const QString fault = pageFault(page);
        ASSERT_FALSE(fault.isEmpty());
        try {
            editor.setPage(page);
            ADD_FAILURE() << "applied";
        } catch (const TemplateError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("La pagina non è stata cambiata: %1.").arg(fault));
        }
        EXPECT_EQ(editor.report(), original);
        EXPECT_FALSE(editor.isModified());
        EXPECT_FALSE(editor.canUndo());
    }
}

// Labels set to four columns on the sheet of three: every object stays inside its narrower
// cell and its band, in the same order left to right, overlapping nothing it did not overlap
// before; the file saved reads back so; one undo puts the three columns back.
TEST(TemplateEditorPage, FourColumnsOfLabelsKeepEveryObjectInItsCell) {
    const ReportData names = labelNames();
    const Template original = readTemplate(Labels);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Etichette.rep"));
    TemplateEditor editor(original, file, names);
    PageSetup four = original.page;
    four.columns = 4;
    editor.setPage(four);
    const double cell = cellWidth(four);
    ASSERT_DOUBLE_EQ(cell, 52.5);

    const Band& before = original.bands.at(0);
    const Band& after = editor.report().bands.at(0);
    ASSERT_EQ(after.objects.size(), before.objects.size());
    EXPECT_EQ(after.height, before.height);
    for (size_t i = 0; i < after.objects.size(); ++i) {
        const QRectF g = after.objects[i].geometry;
        SCOPED_TRACE(after.objects[i].name.toStdString());
        EXPECT_GE(g.left(), 0);
        EXPECT_LE(g.right(), cell + 1e-9);
        EXPECT_GE(g.top(), 0);
        EXPECT_LE(g.bottom(), after.height + 1e-9);
        EXPECT_GT(g.width(), 0);
        EXPECT_EQ(g.top(), before.objects[i].geometry.top());
        EXPECT_EQ(g.height(), before.objects[i].geometry.height());
        for (size_t j = 0; j < after.objects.size(); ++j) {
            if (i == j) continue;
            const QRectF o = after.objects[j].geometry;
            const QRectF b1 = before.objects[i].geometry, b2 = before.objects[j].geometry;
            if (!overlap(b1, b2))
                EXPECT_FALSE(overlap(g, o)) << after.objects[j].name.toStdString();
            if (b1.left() < b2.left()) EXPECT_LT(g.left(), o.left());
        }
    }

    editor.save();
    const Template saved = readTemplate(file);
    EXPECT_EQ(saved.page.columns, 4);
    EXPECT_EQ(saved.bands, editor.report().bands);

    editor.undo();
    EXPECT_EQ(editor.report(), original);
}

// A wider page or a narrowing that still leaves room changes no object; a narrower page
// narrows every band that no longer holds its objects, the headers too.
TEST(TemplateEditorPage, OnlyBandsThatNoLongerHoldTheirObjectsChange) {
    Template t;
    t.page.size = QSizeF(100, 150);  // bands 80 mm wide
    Band header;
    header.kind = Band::Kind::PageHeader;
    header.height = 20;
    ReportObject left, right, line;
    left.geometry = QRectF(0, 0, 30, 5);
    right.geometry = QRectF(40, 0, 40, 5);
    line.kind = ReportObject::Kind::Line;
    line.geometry = QRectF(80, 10, -80, 0);  // drawn right to left
    header.objects = {left, right, line};
    Band data;
    data.dataset = QStringLiteral("frdsPiazzole");
    data.height = 10;
    ReportObject small;
    small.geometry = QRectF(2, 2, 20, 5);
    data.objects = {small};
    t.bands = {header, data};
    const ReportData names = labelNames();
    TemplateEditor editor(t, QStringLiteral("x.rep"), names);

    PageSetup wider = t.page;
    wider.size.setWidth(200);
    editor.setPage(wider);
    EXPECT_EQ(editor.report().bands, t.bands);
    editor.undo();

    PageSetup narrower = t.page;
    narrower.size.setWidth(60);  // bands 40 mm wide: half
    editor.setPage(narrower);
    const auto& h = editor.report().bands.at(0).objects;
    EXPECT_EQ(h.at(0).geometry, QRectF(0, 0, 15, 5));
    EXPECT_EQ(h.at(1).geometry, QRectF(20, 0, 20, 5));
    EXPECT_EQ(h.at(2).geometry, QRectF(40, 10, -40, 0));
    EXPECT_EQ(editor.report().bands.at(1).objects.at(0).geometry, QRectF(2, 2, 20, 5))
        << "still inside its band";
}
