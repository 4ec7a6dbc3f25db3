#include <gtest/gtest.h>

#include "platform/db/Win1252.h"

namespace {

// Characters from U+0100 on that the code page lacks, each once.
QString strange(int count) {
    QString out;
    for (char16_t c = 0x100; out.size() < count; ++c)
        if (!db::fitsWin1252(QString(QChar(c))) && !QChar::isSurrogate(c)) out += QChar(c);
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

}  // namespace
