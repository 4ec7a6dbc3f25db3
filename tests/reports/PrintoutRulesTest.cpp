/*
 * Fills a database for each test, runs the printouts of competition 1 and checks what a reader
 * would find on them. The order of names is read from the datasets of a report job, while titles,
 * refusals and counts are checked on prepared pages, whose texts are gathered into one list. The
 * fixture creates the competition without entrants before each test, so a test that needs people
 * adds them first, and the refusal test relies on that empty start.
 */
#include <gtest/gtest.h>

#include "platform/dataset/Errors.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"

// What the printouts promise a judge beyond their layout: names in the order an Italian reader
// looks them up, a title that says whether the ranking can still change, the absent marked
// and counted apart, and no printout at all when there is nobody to print.

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// Flattens the pages into one list in page and item order. Items of another kind are skipped, so a
// position in the list can be compared to tell which text comes first.
QStringList texts(const report::PreparedReport& printout) {
    QStringList all;
    for (const auto& page : printout.pages)
        for (const auto& item : page.items)
            if (item.kind == report::PreparedItem::Kind::Text) all << item.text;
    return all;
}

bool printed(const report::PreparedReport& printout, const QString& text) {
    // Matches a whole text item, not a part of it: a page titled "Classifica provvisoria" does not
    // count as having printed "Classifica".
    return texts(printout).contains(text);
}

// Surnames as a club writes them, entered in an order that is none of the expected ones.
const QStringList kSurnames{
    QStringLiteral("VON WALDBURG-ZEIL"), QString::fromUtf8("ÇAKIR"),
    QStringLiteral("DANTE"),             QString::fromUtf8("ŒUVRARD"),
    QStringLiteral("D'ANGELO"),          QStringLiteral("DANESI"),
    QString::fromUtf8("ÈRCOLI"),         QStringLiteral("ESPOSITO"),
    QStringLiteral("DE SANTIS"),         QStringLiteral("DELL'ACQUA"),
    QStringLiteral("COSTA"),             QStringLiteral("OTTAVIANI"),
};
// As an Italian phone book lists them: accents with their letter, Œ as OE, apostrophes and
// blanks left out.
const QStringList kItalianOrder{
    QString::fromUtf8("ÇAKIR"), QStringLiteral("COSTA"),       QStringLiteral("DANESI"),
    QStringLiteral("D'ANGELO"), QStringLiteral("DANTE"),       QStringLiteral("DELL'ACQUA"),
    QStringLiteral("DE SANTIS"), QString::fromUtf8("ÈRCOLI"),  QStringLiteral("ESPOSITO"),
    QString::fromUtf8("ŒUVRARD"), QStringLiteral("OTTAVIANI"), QStringLiteral("VON WALDBURG-ZEIL"),
};

class PrintoutRules : public ScoringFixture {
  protected:
    // Room for 20 archers on a butt, so the twelve of addClub fit on butt 1.
    void SetUp() override { addCompetition(1, 4, 20, 3); }

    // The entrants above, all on butt 1, all tied first in the ranking.
    void addClub() {
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qsizetype i = 0; i < kSurnames.size(); ++i) {
            archers.push_back({101 + i, QStringLiteral("04LU04"), 0, kSurnames[i]});
            Entry entry{101 + i};
            entry.butt = 1;
            // Card 101, VON WALDBURG-ZEIL, gets role 2 and yet must be listed last; cards 102 and
            // 103 get role 1 and the others 0. A list sorted by card or by role would miss the
            // expected order.
            entry.role = i == 0 ? 2 : (i < 3 ? 1 : 0);
            entries.push_back(entry);
        }
        addArchers(archers);
        addEntries(entries);
        // With no where clause each entry gets the same rank and points, which leaves the ranking
        // nothing but the names to order by.
        execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CLASSIF = 1, IS_PUNTI = 300"));
    }

    // The surnames of a printout's rows, in order.
    std::string surnames(reports::ReportJob&& job, const QString& dataset) {
        // The rows are read straight from the job's data, before a template lays them out, so the
        // order compared is the one the dataset delivers.
        job.data->open();
        const report::Dataset* rows = job.data->dataset(dataset);
        QStringList out;
        const int field = rows->fieldIndex(QStringLiteral("AR_COGNOME"));
        for (int r = 0; r < rows->rowCount(); ++r) out << rows->row(r)[size_t(field)].toString();
        return out.join(QStringLiteral(", ")).toStdString();
    }

    reports::Reports reports{data, Templates};
};

