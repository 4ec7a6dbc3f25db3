#include <gtest/gtest.h>

#include "platform/db/Win1252.h"

namespace {

// Characters from U+0100 on that the code page lacks, each once: none that composition would
// join to the one before or write otherwise (accents alone, singletons such as U+2126).
QString strange(int count) {
    QString out;
    for (char16_t c = 0x100; out.size() < count; ++c) {
        const QString one(QChar{c});
        if (QChar::isSurrogate(c) || db::fitsWin1252(one) || QChar::isMark(c) ||
            one.normalized(QString::NormalizationForm_C) != one)
            continue;
        out += one;
    }
    return out;
}

TEST(Win1252Test, TheCharactersOutsideAreEachNamedOnceInTheirOrder) {
    const QString text = QString::fromUtf8("ŁódźŁ ok ź€");
    EXPECT_EQ(db::outsideWin1252(text), (QStringList{QString::fromUtf8("Ł"), QString::fromUtf8("ź")}));
    EXPECT_EQ(db::describeCharacters(db::outsideWin1252(text)),
              QString::fromUtf8("Ł (U+0141), ź (U+017A)"));
}

TEST(Win1252Test, AllTheCharactersOfALongTextAreFoundYetOnlyAFewAreNamed) {
    const QString text = strange(30000);
    const QStringList outside = db::outsideWin1252(text + text);
    ASSERT_EQ(outside.size(), 30000);
    EXPECT_EQ(outside.first(), text.left(1));
    EXPECT_EQ(outside.last(), text.right(1));
    const QString named = db::describeCharacters(outside);
    EXPECT_TRUE(named.endsWith(QStringLiteral(" e altri 29990"))) << named.toStdString();
    EXPECT_EQ(named.count(QStringLiteral("(U+")), db::kNamedCharacters);
    // the refusal of such a text quotes its beginning and says how long it is
    const QString refusal = db::unstorableText(text);
    EXPECT_LT(refusal.size(), 600);
    EXPECT_TRUE(refusal.contains(QString::fromUtf8("… (30000 caratteri)"))) << refusal.toStdString();
}

TEST(Win1252Test, AShortTextIsQuotedWhole) {
    EXPECT_EQ(db::quotedText(QStringLiteral("Rossi")), QStringLiteral("Rossi"));
    EXPECT_EQ(db::quotedText(QString(db::kQuotedText, u'x')), QString(db::kQuotedText, u'x'));
    EXPECT_EQ(db::quotedText(QString(db::kQuotedText + 1, u'x')),
              QString(db::kQuotedText, u'x') + QString::fromUtf8("… (61 caratteri)"));
}

// A letter and its accent written apart (a Mac spreadsheet, a web paste) are stored as the one
// letter the code page holds; a letter it lacks still goes to its nearest; a mark with no letter
// before it fits nowhere and is refused where text is typed.
TEST(Win1252Test, TextIsComposedBeforeItIsCheckedAndStored) {
    struct Case {
        const char* name;
        QString typed;
        bool fits;
        QString closest;  // what a register update stores
    };
    const Case cases[] = {
        {"E with a grave accent apart", QStringLiteral("SILVE\u0300STRI"), true,
         QString::fromUtf8("SILVÈSTRI")},
        {"E with an acute accent apart", QStringLiteral("E\u0301"), true, QString::fromUtf8("É")},
        {"o with an acute accent apart", QStringLiteral("Pisanino\u0301"), true,
         QString::fromUtf8("Pisaninó")},
        {"O with a grave accent apart", QStringLiteral("O\u0300"), true, QString::fromUtf8("Ò")},
        {"U with a diaeresis apart", QStringLiteral("U\u0308"), true, QString::fromUtf8("Ü")},
        {"L with a stroke still to L", QString::fromUtf8("ŁUKASZ"), false,
         QStringLiteral("LUKASZ")},
        {"a mark with no letter", QStringLiteral("\u0301ROSSI"), false, QStringLiteral("ROSSI")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::fitsWin1252(c.typed), c.fits);
        EXPECT_EQ(db::closestWin1252(c.typed), c.closest);
        if (c.fits) EXPECT_EQ(db::fromWin1252(db::toWin1252(c.typed)), c.closest);
    }
}

}  // namespace
