#include <gtest/gtest.h>

#include <QStringList>

#include "platform/report/Layout.h"

using namespace report;

namespace {

// A page of 100 x 60 mm with 5 mm margins: 50 mm of body, 45 above a 5 mm page footer; a 10 mm
// group header and 5 mm rows, so that seven rows follow a header on a page with a footer.
struct Sheet {
    Template t;
    Sheet() {
        t.name = QStringLiteral("Prova");
        t.page.size = QSizeF(100, 60);
        t.page.marginLeft = t.page.marginRight = t.page.marginTop = t.page.marginBottom = 5;
    }
    Band& band(Band::Kind kind, double height, const QString& text) {
        Band& b = t.bands.emplace_back();
        b.kind = kind;
        b.height = height;
        if (kind == Band::Kind::MasterData) b.dataset = QStringLiteral("Dati");
        ReportObject& o = b.objects.emplace_back();
        o.geometry = QRectF(0, 0, 90, height);
        o.text = text;
        return b;
    }
    Band& groupHeader(const QString& text) {
        Band& header = band(Band::Kind::GroupHeader, 10, text);
        header.name = QStringLiteral("Gruppo");
        header.condition = QStringLiteral("Dati.GRUPPO");
        header.reprintOnNewPage = true;
        return header;
    }
};

// Group name and count of rows of each group, in order: rows named A1, A2, ..., B1, ...
ReportData groups(const std::vector<std::pair<QString, int>>& sizes) {
    ReportData data;
    Dataset& d =
        data.addDataset(QStringLiteral("Dati"), {QStringLiteral("GRUPPO"), QStringLiteral("NOME")});
    for (const auto& [group, count] : sizes)
        for (int i = 1; i <= count; ++i) d.addRow({group, group + QString::number(i)});
    return data;
}

// Each page's texts, top to bottom (the footer last).
std::vector<QStringList> texts(const PreparedReport& report) {
    std::vector<QStringList> pages;
    for (const PreparedPage& page : report.pages) {
        std::vector<const PreparedItem*> items;
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItem::Kind::Text) items.push_back(&item);
        std::stable_sort(items.begin(), items.end(),
                         [](auto* a, auto* b) { return a->rect.top() < b->rect.top(); });
        QStringList list;
        for (const PreparedItem* item : items) list << item->text;
        pages.push_back(list);
    }
    return pages;
}

}  // namespace

TEST(RepeatedHeader, EnvelopesOfACrowdedGroupEachNameItAndCountWithinIt) {
    // one envelope per group, as the score envelopes: A needs three, B one, C two
    Sheet s;
    s.groupHeader(QStringLiteral("Gruppo [Dati.GRUPPO] busta [GroupPage#] di [GroupTotalPages#]"))
        .startNewPage = true;
    s.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    s.band(
        Band::Kind::PageFooter, 5,
        QStringLiteral("[Dati.GRUPPO] [GroupPage#]/[GroupTotalPages#] ([Page#] di [TotalPages#])"));
    ReportData data = groups({{"A", 15}, {"B", 7}, {"C", 8}});
    const std::vector<QStringList> pages = texts(prepare(s.t, data));
    ASSERT_EQ(pages.size(), 6u);
    const QStringList opening = {"Gruppo A busta 1 di 3", "Gruppo A busta 2 di 3",
                                 "Gruppo A busta 3 di 3", "Gruppo B busta 1 di 1",
                                 "Gruppo C busta 1 di 2", "Gruppo C busta 2 di 2"};
    const QStringList footers = {"A 1/3 (1 di 6)", "A 2/3 (2 di 6)", "A 3/3 (3 di 6)",
                                 "B 1/1 (4 di 6)", "C 1/2 (5 di 6)", "C 2/2 (6 di 6)"};
    const QStringList firstRows = {"A1", "A8", "A15", "B1", "C1", "C8"};
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        ASSERT_GE(pages[p].size(), 3);
        EXPECT_EQ(pages[p].first(), opening[qsizetype(p)]);
        EXPECT_EQ(pages[p][1], firstRows[qsizetype(p)]);
        // the footer names the group its page holds, not the one whose row opens the next page
        EXPECT_EQ(pages[p].last(), footers[qsizetype(p)]);
    }
    EXPECT_EQ(pages[1].size(), 9);  // header, seven rows, footer
}

TEST(RepeatedHeader, AGroupThatGoesOnOverThePageOpensItWithItsHeader) {
    // groups follow each other on the page; only the one that runs over is repeated
    Sheet s;
    s.groupHeader(QStringLiteral("Classe [Dati.GRUPPO] ([GroupPage#])"));
    s.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    s.band(Band::Kind::PageFooter, 5, QStringLiteral("[Dati.NOME]"));
    ReportData data = groups({{"A", 2}, {"B", 9}});
    const std::vector<QStringList> pages = texts(prepare(s.t, data));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0],
              (QStringList{"Classe A (1)", "A1", "A2", "Classe B (1)", "B1", "B2", "B3", "B3"}));
    EXPECT_EQ(pages[1], (QStringList{"Classe B (2)", "B4", "B5", "B6", "B7", "B8", "B9", "B9"}));
}

TEST(RepeatedHeader, AFooterPushedOverThePageStillShowsWhoseItIs) {
    Sheet s;
    s.groupHeader(QStringLiteral("Classe [Dati.GRUPPO]"));
    s.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    s.band(Band::Kind::GroupFooter, 5, QStringLiteral("Totale [Dati.GRUPPO]: [COUNT()]")).group =
        QStringLiteral("Gruppo");
    // no page footer: header and eight rows fill the body, the total goes over
    ReportData data = groups({{"A", 8}, {"B", 1}});
    std::vector<QStringList> pages = texts(prepare(s.t, data));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].last(), QStringLiteral("A8"));
    EXPECT_EQ(pages[1], (QStringList{"Classe A", "Totale A: 8", "Classe B", "B1", "Totale B: 1"}));

    // a header not marked to repeat stays where it was
    s.t.bands.front().reprintOnNewPage = false;
    pages = texts(prepare(s.t, data));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].first(), QStringLiteral("Totale A: 8"));
}

TEST(RepeatedHeader, OutsideAnyGroupThePageCountsWithinAGroupAreNought) {
    Sheet s;
    s.band(Band::Kind::MasterData, 5, QStringLiteral("[Dati.NOME]"));
    s.band(Band::Kind::PageFooter, 5, QStringLiteral("[GroupPage#]/[GroupTotalPages#]"));
    ReportData data = groups({{"A", 10}});
    const std::vector<QStringList> pages = texts(prepare(s.t, data));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].last(), QStringLiteral("0/0"));
    EXPECT_EQ(pages[1].last(), QStringLiteral("0/0"));
}
