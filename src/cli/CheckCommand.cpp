/*
 * Prints a short list of facts about the open database: engine version, three record counts and
 * the version of its tables. One query supplies the first four values and core::schemaVersion the
 * last, and all rows go through writeListRow.
 */
#include "Command.h"
#include "Tsv.h"
#include "core/Data.h"
#include "core/SchemaUpgrade.h"

namespace cli {

namespace {

int check(Context& c) {
    // RDB$DATABASE holds exactly one row, so the select yields one row with four columns and needs
    // no eof test.
    db::Query q(c.data.trTrivolaMain,
                QStringLiteral("select rdb$get_context('SYSTEM', 'ENGINE_VERSION'), "
                               "(select count(*) from ARCIERI), (select count(*) from COMPAGNIE), "
                               "(select count(*) from GARE) from RDB$DATABASE"));
    q.open();
    // Keys are paired with the query's columns by index: keys[1], "arcieri", labels the ARCIERI
    // count. A change to the order of one must be made in the other.
    const QStringList keys{QStringLiteral("motore"), QStringLiteral("arcieri"),
                           QStringLiteral("compagnie"), QStringLiteral("gare")};
    writeListRow(c, {QStringLiteral("voce"), QStringLiteral("valore")});
    for (int i = 0; i < keys.size(); ++i) writeListRow(c, {keys[i], cell(q.value(i))});
    writeListRow(c, {QStringLiteral("versione"), QString::number(core::schemaVersion(c.data.dbTrivola))});
    return 0;
}

}  // namespace

Command checkCommand() {
    return {
        QStringLiteral("check"),
        QStringLiteral("apre il database: motore, numero di arcieri, compagnie e gare, versione"),
        {},
        QStringLiteral("Apre il database come fa il programma e stampa una riga per voce:\n"
                       "  motore     la versione del motore Firebird\n"
                       "  arcieri    quanti arcieri ha l'anagrafica\n"
                       "  compagnie  quante compagnie ha l'anagrafica\n"
                       "  gare       quante gare contiene\n"
                       "  versione   la versione delle tabelle del database\n"
                       "Intestazione: voce, valore."),
        {csvOption()},
        check};
}

}  // namespace cli
