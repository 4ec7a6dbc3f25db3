/*
 * Lists a competition's entrants and marks their presence or payment from the command line. The
 * work goes through competition::EntrantsList: each command checks the competition, opens a
 * transaction, filters the list to that competition and then either prints its rows or passes the
 * chosen cards to MarkMany. confirm and pay share dayOfWork and their options and differ only in
 * the flag they pass. Messages go through the context's prompter, while the entrants' rows go
 * through writeListRow.
 */
#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/EntrantsList.h"
#include "core/Data.h"

namespace cli {

// A count answers one row even when nothing matches, so an unknown number reads as 0 and becomes a
// refusal, where a plain select would have given no row to look at.
void checkExists(TData& data, qint64 competition) {
    db::Query q(data.trTrivolaMain, QStringLiteral("select count(*) from GARE where GA_ID = :G"));
    q.setParam(QStringLiteral("G"), competition);
    if (q.scalar().toLongLong() == 0)
        throw ds::UserError(QStringLiteral("Gara inesistente: %1").arg(competition));
}

namespace {

int entrants(Context& c) {
    const qint64 competition = competitionOf(c.args);
    checkExists(c.data, competition);
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(c.data, trGara, c.prompter);
    // The list is bound to the competition before its rows are read below; they are then printed
    // in the order the list holds them.
    list.ApplyEntrantsFilter(competition, {});
    writeListRow(c,
                 {QStringLiteral("card"), QStringLiteral("name"), QStringLiteral("company"),
                  QStringLiteral("class"), QStringLiteral("category"), QStringLiteral("butt"),
                  QStringLiteral("captain"), QStringLiteral("waiting"), QStringLiteral("priority"),
                  QStringLiteral("absent"), QStringLiteral("confirmed"), QStringLiteral("paid"),
                  QStringLiteral("points"), QStringLiteral("position"), QStringLiteral("due")});
    const ds::Dataset& rows = list.tbIscritti;
    // These fourteen fields line up one by one with the first fourteen headings above: IS_TESSERA
    // is card, IS_CLASSIF is position. The fifteenth, due, is added apart because it is formatted
    // as money. Reordering one side alone would put values under the wrong heading.
    const char* const fields[] = {"IS_TESSERA",  "ARCIERE",     "AR_COMPAGNIA",  "IS_CLASSE",
                                  "IS_CATEG",    "IS_PIAZZOLA", "IS_CAPOSQ",     "IS_INATTESA",
                                  "IS_PRIORITA", "IS_ASSENTE",  "IS_CONFERMATO", "IS_PAGATO",
                                  "IS_PUNTI",    "IS_CLASSIF"};
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList row;
        for (const char* f : fields)
            row << cell(rows.valueAt(r, rows.field(QString::fromLatin1(f))));
        // what the entrants page shows under "Quota"
        row << competition::EntrantsList::MoneyText(
            rows.valueAt(r, rows.field(QStringLiteral("C_QUOTA"))));
        writeListRow(c, row);
    }
    return 0;
}

// Presence or payment for the chosen entrants, one row at a time as the entrants page does it,
// saved together in one commit. With --all the rows the button would refuse are only reported: the
// work asked for is done. A named card refused, or a row another PC holds, is work not done.
int dayOfWork(Context& c, bool payment) {
    const qint64 competition = competitionOf(c.args);
    const bool all = c.args.options.contains(QStringLiteral("all"));
    const QStringList cards = c.args.options.value(QStringLiteral("card"));
    // Exactly one way of choosing must be given. With neither, false equals false and the command
    // is refused; with --all and a card, true equals true and it is refused too.
    if (all == !cards.isEmpty())
        throw UsageError(QStringLiteral("Indicare --all oppure una o più --card"));
    QList<qint64> chosen;
    // All the cards are read before the database is touched, so one that cardOf refuses stops the
    // command before the first entrant is marked.
    for (const QString& text : cards) chosen << cardOf(text);
    checkExists(c.data, competition);
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(c.data, trGara, c.prompter);
    list.ApplyEntrantsFilter(competition, {});
    // With --all the cards come from the filtered list, so this has to follow ApplyEntrantsFilter.
    // Until here chosen is empty, as --all excludes --card.
    if (all) chosen = list.ListedCards();
    // The result sorts the outcome into rows done, rows that already were, and rows skipped with a
    // reason; elsewhere() tells how many of the skipped are in use by another PC. The messages and
    // the exit status below are built from it alone.
    const auto result = list.MarkMany(payment ? competition::EntrantsList::DayWork::Payment
                                              : competition::EntrantsList::DayWork::Presence,
                                      chosen);
    for (const auto& s : result.skipped)
        c.prompter.show(QStringLiteral("Saltata la tessera %1: %2").arg(s.card).arg(s.reason),
                        QStringLiteral("Errore"), ui::Icon::Warning);
    QString summary =
        (payment ? QStringLiteral("Segnati pagati: %1") : QStringLiteral("Presenze confermate: %1"))
            .arg(result.done);
    if (result.already > 0) summary += QString::fromUtf8("; già fatti: %1").arg(result.already);
    // The skipped total includes the rows held elsewhere, which the next part only singles out: 3
    // skipped of which 1 is in use by another PC, not 4.
    summary += QStringLiteral("; saltati: %1").arg(result.skipped.size());
    if (result.elsewhere() > 0)
        summary += QString::fromUtf8(", di cui %1 in uso da un altro PC (da ripetere)")
                       .arg(result.elsewhere());
    c.prompter.show(summary, QStringLiteral("Informazione"), ui::Icon::Information);
    // Tested before the --all rule, because a row in use elsewhere has to be tried again even when
    // all the entrants were asked for.
    if (result.elsewhere() > 0) return 1;
    // With --all, 5 done and 2 refused answers 0. With two --card options of which one is refused
    // it answers 1, although the other card was handled.
    return !all && !result.skipped.isEmpty() ? 1 : 0;
}

// An option list cannot say that --all and --card exclude each other or that one of them is
// needed; dayOfWork enforces that when it runs.
std::vector<Option> chooseOptions() {
    return {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                   QStringLiteral("la gara (GA_ID, obbligatoria)")},
            Option{QStringLiteral("all"), {}, QStringLiteral("tutti gli iscritti della gara")},
            Option{QStringLiteral("card"), QStringLiteral("N"),
                   QStringLiteral("la tessera di un iscritto; ripetibile")}};
}

}  // namespace

