/*
 * Copies a competition inside the database with insert-select statements, so apart from the new
 * description and date no column value passes through the program. The options are checked before
 * the transaction opens. Then the new number is drawn, the GARE row is written under it, and the
 * fee rows and, on request, the reservations and entrants follow, tied to it through :N while :G
 * names the source.
 */
#include "competition/CompetitionCopy.h"

#include "core/EntryFacts.h"

#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace competition {

namespace {

// RDB$DATABASE holds a single row, so the generator steps once per call. A generator works outside
// transactions: a number drawn here is not given back on a rollback, and gaps in the numbering are
// normal.
qint64 nextId(db::Transaction& tr, const char* generator) {
    db::Query q(
        tr, QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QLatin1String(generator)));
    return q.scalar().toLongLong();
}

// Table and column names cannot be bound as parameters, so they are put into the text and must be
// literals from this code; only the number is bound.
int count(db::Transaction& tr, const char* table, const char* column, qint64 competition) {
    db::Query q(tr, QStringLiteral("select count(*) from %1 where %2 = :G")
                        .arg(QLatin1String(table), QLatin1String(column)));
    q.setParam(QStringLiteral("G"), competition);
    return int(q.scalar().toLongLong());
}

}  // namespace

CompetitionCopyResult copyCompetition(db::Connection& connection, qint64 from,
                                      const CompetitionCopyOptions& options) {
    // Trimmed before the checks: spaces alone count as empty, and the length is measured on what
    // is stored.
    const QString description = options.description.trimmed();
    if (description.isEmpty())
        throw ds::UserError(QStringLiteral("Indicare la descrizione della nuova gara."));
    if (description.size() > 100)
        throw ds::UserError(
            QString::fromUtf8("La descrizione della gara può avere al più 100 caratteri."));
    if (!options.date.isValid())
        throw ds::UserError(QStringLiteral("Indicare la data della nuova gara."));

    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    {
        // Needed because an insert-select that finds no source row inserts nothing and raises no
        // error: the copy would commit and return a number no competition has.
        db::Query exists(tr, QStringLiteral("select count(*) from GARE where GA_ID = :G"));
        exists.setParam(QStringLiteral("G"), from);
        if (exists.scalar().toLongLong() == 0)
            throw ds::UserError(QStringLiteral("La gara %1 non esiste.").arg(from));
    }
    CompetitionCopyResult result;
    // a generator left behind the rows (a competition written with its own number) must not
    // make the copy fail: the next free number is taken
    do {
        // With the generator at 7 and competitions 8 and 9 already there, this draws 8, 9 and then
        // 10, the first with no row.
        result.competition = nextId(tr, "GEN_GARE_ID");
    } while (count(tr, "GARE", "GA_ID", result.competition) > 0);
    // The two column lists match by position, with 0 standing against GA_TERMINATA. A column added
    // to GARE is copied only if it is put in both.
    db::Query gara(
        tr,
        QStringLiteral(
            "insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_LUOGO, GA_TIPO, GA_NUMPIAZZ, GA_NOTE, "
            "GA_NUMMAX, GA_NUMMIN, GA_POSTI, GA_TERMINATA, GA_CAPICACCIA, GA_USAFRECCE, "
            "GA_USA_SPEC_1, GA_NOME_SPEC_1, GA_USA_SPEC_2, GA_NOME_SPEC_2, GA_MIGLIORI_COMP) "
            "select :N, :D, :DT, GA_LUOGO, GA_TIPO, GA_NUMPIAZZ, GA_NOTE, GA_NUMMAX, GA_NUMMIN, "
            "GA_POSTI, 0, GA_CAPICACCIA, GA_USAFRECCE, GA_USA_SPEC_1, GA_NOME_SPEC_1, "
            "GA_USA_SPEC_2, "
            "GA_NOME_SPEC_2, GA_MIGLIORI_COMP from GARE where GA_ID = :G"));
    gara.setParam(QStringLiteral("N"), result.competition);
    gara.setParam(QStringLiteral("D"), description);
    gara.setParam(QStringLiteral("DT"), options.date);
    gara.setParam(QStringLiteral("G"), from);
    gara.exec();

    db::Query fees(
        tr, QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) select "
                           "gen_id(GEN_QUOTEGARA_ID, 1), :N, QG_CLASSE, QG_QUOTA from QUOTEGARA "
                           "where QG_GARA = :G"));
    fees.setParam(QStringLiteral("N"), result.competition);
    fees.setParam(QStringLiteral("G"), from);
    fees.exec();

    if (options.reservations) {
        db::Query q(tr,
                    QStringLiteral(
                        "insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, PR_INATTESA, "
                        "PR_PRIORITA) "
                        "select gen_id(GEN_PRENOTAZIONI_ID, 1), :N, PR_SIGLA, PR_QTA, PR_INATTESA, "
                        "PR_PRIORITA from PRENOTAZIONI where PR_GARA = :G order by PR_ID"));
        q.setParam(QStringLiteral("N"), result.competition);
        q.setParam(QStringLiteral("G"), from);
        q.exec();
        // Counted in the same transaction, which sees its own uncommitted rows. Without the option
        // the result keeps its 0.
        result.reservations = count(tr, "PRENOTAZIONI", "PR_GARA", result.competition);
    }
    if (options.entrants) {
        // NoButt goes to IS_PIAZZOLA through %1 and Archer to IS_CAPOSQ through %2; the zeros fall
        // on IS_PAGATO, IS_CONFERMATO and IS_ASSENTE. Columns not named here take the table's
        // defaults.
        db::Query q(
            tr,
            QStringLiteral(
                "insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, IS_CLASSE, IS_CATEG, "
                "IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_NOTE, "
                "IS_CAPOSQ, IS_PRIORITA, IS_ASSENTE) select gen_id(GEN_ISCRITTI_ID, 1), IS_ORD, "
                ":N, "
                "IS_TESSERA, IS_CLASSE, IS_CATEG, IS_AGGREGATO, %1, 0, 0, IS_INATTESA, IS_NOTE, "
                "%2, IS_PRIORITA, 0 from ISCRITTI where IS_IDGARA = :G order by IS_ID")
                .arg(entry::NoButt)
                .arg(entry::Archer));
        q.setParam(QStringLiteral("N"), result.competition);
        q.setParam(QStringLiteral("G"), from);
        q.exec();
        result.entrants = count(tr, "ISCRITTI", "IS_IDGARA", result.competition);
    }
    tr.commit();
    return result;
}

}  // namespace competition
