/*
 * Moves data between a competition and the federation's sheets: one command enters archers from a
 * sheet, the other writes the ranking into a copy of a template workbook. The import translates
 * its options into ImportOptions and prompter answers, does its work in one transaction, commits
 * and prints the report. The export warns if the ranking is stale, then lets RankingExport produce
 * the file and prints its path and row count.
 */
#include <QCoreApplication>
#include <QDir>

#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "core/Data.h"
#include "federation/EntrantImport.h"
#include "federation/RankingExport.h"
#include "scoring/RankingState.h"

namespace cli {

namespace {

// Exit code 1 covers both an import that was not allowed to start and one whose result is not
// marked as done; option errors throw before the transaction is opened.
int importEntrants(Context& c) {
    const qint64 competition = competitionOf(c.args);
    const QString path = c.args.positionals.value(0);
    checkExists(c.data, competition);
    federation::ImportOptions options;
    const bool paid = c.args.options.contains(QStringLiteral("confirmed-paid"));
    const bool unpaid = c.args.options.contains(QStringLiteral("confirmed-unpaid"));
    // Only the contradiction is refused; giving neither option is fine.
    if (paid && unpaid)
        throw UsageError(QStringLiteral("Indicare --confirmed-paid oppure --confirmed-unpaid"));
    // Paid is the default, so only the opposite option matters: with neither option unpaid is
    // false and confirmedPaid becomes true. The paid flag serves just for the check above.
    options.confirmedPaid = !unpaid;
    const QString reserved =
        optional(c.args, QStringLiteral("reserved-as"), QStringLiteral("unpaid"));
    // Leaving the option out yields unpaid, which passes this test. Any other word is rejected
    // here, so the conversion below has only two cases: waiting becomes 1 and unpaid 0.
    if (reserved != QLatin1String("unpaid") && reserved != QLatin1String("waiting"))
        throw UsageError(QStringLiteral("--reserved-as: indicare unpaid oppure waiting"));
    options.reservedAs = reserved == QLatin1String("waiting") ? 1 : 0;
    options.othersWaiting = c.args.options.contains(QStringLiteral("others-waiting"));
    // Only a Yes is ever stored; without the option the question about extra columns gets no
    // prepared answer.
    if (c.args.options.contains(QStringLiteral("accept-extra-columns")))
        c.prompter.answer(federation::EntrantImport::ExtraColumns, ui::Button::Yes);

    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    // The local variable competition does not get in the way of the namespace of the same name,
    // since a name before :: is looked up only among namespaces and types.
    competition::SystemRandom random;
    federation::EntrantImport import(c.data, trGara, c.prompter, random);
    // Asked before the sheet is imported and before reminders are kept, so a refusal ends the
    // command without a report.
    if (!import.MayImport(competition)) return 1;
    c.prompter.keepReminders();  // the report is the command's output
    federation::NoProgress progress;
    const auto r = import.ImportEntrants(competition, path, options, progress);
    // The commit does not depend on r.done, which only decides the exit code; an exception from
    // the import skips it.
    trGara.commit();
    writeRow(c.out, {QStringLiteral("report")});
    for (const QString& line : r.report) writeRow(c.out, {line});
    return r.done ? 0 : 1;
}

// A stale ranking does not stop the export: the user is warned and the file is written from what
// is stored.
int exportRanking(Context& c) {
    const qint64 competition = competitionOf(c.args);
    const QString target = c.args.positionals.value(0);
    checkExists(c.data, competition);
    // The template is looked for beside the executable and not in the current directory, so the
    // command works from any folder.
    const QString templ = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("ClassificaFiarc.xls"));
    {
        // The block ends this transaction before the export starts; WriteTo is given c.data and
        // not this transaction.
        db::Transaction tr(c.data.dbTrivola, db::TxMode::ReadCommitted);
        if (scoring::rankingState(tr, competition) == scoring::RankingState::Stale)
            c.prompter.show(scoring::staleRankingText(), QStringLiteral("Classifica"),
                            ui::Icon::Warning);
    }
    federation::NoProgress progress;
    // templ is the workbook to copy and target the file to produce: both are plain strings, so
    // swapping them would still compile.
    const int rows =
        federation::RankingExport(c.data, c.prompter).WriteTo(competition, templ, target, progress);
    writeRow(c.out, {QStringLiteral("file"), QStringLiteral("rows")});
    writeRow(c.out, {target, QString::number(rows)});
    return 0;
}

}  // namespace

// The defaults named in these texts, paid for the confirmed and unpaid for the reserved, are set
// in importEntrants and have to be kept in step with it.
Command importEntrantsCommand() {
    return {QStringLiteral("import-entrants"),
            QStringLiteral("iscrive a una gara gli arcieri del foglio della federazione"),
            {QStringLiteral("FILE")},
            QString::fromUtf8(
                "Riempie gli iscritti di una gara che non ne ha ancora dal foglio delle iscrizioni "
                "della federazione (.xls, .xlsx o .ods), come il pulsante \"Importa arcieri\". "
                "Stampa il resoconto: le righe non iscritte e quelle da verificare."),
            {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                    QStringLiteral("la gara (GA_ID, obbligatoria)")},
             Option{QStringLiteral("confirmed-paid"),
                    {},
                    QStringLiteral("i CONFERMATI risultano pagati (predefinito)")},
             Option{QStringLiteral("confirmed-unpaid"),
                    {},
                    QStringLiteral("i CONFERMATI risultano non pagati")},
             Option{QStringLiteral("reserved-as"), QStringLiteral("unpaid|waiting"),
                    QStringLiteral("i PRENOTATI non pagati (predefinito) o in lista d'attesa")},
             Option{QStringLiteral("others-waiting"),
                    {},
                    QStringLiteral("gli altri stati in lista d'attesa invece che esclusi")},
             Option{QStringLiteral("accept-extra-columns"),
                    {},
                    QStringLiteral("accetta un foglio con più di undici colonne (piazzola e nota "
                                   "di pagamento)")}},
            importEntrants};
}

// The help promises that an existing file is replaced only once the export is complete; that rests
// on RankingExport, as the handler just passes the path on.
Command exportRankingCommand() {
    return {QStringLiteral("export-ranking"),
            QStringLiteral("esporta la classifica nella cartella della federazione"),
            {QStringLiteral("OUT.xls")},
            QString::fromUtf8(
                "Scrive la classifica della gara in una copia di ClassificaFiarc.xls (accanto al "
                "programma), come il pulsante \"Esporta classifica\". Un file già presente viene "
                "sostituito solo a esportazione completata."),
            {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                    QStringLiteral("la gara (GA_ID, obbligatoria)")}},
            exportRanking};
}

}  // namespace cli
