#include <gtest/gtest.h>

#include "core/Data.h"
#include "registers/CompanySearch.h"
#include "support/TestDatabase.h"

namespace {

using Mode = CompanySearchMode;

// A register whose codes and names catch the mistakes a search can make: codes that share a
// prefix, names in mixed case, accented letters, apostrophes.
class CompanySearchTest : public ::testing::Test {
  protected:
    CompanySearchTest() : data(database.path()) {
        data.DataModuleCreate();
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_MODIF) "
                                       "values (:S, :D, 0)"));
        for (const auto& [code, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"07AR", "ARCIERI DEL LAGO"},
                 {"07BO", "Arco Club"},
                 {"107X", "Arcobaleno"},
                 {"07AR'X", "ARCIERI DELL'ARCO"},
                 {"12CI", "Città di Castello"},
                 {"13CA", "CITTÀ ALTA"},
                 {"14CD", "CITTADELLA"},
                 {"15BA", "BARCO"}}) {
            q.setParam(QStringLiteral("S"), QString::fromUtf8(code));
            q.setParam(QStringLiteral("D"), QString::fromUtf8(name));
            q.exec();
        }
    }

    QStringList listed() {
        QStringList codes;
        for (int row = 0; row < search.qCompagnie.recordCount(); ++row)
            codes << search.qCompagnie.valueAt(row, search.qCompagnie.field("CO_SIGLA")).toString();
        return codes;
    }

    TestDatabase database;
    TData data;
    CompanySearch search{data};
};

TEST_F(CompanySearchTest, ListsWhatStartsWithTheTextInTheModesOrderFoldingOnlyAToZInNames) {
    struct Case {
        Mode mode;
        const char* text;
        QStringList codes;
    };
    const QStringList all{"07AR", "07AR'X", "07BO", "107X", "12CI", "13CA", "14CD", "15BA"};
    const Case cases[] = {
        {Mode::Code, "07", {"07AR", "07AR'X", "07BO"}},
        {Mode::Code, "", all},
        {Mode::Code, "   ", all},  // blank after trimming: everything
        {Mode::Code, "07ar", {}},  // codes are compared as typed; the edit types upper case
        {Mode::Code, "07AR'", {"07AR'X"}},
        // ordered by name as an Italian reader looks it up: blanks left out, ARCOBALENO
        // before ARCO CLUB
        {Mode::Name, "arc", {"07AR", "07AR'X", "107X", "07BO"}},
        {Mode::Name, "ARCO ", {"07BO"}},                          // taken untrimmed
        {Mode::Name, "arcieri dell'", {"07AR'X"}},
        // names compare in upper case for the letters a to z only, as the engine folds them:
        // an accented letter matches only itself
        {Mode::Name, "città", {"12CI"}},
        {Mode::Name, "CITTÀ", {"13CA"}},
        {Mode::Name, "cittÀ", {"13CA"}},
        {Mode::Name, "citta", {"14CD"}},
        // Italian order of the names: À with A, blanks left out (CITTAALTA, CITTADELLA,
        // CITTADICASTELLO)
        {Mode::Name, "", {"07AR", "07AR'X", "107X", "07BO", "15BA", "13CA", "14CD", "12CI"}},
    };
    for (const Case& c : cases) {
        search.ApplySearch(c.mode, QString::fromUtf8(c.text));
        EXPECT_EQ(listed(), c.codes) << c.text;
    }
}

TEST_F(CompanySearchTest, TextThatCouldAlterTheStatementOrOverflowTheColumnFindsNothing) {
    const struct {
        Mode mode;
        QString text;
    } cases[] = {
        {Mode::Code, QStringLiteral("' OR '1'='1")},
        {Mode::Name, QStringLiteral("X' OR '1'='1")},
        {Mode::Name, QStringLiteral("%")},
        {Mode::Code, QStringLiteral("07AR'X1")},  // one past the code's width
        {Mode::Name, QStringLiteral("ARCIERI ") + QString(150, u'A')},
        {Mode::Name, QString::fromUtf8("АРК")},  // outside Windows-1252
    };
    for (const auto& c : cases) {
        EXPECT_NO_THROW(search.ApplySearch(c.mode, c.text)) << c.text.toStdString();
        EXPECT_TRUE(listed().isEmpty()) << c.text.toStdString();
        EXPECT_TRUE(search.currentCode().isEmpty());
    }
    // and the register is still all there
    search.ApplySearch(Mode::Code, {});
    EXPECT_EQ(listed().size(), 8);
}

TEST_F(CompanySearchTest, CaseRuleOfTheSearchEdit) {
    EXPECT_TRUE(CompanySearch::forcesUpperCase(Mode::Code));
    EXPECT_FALSE(CompanySearch::forcesUpperCase(Mode::Name));
    EXPECT_EQ(CompanySearch::typed(Mode::Code, QString::fromUtf8("07ar'è")),
              QString::fromUtf8("07AR'È"));
    EXPECT_EQ(CompanySearch::typed(Mode::Name, QStringLiteral("Arco")), QStringLiteral("Arco"));
    // letter by letter: the text keeps its length
    EXPECT_EQ(CompanySearch::typed(Mode::Code, QString::fromUtf8("ß")).size(), 1);
}

TEST_F(CompanySearchTest, CurrentCodeAndClosing) {
    search.ApplySearch(Mode::Code, QStringLiteral("07B"));
    EXPECT_EQ(search.currentCode(), QStringLiteral("07BO"));
    EXPECT_TRUE(search.trCompagnie.isActive());
    search.close();
    EXPECT_FALSE(search.qCompagnie.isActive());
    EXPECT_FALSE(search.trCompagnie.isActive());
    EXPECT_TRUE(search.currentCode().isEmpty());
}

}  // namespace
