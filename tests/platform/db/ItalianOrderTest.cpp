/*
 * Pins down the order in which Italian names and other values are listed. Pairs of names check
 * italianCompare in both directions, each pair standing for one rule. The other tests check the
 * key made of base letters, the comparison of QVariant values, and that names with the same key
 * still sort in one fixed way.
 */
#include <gtest/gtest.h>

#include <QVariant>
#include <algorithm>

#include "platform/db/ItalianOrder.h"

namespace {

struct Pair {
    const char* name;
    const char* before;  // UTF-8
    const char* after;
};

// GoogleTest finds this by the type of its argument and prints the name of the pair instead of its
// raw bytes.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

class ItalianOrder : public ::testing::TestWithParam<Pair> {};

// Checking both directions rules out a comparison that calls the pair equal or puts either one
// first.
TEST_P(ItalianOrder, PutsTheFirstBeforeTheSecond) {
    const QString a = QString::fromUtf8(GetParam().before), b = QString::fromUtf8(GetParam().after);
    EXPECT_LT(db::italianCompare(a, b), 0);
    EXPECT_GT(db::italianCompare(b, a), 0);
}

// Some pairs differ in their letters: D'ANGELO counts as DANGELO and precedes DANTE because G
// comes before T. Others, such as DE SANTIS and DESANTIS, have the same letters and test what
// decides a tie. The names become test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItalianOrder,
    ::testing::Values(
        Pair{"CedillaWithItsLetter", "ÇAKIR", "COSTA"},
        Pair{"CedillaBeforeTheLaterLetters", "ÇAKIR", "VON WALDBURG-ZEIL"},
        Pair{"LigatureAsTwoLetters", "ŒUVRARD", "OTTAVIANI"},
        Pair{"LigatureAfterItsFirstLetter", "ODDI", "ŒUVRARD"},
        Pair{"AeAsTwoLetters", "ÆBELØ", "AFFINI"},
        Pair{"GraveAccentWithItsLetter", "ÈRCOLI", "ESPOSITO"},
        Pair{"AccentedLetterAfterThoseBeforeIt", "DURANTE", "ÈRCOLI"},
        Pair{"SharpSAsTwoLetters", "STRAßER", "STRASSI"},
        Pair{"ApostropheLeftOut", "D'ANGELO", "DANTE"},
        Pair{"ApostropheLeftOutAfter", "DANESI", "D'ANGELO"},
        Pair{"BlankLeftOut", "DELL'ACQUA", "DE SANTIS"},
        Pair{"HyphenLeftOut", "ROSSI-BIANCHI", "ROSSINI"},
        Pair{"SmallLettersWithCapitals", "rossi", "VERDI"},
        Pair{"BlankBeforeTheSameLettersJoined", "DE SANTIS", "DESANTIS"},
        Pair{"PlainBeforeAccented", "NICCOLO", "NICCOLÒ"},
        Pair{"CapitalsBeforeSmallLetters", "ROSSI", "Rossi"},
        Pair{"ShorterFirst", "ROSS", "ROSSI"},
        Pair{"DigitsBeforeLetters", "04LU04", "ARCO"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItalianOrderKey, IsTheBaseLettersInCapitals) {
    // Apostrophe, blank and hyphen drop out, À becomes A, Œ becomes OE and ß becomes SS: DANGELO,
    // OE, SS.
    EXPECT_EQ(db::italianSortKey(QString::fromUtf8("D'Àngelo Œ-ß")), QStringLiteral("DANGELOOESS"));
    EXPECT_EQ(db::italianSortKey(QStringLiteral(" '-")), QString());
}

TEST(ItalianOrderValues, NullsFirstNumbersByValueTextsInItalianOrder) {
    EXPECT_LT(db::italianCompare(QVariant(), QVariant(1)), 0);
    EXPECT_EQ(db::italianCompare(QVariant(), QVariant()), 0);
    // As texts 10 would come before 9, so this pair shows that numbers are compared by value.
    EXPECT_LT(db::italianCompare(QVariant(9), QVariant(10)), 0);
    EXPECT_LT(db::italianCompare(QVariant(QString::fromUtf8("ÇAKIR")), QVariant(QStringLiteral("D"))),
              0);
    EXPECT_EQ(db::italianCompare(QVariant(QStringLiteral("ROSSI")), QVariant(QStringLiteral("ROSSI"))),
              0);
}

// A sort by it is a strict order: the same list in any order comes out the same.
TEST(ItalianOrderValues, SortsAnyShuffleTheSameWay) {
    // All six reduce to DESANTIS, so only the rules for ties can order them. If two compared
    // equal, std::sort could leave them in an order that depends on the input.
    QStringList names{QStringLiteral("DE SANTIS"), QStringLiteral("DESANTIS"),
                      QString::fromUtf8("DÈSANTIS"), QStringLiteral("desantis"),
                      QStringLiteral("DE  SANTIS"), QStringLiteral("DE'SANTIS")};
    const auto sorted = [](QStringList list) {
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return db::italianCompare(a, b) < 0;
        });
        return list;
    };
    const QStringList once = sorted(names);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(sorted(names), once);
    std::rotate(names.begin(), names.begin() + 2, names.end());
    EXPECT_EQ(sorted(names), once);
}

}  // namespace
