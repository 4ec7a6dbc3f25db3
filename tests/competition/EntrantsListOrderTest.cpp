/*
 * Checks that three ways of listing names give one and the same order. The fixture enters eight
 * archers whose card order differs from the order expected; the entrants list, plain and by butt,
 * and the search by surname must then each return the expected sequence, compared as one joined
 * string.
 */
#include <gtest/gtest.h>

#include "competition/EntrantsList.h"
#include "registers/ArcherSearch.h"
#include "scoring/ScoringFixture.h"

// The grids of entrants and archers list names as an Italian reader looks them up: ÇAKIR among
// the C, ŒUVRARD among the O, D'ANGELO between DANESI and DANTE.

namespace {

class EntrantsListOrder : public ScoringFixture {
  protected:
    void SetUp() override {
        addCompetition(1, 4, 20, 3);
        const QStringList surnames{QStringLiteral("VON WALDBURG-ZEIL"), QString::fromUtf8("ÇAKIR"),
                                   QStringLiteral("DANTE"), QString::fromUtf8("ŒUVRARD"),
                                   QStringLiteral("D'ANGELO"), QStringLiteral("DANESI"),
                                   QString::fromUtf8("ÈRCOLI"), QStringLiteral("COSTA")};
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        // Cards run from 101 to 108 in the order of the surnames above, so a list sorted by card
        // would fail.
        for (qsizetype i = 0; i < surnames.size(); ++i) {
            archers.push_back({101 + i, QStringLiteral("04LU04"), 0, surnames[i]});
            entries.push_back({101 + i});
        }
        addArchers(archers);
        addEntries(entries);
    }

    static QString column(const ds::Dataset& d, const char* field) {
        QStringList out;
        // Keeping the text up to the first space drops the first name, and turns VON WALDBURG-ZEIL
        // into VON.
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.valueAt(r, d.field(QString::fromLatin1(field))).toString().section(u' ', 0, 0);
        return out.join(u'|');
    }
};

const QString kExpected = QString::fromUtf8("ÇAKIR|COSTA|DANESI|D'ANGELO|DANTE|ÈRCOLI|ŒUVRARD|VON");

TEST_F(EntrantsListOrder, TheEntrantsGridSortsNamesInItalianOrder) {
    competition::EntrantsList list(data, trGara, user);
    list.ApplyEntrantsFilter(1, {});
    EXPECT_EQ(column(list.tbIscritti, "ARCIERE"), kExpected);
    competition::EntrantFilter byButt;
    // The entries differ only by archer, so sorting by butt leaves them tied and the name has to
    // decide.
    byButt.byButt = true;
    list.ApplyEntrantsFilter(1, byButt);
    EXPECT_EQ(column(list.tbIscritti, "ARCIERE"), kExpected);
}

TEST_F(EntrantsListOrder, TheArcherSearchBySurnameSortsInItalianOrder) {
    registers::ArcherSearch search(trGara, user);
    search.ApplySearch(registers::ArcherSearchMode::Surname, QString());
    EXPECT_EQ(column(search.qArcieri, "AR_COGNOME"), kExpected);
}

}  // namespace
