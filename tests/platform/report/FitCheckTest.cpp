/*
 * Builds pages of positioned texts, shadings and pictures by hand and checks which printing
 * problems report::checkFit finds on them. Small helper functions make the items, and each table
 * entry joins a list of them with the kinds of problem expected. The one parameterised test wraps
 * that list in a single-page report, runs the check and compares the kinds found with the expected
 * ones.
 */
#include <gtest/gtest.h>

#include "platform/report/FitCheck.h"

namespace {

using report::FitProblem;
using report::PreparedItem;

// The defaults give one unwrapped line at size 10: the cases below expect a box 5 high to hold
// such a line and one 2 high to be too low.
PreparedItem text(const QRectF& rect, const QString& value, bool wrap = false, double size = 10) {
    PreparedItem item;
    item.rect = rect;
    item.text = value;
    item.wordWrap = wrap;
    item.font.size = size;
    return item;
}

// A text set against the right edge of its box, as the cards and scores are.
PreparedItem rightAligned(const QRectF& rect, const QString& value) {
    // Alignment is changed last, so the size and wrapping stay those of text() and only the side
    // the words lean on differs.
    PreparedItem item = text(rect, value);
    item.halign = report::HAlign::Right;
    return item;
}

PreparedItem shading(const QRectF& rect) {
    PreparedItem item;
    // The kind must be set here, whereas text() relies on the default one.
    item.kind = PreparedItem::Kind::Rectangle;
    item.rect = rect;
    item.fill = QColor(216, 216, 216);
    return item;
}

PreparedItem picture(const QRectF& rect) {
    PreparedItem item;
    item.kind = PreparedItem::Kind::Picture;
    item.rect = rect;
    item.image = QImage(4, 4, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so they are filled to give the picture a definite
    // content.
    item.image.fill(Qt::red);
    return item;
}

// An empty expected list is a real demand: the page must give no problem at all.
struct Page {
    const char* name;
    std::vector<PreparedItem> items;
    std::vector<FitProblem::Kind> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Page;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const Page& p, std::ostream* os) {
    *os << p.name;
}

class FitCheck : public ::testing::TestWithParam<Page> {};

TEST_P(FitCheck, ReportsWhatPrintsBadly) {
    report::PreparedReport prepared;
    // One A4 portrait sheet in millimetres; being the only page, it is the one the descriptions
    // must call "Pagina 1".
    prepared.pages.push_back({QSizeF(210, 297), GetParam().items});
    std::vector<FitProblem::Kind> found;
    for (const FitProblem& p : report::checkFit(prepared)) {
        found.push_back(p.kind);
        EXPECT_TRUE(p.description.startsWith(QStringLiteral("Pagina 1: ")))
            << p.description.toStdString();
    }
    // Vectors compare element by element, so a repeated problem or a different order fails too.
    EXPECT_EQ(found, GetParam().expected);
}

const QString kLongName = QStringLiteral("SCHÖNBERGER-D'ALESSANDRO PIETRO MARIA");
using K = FitProblem::Kind;

// Gaps are measured from the right-aligned number ending at x = 10 + 30 = 40: a neighbour at 40 or
// 40.4 is too close, one at 42 is not. Names become part of the test names, so they must be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitCheck,
    ::testing::Values(
        Page{"AShortTextInItsBox", {text({10, 10, 60, 5}, QStringLiteral("ROSSI MARIO"))}, {}},
        Page{"AnEmptyText", {text({10, 10, 1, 1}, QString())}, {}},
        Page{"ALongTextOnOneLine", {text({10, 10, 30, 5}, kLongName)}, {K::TextDoesNotFit}},
        Page{"AWrappedTextTallerThanItsBox",
             {text({10, 10, 30, 5}, kLongName, true)},
             {K::TextDoesNotFit}},
        Page{"AWrappedTextWithRoomForItsLines", {text({10, 10, 40, 20}, kLongName, true)}, {}},
        Page{"ASingleWordWiderThanAWrappingBox",
             {text({10, 10, 15, 20}, QStringLiteral("SCHÖNBERGER-D'ALESSANDRO"), true)},
             {K::TextDoesNotFit}},
        Page{"ABoxSmallerThanOneLine",
             {text({10, 10, 60, 2}, QStringLiteral("ROSSI"))},
             {K::TextDoesNotFit}},
        Page{"TwoTextsInTheSamePlace",
             {text({10, 10, 60, 5}, QStringLiteral("ROSSI")),
              text({40, 10, 60, 5}, QStringLiteral("SEM"))},
             {K::Overlap}},
        Page{"TwoTextsSideBySide",
             {text({10, 10, 30, 5}, QStringLiteral("ROSSI")),
              text({40, 10, 30, 5}, QStringLiteral("SEM"))},
             {}},
        Page{"ATextOnItsRowsShading",
             {shading({10, 10, 190, 5}), text({10, 10, 30, 5}, QStringLiteral("ROSSI"))},
             {}},
        Page{"AnEmptyBoxUnderAText",
             {text({10, 10, 60, 5}, QString()), text({12, 10, 30, 5}, QStringLiteral("ROSSI"))},
             {}},
        Page{"ANumberRightUpAgainstTheNextColumn",
             {rightAligned({10, 10, 30, 5}, QStringLiteral("2147483647")),
              text({40, 10, 30, 5}, QStringLiteral("ROSSI"))},
             {K::TooClose}},
        Page{"HalfASpaceBetweenTwoTexts",
             {rightAligned({10, 10, 30, 5}, QStringLiteral("2147483647")),
              text({40.4, 10, 30, 5}, QStringLiteral("ROSSI"))},
             {K::TooClose}},
        Page{"TwoSpacesBetweenTwoTexts",
             {rightAligned({10, 10, 30, 5}, QStringLiteral("2147483647")),
              text({42, 10, 30, 5}, QStringLiteral("ROSSI"))},
             {}},
        Page{"TouchingTextsOnDifferentLines",
             {rightAligned({10, 10, 30, 5}, QStringLiteral("2147483647")),
              text({40, 15, 30, 5}, QStringLiteral("ROSSI"))},
             {}},
        Page{"ALogoUnderTheClubsName",
             {picture({10, 10, 20, 20}), text({25, 12, 100, 6}, QStringLiteral("A.S.D. ARCIERI"))},
             {K::Overlap}}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