TEST_F(PrintoutRules, NamesComeInItalianOrderInTheEntrantAndRankingLists) {
    // Letters alone decide: DELL'ACQUA counts as DELLACQUA and precedes DE SANTIS, read as
    // DESANTIS, because L comes before S. In the same way ŒUVRARD, read as OEUVRARD, precedes
    // OTTAVIANI.
    addClub();
    const std::string expected = kItalianOrder.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(surnames(reports.buttReportJob(1, 2), QStringLiteral("frdsPiazzole")), expected);
    // tied archers in the order of their names
    EXPECT_EQ(surnames(reports.rankingJob(1, -1), QStringLiteral("Classifica")), expected);
    // A limit of 1 still lists all twelve, since the limit applies to the rank and they share rank
    // 1.
    EXPECT_EQ(surnames(reports.rankingJob(1, 1), QStringLiteral("Classifica")), expected);
    EXPECT_EQ(surnames(reports.entrantsByCompanyJob(1), QStringLiteral("frdsIscrPerComp")),
              expected);
}

TEST_F(PrintoutRules, EveryPrintoutWithoutEntrantsIsRefused) {
    // Wrapped in functions so that each printout runs inside the try block below and not while the
    // table is built.
    const std::pair<const char*, std::function<report::PreparedReport()>> printouts[] = {
        {"complete ranking", [&] { return reports.PrintRanking(1, -1); }},
        {"awards up to 0", [&] { return reports.PrintRanking(1, 0); }},
        {"special ranking", [&] { return reports.PrintSpecialRanking(1, 1); }},
        {"butt list", [&] { return reports.PrintButtReport(1, 1); }},
        {"entrants with butts", [&] { return reports.PrintButtReport(1, 2); }},
        {"envelopes", [&] { return reports.PrintButtReport(1, 3); }},
        {"labels", [&] { return reports.PrintButtReport(1, 4); }},
        {"entrants by company", [&] { return reports.PrintEntrantsByCompany(1); }},
        {"class summary", [&] { return reports.PrintClassSummary(1, true); }},
    };
    for (const auto& [name, print] : printouts) {
        SCOPED_TRACE(name);
        try {
            print();
            // Reached only if nothing was thrown. The failure is recorded without leaving the
            // loop, so the remaining printouts are still tried.
            ADD_FAILURE() << "printed";
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Nessun iscritto da stampare"));
        }
    }
    // one entrant is enough to print
    addArchers({{101, QStringLiteral("04LU04")}});
    addEntries({{101}});
    EXPECT_FALSE(reports.PrintEntrantsByCompany(1).pages.empty());
}

