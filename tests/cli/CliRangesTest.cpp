/*
 * Feeds out-of-range numbers to the numeric options of several commands and checks the exit status
 * and the first line of the error. A table gives for each option an otherwise complete command,
 * the expected status and the message; the loops combine it with three values, leaving out the
 * pairs that are valid. The database is filled once and shared by all runs, so the checks at the
 * end can tell whether any refused command changed something after all.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/TestDatabase.h"

namespace {

using cliprocess::lines;

// Every number an option takes is checked against its range, with an Italian message naming
// the option; nothing wraps (2^32 + 300 never becomes 300) and nothing is done.
TEST(CliRanges, EveryNumericOptionRefusesWhatItCannotHold) {
    TestDatabase database;
    {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        // One open competition and one entrant without a butt, neither confirmed nor paid: a
        // command that slipped through would have something to change, and the final checks would
        // see it.
        for (const char* sql :
             {"insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, GA_POSTI, "
              "GA_NUMMAX, GA_NUMMIN, GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
              "values (1, '2026-05-10', 'Gara', 1, 4, 60, 6, 2, 0, 0, 0, 0)",
              "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, AR_INSERT) values "
              "(1001, 'ROSSI', 'MARIO', 1, 1)",
              "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_INATTESA, IS_ASSENTE, "
              "IS_CLASSE, IS_CATEG, IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values "
              "(1, 1, 1001, 0, 0, 'SEM', 'AS', 0, 0, 0, -1)"})
            db::Query(tr, QString::fromLatin1(sql)).exec();
        tr.commit();
    }
    database.connection().close();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("stampa.pdf"));
    // Complete as it stands, so that it fails only because of the option added to it.
    const QStringList newCompetition{QStringLiteral("new-competition"),
                                     QStringLiteral("--description"),
                                     QStringLiteral("Nuova"),
                                     QStringLiteral("--date"),
                                     QStringLiteral("2026-09-20"),
                                     QStringLiteral("--type"),
                                     QStringLiteral("1")};
    const QStringList on1{QStringLiteral("--competition"), QStringLiteral("1")};

    struct Option {
        const char* name;
        // Where the option under test is itself required, as for --type and --competition, the
        // command leaves it out, so that it is given once, with the bad value.
        QStringList command;  // the option and its value go after it
        const char* option;
        int status;  // 2 wrong usage, 1 refused by the rule the window applies
        // With %1 the value is put inside the sentence; without it the value is expected after the
        // sentence.
        QString message;
        bool takesTwoTo31 = false;  // 2^31 is within its range
    };
    const Option options[] = {
        {"new-competition --butts", newCompetition, "--butts", 1,
         QStringLiteral("Il numero di piazzole deve essere un numero da 1 a 999")},
        {"new-competition --places", newCompetition, "--places", 1,
         QStringLiteral("Il numero di posti disponibili deve essere un numero da 0 a 99999")},
        {"new-competition --type",
         {QStringLiteral("new-competition"), QStringLiteral("--description"),
          QStringLiteral("Nuova"), QStringLiteral("--date"), QStringLiteral("2026-09-20")},
         "--type",
         2,
         QStringLiteral("--type: '%1' non è un numero intero da 1 a 2147483647")},
        {"assign --average", QStringList{QStringLiteral("assign"), QStringLiteral("--all")} + on1,
         "--average", 2, QStringLiteral("--average: '%1' non è un numero intero da 1 a 32767")},
        {"assign --company-max",
         QStringList{QStringLiteral("assign"), QStringLiteral("--all")} + on1, "--company-max", 2,
         QStringLiteral("--company-max: '%1' non è un numero intero da 0 a 32767")},
        {"assign --seed", QStringList{QStringLiteral("assign"), QStringLiteral("--all")} + on1,
         "--seed", 2, QStringLiteral("--seed: '%1' non è un numero intero da 0 a 4294967295"),
         true},
        {"print --limit",
         QStringList{QStringLiteral("print"), QStringLiteral("premiazioni"),
                     QStringLiteral("--out"), pdf} +
             on1,
         "--limit", 2, QStringLiteral("--limit: '%1' non è un numero intero da 0 a 1000")},
        {"entrants --competition",
         {QStringLiteral("entrants")},
         "--competition",
         2,
         QStringLiteral("--competition: '%1' non è un numero di gara")},
        {"confirm --card", QStringList{QStringLiteral("confirm")} + on1, "--card", 2,
         QStringLiteral("--card: '%1' non è un numero di tessera")},
    };
    // One value below zero, then 2^31, one more than a signed 32-bit number holds, then 2^32 +
    // 300. Cut to 32 bits the last would become 300, which --butts, --limit and --average would
    // accept.
    const QString values[] = {QStringLiteral("-1"), QStringLiteral("2147483648"),
                              QStringLiteral("4294967596")};
    for (const Option& o : options) {
        for (const QString& value : values) {
            if (value == u"-1" && QLatin1String(o.option) == u"--card")
                continue;  // a provisional card: a card like any other
            // A seed may go up to 4294967295, so 2147483648 would be accepted and the butts
            // assigned, which would upset the checks at the end. The other two values are still
            // tried on it.
            if (value == u"2147483648" && o.takesTwoTo31) continue;
            SCOPED_TRACE(std::string(o.name) + " " + value.toStdString());
            const cliprocess::Outcome r = cliprocess::run(
                o.command + QStringList{QString::fromLatin1(o.option), value,
                                        QStringLiteral("--database"), database.path()});
            EXPECT_EQ(r.status, o.status) << r.err.toStdString();
            // For --butts and -1 the line is "Il numero di piazzole deve essere un numero da 1 a
            // 999: -1 non è accettato"; for --limit and -1 it is "--limit: '-1' non è un numero
            // intero da 0 a 1000".
            EXPECT_EQ(lines(r.err).value(0), o.message.contains(QStringLiteral("%1"))
                                                 ? o.message.arg(value)
                                                 : o.message + QString::fromUtf8(": ") + value +
                                                       QString::fromUtf8(" non è accettato"))
                << r.err.toStdString();
            EXPECT_EQ(r.out, QString());
        }
    }
    // nothing was created, assigned, confirmed or printed
    const cliprocess::Outcome list = cliprocess::run(
        {QStringLiteral("competitions"), QStringLiteral("--database"), database.path()});
    // The header and the competition inserted above: a third line would be one created by a
    // refused new-competition.
    EXPECT_EQ(lines(list.out).size(), 2) << list.out.toStdString();
    const cliprocess::Outcome entrants = cliprocess::run(
        QStringList{QStringLiteral("entrants"), QStringLiteral("--database"), database.path()} +
        on1);
    // Seven columns from the sixth on: butt, captain, waiting, priority, absent, confirmed and
    // paid. Butt -1 and the zeros are the values inserted above, and the priority is empty.
    EXPECT_EQ(lines(entrants.out).value(1).split(u'\t').mid(5, 7).join(u','),
              QStringLiteral("-1,0,0,,0,0,0"));
    EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
