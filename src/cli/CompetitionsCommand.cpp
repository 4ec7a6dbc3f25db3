/*
 * Lists the competitions with their head counts on the command line. competitionsCommand gives the
 * program a Command whose run member is the local competitions function, and that function turns a
 * single query into rows written through writeListRow. The select list, the header row and the
 * help text describe the same nine columns in the same order, so they have to change together.
 */
#include "Command.h"
#include "Tsv.h"
#include "core/Data.h"
#include "core/EntryFacts.h"

namespace cli {

namespace {

int competitions(Context& c) {
    db::Query q(c.data.trTrivolaMain);
    // The two counts are subqueries in the select list, so a competition without entrants still
    // gives a row, with 0 and 0. The left join likewise keeps a competition whose type is not
    // found, and coalesce turns a null concluded flag into 0.
    q.setSql(QStringList{
        QStringLiteral("select g.GA_ID, g.GA_DATA, g.GA_DESCRI, t.TG_TIPO, "
                       "g.GA_NUMPIAZZ, g.GA_POSTI,"),
        QStringLiteral("  (select count(*) from ISCRITTI i"
                       "   where i.IS_IDGARA = g.GA_ID and %1),")
            .arg(entry::sql::notWaiting(QStringLiteral("i"))),
        QStringLiteral("  (select count(*) from ISCRITTI i"
                       "   where i.IS_IDGARA = g.GA_ID and %1),")
            .arg(entry::sql::waiting(QStringLiteral("i"))),
        QStringLiteral("  coalesce(g.GA_TERMINATA, 0)"),
        QStringLiteral("from GARE g left join TIPIGARA t on t.TG_ID = g.GA_TIPO"),
        QStringLiteral("order by g.GA_DATA, g.GA_ID"),
    });
    writeListRow(
        c, {QStringLiteral("id"), QStringLiteral("date"), QStringLiteral("description"),
            QStringLiteral("type"), QStringLiteral("butts"), QStringLiteral("places"),
            QStringLiteral("entrants"), QStringLiteral("waiting"), QStringLiteral("concluded")});
    for (q.open(); !q.eof(); q.next()) {
        QStringList row;
        // Cells are taken by position, whatever the query's width: a column added to the select
        // appears here at once, but without a heading until the header row gets one.
        for (int i = 0; i < q.columns().size(); ++i) row << cell(q.value(i));
        writeListRow(c, row);
    }
    return 0;
}

}  // namespace

Command competitionsCommand() {
    return {QStringLiteral("competitions"),
            QStringLiteral("elenca le gare"),
            {},
            QStringLiteral("Elenca le gare, una per riga, in ordine di data e poi di numero.\n"
                           "Colonne (una riga di intestazione con questi nomi):\n"
                           "  id           il numero della gara (GA_ID)\n"
                           "  date         la data, aaaa-mm-gg (vuota se manca)\n"
                           "  description  la descrizione\n"
                           "  type         il tipo di gara\n"
                           "  butts        il numero di piazzole\n"
                           "  places       il numero di posti\n"
                           "  entrants     gli iscritti non in attesa\n"
                           "  waiting      gli iscritti in attesa\n"
                           "  concluded    1 se la gara è terminata, altrimenti 0"),
            {csvOption()},
            competitions};
}

}  // namespace cli
