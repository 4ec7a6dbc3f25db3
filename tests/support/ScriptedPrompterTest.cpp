/*
 * Checks the scripted prompter itself: one test plays a matching script, the other provokes each
 * kind of failure. EXPECT_NONFATAL_FAILURE wants exactly one non-fatal failure containing the
 * given words, so each block must break a single rule. Each prompter lives inside its block so
 * that its destructor's failures are caught there as well.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/ScriptedPrompter.h"

namespace {

TEST(ScriptedPrompter, AnswersInOrderAndLogs) {
    ScriptedPrompter p;
    // Neither buttons nor icon is scripted, so ask() only checks that No is among the buttons
    // offered.
    p.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"), QStringLiteral("Salvataggio dati"),
                ui::Button::No)
        .expectShow(QStringLiteral("Fatto"), QStringLiteral("Info"))
        .expectFile(QStringLiteral("Apri"), QStringLiteral("/tmp/x.xls"));
    EXPECT_EQ(p.ask(QStringLiteral("Salvare le modifiche ai dati?"),
                    QStringLiteral("Salvataggio dati"), ui::Icon::Warning,
                    ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes),
              ui::Button::No);
    p.show(QStringLiteral("Fatto"), QStringLiteral("Info"), ui::Icon::Information);
    EXPECT_EQ(p.openFile(QStringLiteral("Apri"), QStringLiteral("*.xls")),
              QStringLiteral("/tmp/x.xls"));
    EXPECT_TRUE(p.done());
    EXPECT_EQ(p.log().size(), 3);
}

TEST(ScriptedPrompter, FailsTheTestOnAnUnexpectedMessage) {
    // Only the text differs; the caption matches, which keeps it to one failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.expectShow(QStringLiteral("Atteso"), QStringLiteral("Info"));
            p.show(QStringLiteral("Altro"), QStringLiteral("Info"), ui::Icon::Information);
        },
        "Atteso");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.show(QStringLiteral("Nessuno"), QStringLiteral("Info"), ui::Icon::Information);
        },
        "unexpected");
    // No dialog is opened here: the failure comes from the destructor at the end of the block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.expectShow(QStringLiteral("Mai"), QStringLiteral("Info"));
        },
        "never came");
    const ui::Buttons three = ui::Button::Yes | ui::Button::No | ui::Button::Cancel;
    // The box lacks Cancel, but the scripted Yes is still offered, so only the comparison of
    // buttons fails.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.expectAsk(QStringLiteral("Salvare?"), QStringLiteral("S"), ui::Button::Yes, three,
                        ui::Icon::Warning);
            p.ask(QStringLiteral("Salvare?"), QStringLiteral("S"), ui::Icon::Warning,
                  ui::Button::Yes | ui::Button::No, ui::Button::Yes);
        },
        "buttons of: Salvare?");
    // The buttons agree this time, leaving the icon as the single difference.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.expectAsk(QStringLiteral("Salvare?"), QStringLiteral("S"), ui::Button::Yes, three,
                        ui::Icon::Warning);
            p.ask(QStringLiteral("Salvare?"), QStringLiteral("S"), ui::Icon::Question, three,
                  ui::Button::Yes);
        },
        "icon of: Salvare?");
}

}  // namespace