TEST_F(PrintoutRules, TheRankingsTitleSaysWhetherItCanStillChange) {
    addClub();
    // A null state means no row in CLASSIFICHE, a limit of -1 the complete ranking and 3 the
    // awards. Being out of date outweighs being concluded: stale with concluded 1 still gives
    // "Classifica provvisoria".
    const struct {
        const char* name;
        const char* state;  // the ranking's bookkeeping
        int concluded;
        int limit;
        const char* title;
    } cases[] = {
        {"never prepared", nullptr, 0, -1, "Classifica"},
        {"prepared", "current", 0, -1, "Classifica"},
        {"changed since", "stale", 0, -1, "Classifica provvisoria"},
        {"concluded", "current", 1, -1, "Classifica finale"},
        {"concluded but changed since", "stale", 1, -1, "Classifica provvisoria"},
        {"awards", "current", 1, 3, "Premiazioni"},
        {"awards changed since", "stale", 0, 3, "Premiazioni (classifica provvisoria)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the row of the previous case; otherwise "stale" would still find the one inserted
        // for "prepared". Only a stale case fills CF_CANCELLATO, with a time later than
        // CF_PREPARATA.
        execSql(data.dbTrivola, QStringLiteral("delete from CLASSIFICHE"));
        if (c.state)
            execSql(data.dbTrivola,
                    QStringLiteral("insert into CLASSIFICHE (CF_GARA, CF_PREPARATA, CF_CANCELLATO) "
                                   "values (1, 1000000000000, :D)"),
                    {QString::fromUtf8(c.state) == u"stale" ? QVariant(2000000000000LL) : QVariant()});
        // Written in each case, also when 0, so a conclusion set by an earlier case does not carry
        // over.
        execSql(data.dbTrivola, QStringLiteral("update GARE set GA_TERMINATA = :T"), {c.concluded});
        const report::PreparedReport printout = reports.PrintRanking(1, c.limit);
        EXPECT_TRUE(printed(printout, QString::fromUtf8(c.title))) << texts(printout).join(u'|').toStdString();
        // and when it was printed, in the footer of every page
        const QStringList all = texts(printout);
        // Searches inside each text, unlike the title check, because what follows these words is
        // left open. The list is kept in a variable so that both iterators belong to the same one.
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& t) {
            return t.contains(QStringLiteral("stampata il "));
        }));
    }
}

TEST_F(PrintoutRules, EntrantsByCompanyMarkTheAbsentAndCountThemApart) {
    addArchers({{101, QStringLiteral("04LU04"), 0, QStringLiteral("ROSSI")},
                {102, QStringLiteral("04LU04"), 0, QStringLiteral("BIANCHI")},
                {103, QStringLiteral("04LU04"), 0, QStringLiteral("VERDI")},
                {104, QStringLiteral("04LU04"), 0, QStringLiteral("NERI")}});
    // Cards 101 and 104 are present, 102 is absent and 103 is waiting, which gives the 2, 1 and 1
    // of the totals below. Absent and waiting entrants still count among the 4 entered.
    addEntries({{101}, {102, "SEM", "AS", 0, /*absent*/ 1}, {103, "SEM", "AS", /*waiting*/ 1}, {104}});
    const report::PreparedReport printout = reports.PrintEntrantsByCompany(1);
    const QStringList all = texts(printout);
    EXPECT_EQ(all.count(QStringLiteral("Assente")), 1);
    EXPECT_EQ(all.count(QStringLiteral("In attesa")), 1);
    EXPECT_TRUE(all.contains(QStringLiteral(
        "Presenti: 2   Assenti: 1   In attesa: 1   Iscritti della compagnia: 4")))
        << all.join(u'|').toStdString();
    EXPECT_TRUE(all.contains(
        QStringLiteral("Presenti: 2   Assenti: 1   In attesa: 1   Totale iscritti: 4")));
    // who shoots first, then the absent, then the waiting list
    const auto at = [&](const char* surname) {
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].startsWith(QString::fromUtf8(surname))) return i;
        // The cast keeps both returns of the same type, as a lambda with a deduced return type
        // requires.
        return qsizetype(-1);
    };
    // NERI has the higher card but precedes ROSSI by name. BIANCHI would be first by name alone,
    // so finding him after ROSSI shows that presence is sorted before the name.
    EXPECT_LT(at("NERI"), at("ROSSI"));
    EXPECT_LT(at("ROSSI"), at("BIANCHI"));
    EXPECT_LT(at("BIANCHI"), at("VERDI"));
}

}  // namespace
