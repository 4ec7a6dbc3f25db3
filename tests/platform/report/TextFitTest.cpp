/*
 * Runs report::fitText over a table of texts, boxes and rules, and judges each result with
 * report::checkFit, so that the fitting and the page check have to agree on how text is measured.
 * A row of the table is a Case, and the body of TextFitting takes its expectations from that row:
 * the size range, the height, and whether the text is whole or shortened. The fitted text then
 * goes as one item on one page into the check. A last test pins the exact font sizes and the exact
 * grown height, which the table leaves as ranges.
 */
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include "platform/report/FitCheck.h"
#include "platform/report/Fonts.h"
#include "platform/report/TextFit.h"

namespace {

using report::TextFit;

const QChar kEllipsis(0x2026);

// Rows fill this by position, so the order of the fields is part of every row. A new field belongs
// at the end with a default, or the values already written shift into the wrong members. To set a
// late field such as reported, a row must also spell out the ones before it.
struct Case {
    const char* name;
    QString text;
    QSizeF box;  // mm
    bool wrap;
    TextFit rule;
    double size = 10;  // pt
    double minSize = report::DefaultMinFontSize;
    bool shortened = false;
    double maxHeight = 1e9;  // Grow: what a page holds
    // a box lower than one line under "…": the line is kept whole and the page check reports
    // it, so that the designer sees a box no text can fit
    bool reported = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The text as read, without the line breaks the fitting chose.
QString flat(const QString& text) {
    // A break can replace a space or fall inside a long word, so spaces go too: "DE SANTIS" and
    // "DE\nSANTIS" both become "DESANTIS". The copy is needed because remove works in place.
    return QString(text).remove(u'\n').remove(u' ');
}

class TextFitting : public ::testing::TestWithParam<Case> {};

// Whatever the rule, the fitted text fits its box as the page check measures it, and it is
// either the whole text or a beginning of it that ends with "…" at a letter's boundary.
TEST_P(TextFitting, TextIsWholeOrVisiblyShortenedAndFitsItsBox) {
    const Case& c = GetParam();
    report::FontStyle font;
    font.size = c.size;
    const report::FittedText fitted =
        report::fitText(c.text, font, c.box, c.wrap, c.rule, c.minSize, c.maxHeight);
    EXPECT_EQ(fitted.shortened, c.shortened) << fitted.text.toStdString();
    EXPECT_LE(fitted.fontSize, c.size);
    // A text that starts below the minimum is not raised to it: the lower bound is then its own
    // size.
    EXPECT_GE(fitted.fontSize, std::min(c.size, c.minSize));
    if (c.rule != TextFit::Grow) EXPECT_EQ(fitted.height, c.box.height());
    // The larger of the two, because a box already taller than maxHeight keeps its height. In the
    // row with a 5 mm box and a limit of 40, the result may reach 40 and no more.
    EXPECT_LE(fitted.height, std::max(c.box.height(), c.maxHeight));

    report::PreparedItem item;
    item.rect = QRectF(QPointF(0, 0), QSizeF(c.box.width(), fitted.height));
    item.text = fitted.text;
    item.font.size = fitted.fontSize;
    // Grow breaks lines even where the row says wrap is false, so the item must be measured
    // wrapped, or the check would see one line far too wide.
    item.wordWrap = c.wrap || c.rule == TextFit::Grow;
    report::PreparedReport page;
    page.pages.push_back({QSizeF(210, 297), {item}});
    const auto problems = report::checkFit(page);
    // The streamed message is evaluated just when an expectation fails, so problems.front() is not
    // reached on an empty list.
    if (c.reported)
        EXPECT_EQ(problems.size(), 1u);
    else
        EXPECT_TRUE(problems.empty()) << problems.front().description.toStdString();

    if (!c.shortened) {
        EXPECT_EQ(flat(fitted.text), flat(c.text));
        return;
    }
    // Fatal, because the next step chops one character and takes it to be the ellipsis.
    ASSERT_TRUE(fitted.text.endsWith(kEllipsis)) << fitted.text.toStdString();
    const QString kept = flat(fitted.text.chopped(1));
    const QString whole = flat(c.text);
    ASSERT_TRUE(whole.startsWith(kept)) << fitted.text.toStdString();
    // The boundaries are sought in the whole text, since the end of the cut text would count as a
    // boundary by itself. With "E" plus accent repeated, a cut after 7 characters falls between a
    // letter and its accent and fails, and one after 8 passes.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, whole);
    letters.setPosition(kept.size());
    EXPECT_TRUE(letters.isAtBoundary()) << "cut inside a letter: " << fitted.text.toStdString();
}

const QString kDoubleSurname =
    QString::fromUtf8("DELL'ACQUA SCHÖNBERGER-D'ALESSANDRO BIANCHI DE SANTIS PIETRO MARIA");
// "É" written as E and a combining accent: one letter of two characters
const QString kDecomposed = QString::fromUtf8("E\u0301").repeated(60);

// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextFitting,
    ::testing::Values(
        Case{
            "ShortTextUnchanged", QStringLiteral("Mario Rossi"), {40, 5}, false, TextFit::Ellipsis},
        Case{"DoubleSurnameShortened",
             kDoubleSurname,
             {57, 5},
             false,
             TextFit::Ellipsis,
             9,
             report::DefaultMinFontSize,
             true},
        Case{"OneLongWordCutAtALetter",
             QStringLiteral("W").repeated(100),
             {30, 5},
             false,
             TextFit::Ellipsis,
             10,
             report::DefaultMinFontSize,
             true},
        Case{"CombiningAccentsNeverSplit",
             kDecomposed,
             {20, 5},
             false,
             TextFit::Ellipsis,
             10,
             report::DefaultMinFontSize,
             true},
        Case{"WrappedTextKeepsTheLinesItsBoxHolds",
             kDoubleSurname + u' ' + kDoubleSurname,
             {30, 9},
             true,
             TextFit::Ellipsis,
             10,
             report::DefaultMinFontSize,
             true},
        Case{"LineOfItsOwnShortened",
             QStringLiteral("prima\nseconda riga molto lunga davvero"),
             {20, 20},
             false,
             TextFit::Ellipsis,
             10,
             report::DefaultMinFontSize,
             true},
        Case{"ShrinksToFit",
             QStringLiteral("Compagnia Arcieri del Monte Serchio"),
             {60, 7},
             false,
             TextFit::Shrink,
             14,
             8},
        Case{"ShrinksWrappedText", kDoubleSurname, {62, 10}, true, TextFit::Shrink, 11, 7},
        Case{"ShrinksNoFurtherThanItsMinimumThenShortens",
             QStringLiteral("W").repeated(100),
             {60, 7},
             false,
             TextFit::Shrink,
             14,
             9,
             true},
        Case{"GrowsWithAWordLongerThanALine",
             QStringLiteral("W").repeated(60),
             {30, 5},
             false,
             TextFit::Grow},
        Case{"GrowsWrappingAtSpaces", kDoubleSurname, {57, 5}, false, TextFit::Grow, 9},
        Case{"GrowsNoTallerThanAPageHolds",
             QStringLiteral("W ").repeated(2000),
             {30, 5},
             false,
             TextFit::Grow,
             10,
             report::DefaultMinFontSize,
             true,
             40},
        Case{"EmptyTextUnderEllipsis", QString(), {30, 5}, false, TextFit::Ellipsis},
        Case{"EmptyTextDoesNotGrow", QString(), {30, 5}, true, TextFit::Grow},
        Case{"EmptyTextDoesNotShrink", QString(), {30, 5}, false, TextFit::Shrink},
        Case{
            "BoxLowerThanOneLineGrowsToIt", QStringLiteral("Rossi"), {30, 1}, false, TextFit::Grow},
        Case{"BoxLowerThanOneLineShrinksTheFont",
             QStringLiteral("Rossi"),
             {30, 3},
             false,
             TextFit::Shrink},
        Case{"BoxLowerThanOneLineKeepsOneLine",
             QStringLiteral("Rossi"),
             {30, 1},
             false,
             TextFit::Ellipsis,
             10,
             report::DefaultMinFontSize,
             false,
             1e9,
             true},
        Case{"ShortTextDoesNotGrow", QStringLiteral("Rossi"), {57, 5}, false, TextFit::Grow, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFit, ShrinkStopsAtTheMinimumAndGrowTakesOnlyWhatItNeeds) {
    report::FontStyle font;
    font.size = 14;
    const auto shrunk = report::fitText(QStringLiteral("W").repeated(100), font, {60, 7}, false,
                                        TextFit::Shrink, 9);
    EXPECT_EQ(shrunk.fontSize, 9);
    const auto fits =
        report::fitText(QStringLiteral("Rossi"), font, {60, 7}, false, TextFit::Shrink, 9);
    // A line of 14 pt is about 4.9 mm of type, so the 7 mm box holds it and the font must stay as
    // it came, not drop to the minimum.
    EXPECT_EQ(fits.fontSize, 14);
    EXPECT_EQ(fits.text, QStringLiteral("Rossi"));

    font.size = 9;
    const auto grown = report::fitText(kDoubleSurname, font, {57, 5}, false, TextFit::Grow, 6);
    EXPECT_GT(grown.height, 5);
    // its lines, and the room the box left around one line
    const double line = report::textHeight(QStringLiteral("X"), font, 57, true);
    // The box keeps the spare room it had around a single line. If a line were 4 mm and the name
    // took two, the height would be 8 + 5 - 4 = 9 mm.
    EXPECT_NEAR(grown.height, report::textHeight(kDoubleSurname, font, 57, true) + 5 - line, 1e-9);
}

}  // namespace
