/*
 * Copies a competition into a new one and compares the stored rows of both. The fixture fills the
 * source with settings, a fee, reservations and entrants marked by the day itself, so that what is
 * carried over can be told from what is reset. The tests cover the copy without people, the copy
 * with entrants and reservations, and requests that must be refused. The copy is called directly
 * and its refusals arrive as ds::UserError.
 */
#include "competition/CompetitionCopy.h"
#include "platform/dataset/Errors.h"
#include "scoring/ScoringFixture.h"

namespace {

using competition::CompetitionCopyOptions;

// Last year's event: notes, fees, two reservations and three entrants with butts, roles,
// payments, scores and positions.
class LastYear : public ::testing::Test, public CompetitionDay {
  protected:
    void SetUp() override {
        addCompetition(1, 20, 6, 4, /*arrows*/ 1, /*special1*/ 1);
        // The source is marked as concluded so that a 0 on the copy is a real change. The note
        // holds a dash outside ASCII, so comparing it also covers the text's encoding.
        execSql(data.dbTrivola,
                QStringLiteral("update GARE set GA_DATA = '2025-05-18', GA_LUOGO = 'Lucca', "
                               "GA_TIPO = 1, GA_NOTE = :N, GA_TERMINATA = 1 where GA_ID = 1"),
                {QString::fromUtf8("Ritrovo alle 8:00 — pranzo al sacco")});
        // 15.5 has an exact binary form, so it can be compared for equality after coming back as a
        // double.
        execSql(data.dbTrivola,
                QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, "
                               "QG_QUOTA) values (gen_id(GEN_QUOTEGARA_ID, 1), 1, 'SEM', 15.5)"));
        for (const char* company : {"07ARCO", "03TSZF"})
            execSql(data.dbTrivola,
                    QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, 'C')"),
                    {QString::fromLatin1(company)});
        addArchers({{1, "07ARCO"}, {2, "07ARCO"}, {3, "03TSZF"}});
        // Entrant 2 carries a 1 in the pairing column and entrant 3 is on the waiting list. Both
        // are read back from the copy, as they belong to the archer and not to the day.
        addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 2, 2},
                    {2, "SEF", "LB", 0, 0, 1, 1, 2, 1},
                    {3, "SEM", "AS", 1}});
        setScores(1, {250, 10, 4, 30, 7});
        // Applies to all three entrants, so that payment, position, note and priority are set on
        // each before the copy; the note and the priority must survive, the rest must not.
        execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PAGATO = 1, IS_CLASSIF = "
                                               "1, IS_CLASSIF_1 = 1, IS_NOTE = 'vegetariano', "
                                               "IS_PRIORITA = 3 where IS_IDGARA = 1"));
        for (const char* company : {"07ARCO", "03TSZF"})
            execSql(data.dbTrivola,
                    QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                                   "PR_INATTESA, PR_PRIORITA) values (gen_id(GEN_PRENOTAZIONI_ID, "
                                   "1), 1, :S, 4, 0, 1)"),
                    {QString::fromLatin1(company)});
    }
    // Name and date are fixed and differ from the source's. The two flags are easy to swap:
    // reservations first, then entrants.
    CompetitionCopyOptions nextYear(bool reservations, bool entrants) {
        return {QStringLiteral("Trofeo 2026"), QDate(2026, 5, 17), reservations, entrants};
    }
    // The competition is the only value bound, so the statement must have exactly one placeholder.
    QVariant value(const char* sql, qint64 competition) {
        return stored(QString::fromLatin1(sql), {competition});
    }
};

}  // namespace

TEST_F(LastYear, TheCopyTakesTheSettingsUnderANewNameAndDateNotConcluded) {
    execSql(data.dbTrivola, QStringLiteral("update GARE set GA_MIGLIORI_COMP = 5 where GA_ID = 1"));
    const auto result = competition::copyCompetition(data.dbTrivola, 1, nextYear(false, false));
    const qint64 n = result.competition;
    EXPECT_NE(n, 1);
    EXPECT_EQ(value("select GA_DESCRI from GARE where GA_ID = :G", n),
              QStringLiteral("Trofeo 2026"));
    EXPECT_EQ(value("select GA_DATA from GARE where GA_ID = :G", n).toDate(), QDate(2026, 5, 17));
    EXPECT_EQ(value("select GA_TERMINATA from GARE where GA_ID = :G", n), 0);
    // Each column of the copy is compared with the source's as stored, so no expected value has to
    // be repeated here. The column's name is printed on failure, and a new setting that should be
    // copied belongs in this list.
    for (const char* column :
         {"GA_LUOGO", "GA_TIPO", "GA_NUMPIAZZ", "GA_NOTE", "GA_NUMMAX", "GA_NUMMIN", "GA_POSTI",
          "GA_USAFRECCE", "GA_USA_SPEC_1", "GA_NOME_SPEC_1", "GA_USA_SPEC_2", "GA_NOME_SPEC_2",
          "GA_MIGLIORI_COMP"}) {
        const QString sql =
            QStringLiteral("select %1 from GARE where GA_ID = :G").arg(QLatin1String(column));
        EXPECT_EQ(stored(sql, {n}), stored(sql, {1})) << column;
    }
    // The fee is copied although both flags are off: it counts as a setting, not as part of the
    // people brought over.
    EXPECT_EQ(value("select QG_QUOTA from QUOTEGARA where QG_GARA = :G", n).toDouble(), 15.5);
    EXPECT_EQ(value("select count(*) from PRENOTAZIONI where PR_GARA = :G", n), 0);
    EXPECT_EQ(value("select count(*) from ISCRITTI where IS_IDGARA = :G", n), 0);
    // The counts returned must agree with the rows just counted in the tables.
    EXPECT_EQ(result.reservations, 0);
    EXPECT_EQ(result.entrants, 0);
}

