// A page the bands cannot fit: the designer refuses to make one (page setup, a band made taller)
// or to save one it was given, and the layout refuses to print a row that no page can hold,
// saying why, rather than laying every row below the paper's edge.
#include <gtest/gtest.h>

#include <functional>

#include "platform/report/Layout.h"
#include "platform/report/TemplateEditor.h"

using namespace report;

namespace {

// An envelope as the club prints it: C5 landscape (162 mm of height), a header of 20 mm, rows
// of 8 mm and a footer of 12 mm, margins of 10 mm.
Template envelope() {
    Template t;
    t.name = QStringLiteral("Busta");
    t.page.size = QSizeF(162, 229);
    t.page.landscape = true;
    const auto add = [&t](Band::Kind kind, double height, const QString& text) {
        Band& b = t.bands.emplace_back();
        b.kind = kind;
        b.height = height;
        if (kind == Band::Kind::MasterData) b.dataset = QStringLiteral("Dati");
        ReportObject& o = b.objects.emplace_back();
        o.geometry = QRectF(0, 0, 60, std::min(height, 5.0));
        o.text = text;
    };
    add(Band::Kind::PageHeader, 20, QStringLiteral("Piazzola"));
    add(Band::Kind::MasterData, 8, QStringLiteral("[Dati.\"NOME\"]"));
    add(Band::Kind::PageFooter, 12, QStringLiteral("Pagina [Page#]"));
    return t;
}

ReportData names(int rows = 0) {
    ReportData data;
    Dataset& d = data.addDataset(QStringLiteral("Dati"), {QStringLiteral("NOME")});
    for (int r = 0; r < rows; ++r) d.addRow({QStringLiteral("ROSSI %1").arg(r)});
    return data;
}

struct RefusedSetup {
    const char* name;
    std::function<void(PageSetup&)> change;
};

class RefusedPageSetup : public ::testing::TestWithParam<RefusedSetup> {};

}  // namespace

// 162 - 10 - 10 = 142 mm hold 20 + 8 + 12 = 40 mm: each of these leaves less than that, and
// none is a sheet or margin the reader would refuse on its own.
TEST_P(RefusedPageSetup, NothingChangesAndTheFaultSaysWhatDoesNotFit) {
    const ReportData data = names();
    TemplateEditor editor(envelope(), QStringLiteral("/nessuna/Busta.rep"), data);
    PageSetup page = editor.report().page;
    GetParam().change(page);
    try {
        editor.setPage(page);
        FAIL() << "the page was accepted";
    } catch (const TemplateError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("La pagina non è stata cambiata: non stanno "
                                           "nella pagina l'intestazione di pagina (20,0 mm)")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("il piè di pagina (12,0 mm)")))
            << text.toStdString();
    }
    EXPECT_EQ(editor.report(), envelope());
    EXPECT_FALSE(editor.isModified());
}

INSTANTIATE_TEST_SUITE_P(
    PageFit, RefusedPageSetup,
    ::testing::Values(
        RefusedSetup{"TopMarginOf140mmForA14", [](PageSetup& p) { p.marginTop = 140; }},
        RefusedSetup{"BottomMarginTooWide", [](PageSetup& p) { p.marginBottom = 120; }},
        RefusedSetup{"BothMarginsEatThePage",
                     [](PageSetup& p) { p.marginTop = p.marginBottom = 62; }},
        RefusedSetup{"SheetTooLow", [](PageSetup& p) { p.size = QSizeF(45, 229); }},
        RefusedSetup{"PortraitBecomesLandscapeOfALowSheet",
                     [](PageSetup& p) {
                         p.size = QSizeF(229, 50);
                         p.landscape = false;
                     }},
        RefusedSetup{"LabelRowsThatDoNotFit", [](PageSetup& p) { p.rows = 17; }}),
    [](const ::testing::TestParamInfo<RefusedSetup>& info) { return info.param.name; });

TEST(PageFit, ASetupThatLeavesRoomForHeaderRowAndFooterIsTaken) {
    const ReportData data = names();
    TemplateEditor editor(envelope(), QStringLiteral("/nessuna/Busta.rep"), data);
    PageSetup page = editor.report().page;
    page.marginTop = 14;
    page.marginBottom = 74;  // 162 - 88 = 74 mm for 40
    editor.setPage(page);
    EXPECT_EQ(editor.report().page.marginTop, 14);
    page.rows = 16;  // 16 rows of labels of 8 mm and the header and footer: 160 mm
    EXPECT_THROW(editor.setPage(page), TemplateError);
}

TEST(PageFit, ABandMadeTooTallIsRefusedAndOneMadeLowerIsTaken) {
    const ReportData data = names();
    TemplateEditor editor(envelope(), QStringLiteral("/nessuna/Busta.rep"), data);
    EXPECT_THROW(editor.setBandHeight(1, 120), TemplateError);  // 20 + 120 + 12 > 142
    EXPECT_EQ(editor.band(1).height, 8);
    editor.setBandHeight(1, 110);  // exactly the room there is
    EXPECT_EQ(editor.band(1).height, 110);
    editor.setBandHeight(1, 10);
    EXPECT_EQ(editor.band(1).height, 10);
}

TEST(PageFit, ATemplateThatCannotFitOpensButIsNotSavedAndIsMendedByItsMargin) {
    Template slip = envelope();
    slip.page.marginTop = 140;  // 14 meant, as read from a file the designer did not make
    const ReportData data = names();
    TemplateEditor editor(slip, QStringLiteral("/nessuna/Busta.rep"), data);
    const QString fault = editor.templateFault();
    EXPECT_TRUE(
        fault.startsWith(QStringLiteral("Modello di stampa Busta: non stanno nella pagina")))
        << fault.toStdString();
    EXPECT_TRUE(fault.endsWith(QStringLiteral("ci sono 12,0 mm."))) << fault.toStdString();
    EXPECT_THROW(editor.save(), TemplateError);
    PageSetup mended = slip.page;
    mended.marginTop = 14;
    editor.setPage(mended);
    EXPECT_EQ(editor.templateFault(), QString());
}

TEST(PageFit, TheLayoutRefusesARowThatNoPageCanHoldAndSaysWhy) {
    Template slip = envelope();
    slip.page.marginTop = 140;
    ReportData data = names(3);
    try {
        prepare(slip, data);
        FAIL() << "the report was laid out";
    } catch (const ReportError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Modello di stampa Busta, banda: alta 8,0 mm, non sta in "
                                 "nessuna pagina, perché tra l'intestazione e il piè di pagina "
                                 "restano 0,0 mm. Correggere i margini o le altezze delle bande "
                                 "del modello."));
    }
    // the same template with its margin as meant prints every row on one page
    slip.page.marginTop = 14;
    EXPECT_EQ(prepare(slip, data).pages.size(), 1u);
}