Command entrantsCommand() {
    return {QStringLiteral("entrants"),
            QStringLiteral("elenca gli iscritti di una gara"),
            {},
            QString::fromUtf8(
                "Elenca gli iscritti della gara come la pagina degli iscritti: prima gli ammessi, "
                "poi quelli in lista d'attesa per priorità, poi gli assenti.\nColonne: card, "
                "name, company, class, category, butt (-1: nessuna), captain (0, 1 marcatore, 2 "
                "caposquadra), waiting, priority, absent, confirmed, paid, points, position, due "
                "(la quota che l'iscritto deve versare, come \"12,50\": quella della sua classe "
                "se è ammesso, quanto ha già versato se è in lista d'attesa o assente)."),
            {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                    QStringLiteral("la gara (GA_ID, obbligatoria)")},
             csvOption()},
            entrants};
}

// The false passed to dayOfWork selects presence. The exit statuses promised in this help are
// decided there, so a change to its last lines needs this text changed too, and that of
// payCommand.
Command confirmCommand() {
    return {QStringLiteral("confirm"),
            QStringLiteral("conferma la presenza di iscritti"),
            {},
            QString::fromUtf8(
                "Conferma la presenza degli iscritti scelti, uno alla volta come il pulsante "
                "\"Conferma presenza\", salvandoli tutti insieme alla fine; chi è già confermato "
                "resta tale. Chi è "
                "in lista d'attesa, assente o senza classe e categoria viene saltato: la "
                "tessera e il motivo vanno sull'errore standard. Con --all l'esito resta 0; una "
                "--card saltata dà 1. Una riga in uso da un altro PC viene saltata, le altre "
                "sono confermate, e l'esito è 1."),
            chooseOptions(),
            [](Context& c) { return dayOfWork(c, false); }};
}

// The same path as confirmCommand with true, which selects payment and the other wording of the
// summary.
Command payCommand() {
    return {QStringLiteral("pay"),
            QStringLiteral("segna pagati degli iscritti"),
            {},
            QString::fromUtf8(
                "Segna come pagati gli iscritti scelti, uno alla volta come il pulsante \"Segna "
                "pagato\", salvandoli tutti insieme alla fine; chi è già pagato resta tale. Chi è "
                "in lista d'attesa "
                "viene saltato: la tessera e il motivo vanno sull'errore standard. Con --all "
                "l'esito resta 0; una --card saltata dà 1. Una riga in uso da un altro PC viene "
                "saltata, le altre sono segnate, e l'esito è 1."),
            chooseOptions(),
            [](Context& c) { return dayOfWork(c, true); }};
}

}  // namespace cli