// For the same event next year: the entrants come back as a list to confirm, nothing of last
// year's day on them; last year's competition keeps all of its own.
TEST_F(LastYear, EntrantsAndReservationsComeOverResetForTheNewDay) {
    const auto result = competition::copyCompetition(data.dbTrivola, 1, nextYear(true, true));
    const qint64 n = result.competition;
    EXPECT_EQ(result.reservations, 2);
    EXPECT_EQ(result.entrants, 3);
    // All the resets are in one condition, so the count reaches 3 only if each entrant meets every
    // part of it. Butt -1 means none, and scores and positions must be null, because 0 would be a
    // score.
    EXPECT_EQ(value("select count(*) from ISCRITTI where IS_IDGARA = :G and IS_CONFERMATO = 0 and "
                    "IS_PAGATO = 0 and IS_PIAZZOLA = -1 and IS_CAPOSQ = 0 and IS_ASSENTE = 0 and "
                    "IS_PUNTI is null and IS_SPOT is null and IS_SUPER is null and IS_BERSAGLI "
                    "is null and IS_SPEC_1 is null and IS_SPEC_2 is null and IS_CLASSIF is null "
                    "and IS_CLASSIF_1 is null and IS_CLASSIF_2 is null",
                    n),
              3);
    // what the archer brings with him stays: class, category, pairing, waiting list, notes
    EXPECT_EQ(stored(QStringLiteral("select IS_CLASSE || IS_CATEG || coalesce(IS_AGGREGATO, 0) || "
                                    "IS_INATTESA || IS_NOTE || IS_PRIORITA from ISCRITTI where "
                                    "IS_IDGARA = :G and IS_TESSERA = 2"),
                     {n}),
              QStringLiteral("SEFLB10vegetariano3"));
    // The waiting list is kept for entrant 3 even though the butt, the confirmation and the
    // payment are cleared.
    EXPECT_EQ(value("select IS_INATTESA from ISCRITTI where IS_IDGARA = :G and IS_TESSERA = 3", n),
              1);
    // The quantity is part of the condition: two rows with another number of places would give 0.
    EXPECT_EQ(value("select count(*) from PRENOTAZIONI where PR_GARA = :G and PR_QTA = 4", n), 2);
    // the old competition as it was
    EXPECT_EQ(value("select IS_PUNTI from ISCRITTI where IS_IDGARA = :G and IS_TESSERA = 1", 1),
              250);
    // Guards against a reset that reaches the source's rows as well: all three entrants there are
    // still confirmed.
    EXPECT_EQ(value("select count(*) from ISCRITTI where IS_IDGARA = :G and IS_CONFERMATO = 1", 1),
              3);
    EXPECT_EQ(value("select count(*) from PRENOTAZIONI where PR_GARA = :G", 1), 2);
}

TEST_F(LastYear, AWrongRequestIsRefusedAndLeavesNothingBehind) {
    // Each case has one thing wrong and the rest valid, so the message can come only from that.
    // The description of two spaces counts as empty, 101 characters is one past the limit of 100,
    // and QDate() is a null date.
    struct Case {
        const char* name;
        qint64 from;
        CompetitionCopyOptions options;
        QString message;
    } cases[] = {
        {"no description",
         1,
         {QStringLiteral("  "), QDate(2026, 5, 17)},
         QStringLiteral("Indicare la descrizione della nuova gara.")},
        {"description too long",
         1,
         {QStringLiteral("x").repeated(101), QDate(2026, 5, 17)},
         QString::fromUtf8("La descrizione della gara può avere al più 100 caratteri.")},
        {"no date",
         1,
         {QStringLiteral("Trofeo"), QDate()},
         QStringLiteral("Indicare la data della nuova gara.")},
        {"no such competition",
         42,
         {QStringLiteral("Trofeo"), QDate(2026, 5, 17)},
         QStringLiteral("La gara 42 non esiste.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            competition::copyCompetition(data.dbTrivola, c.from, c.options);
            // Reached only when the copy returns without throwing. An exception of another type is
            // not caught here and makes the test fail too.
            ADD_FAILURE() << "copied";
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Only the fixture's own competition may exist after each case. A row left by a refused
        // copy would raise the count to 2 in this case and in those after it.
        EXPECT_EQ(stored(QStringLiteral("select count(*) from GARE")), 1);
    }
}
