/*
 * Defines two commands that refresh the company and archer registers from a federation sheet,
 * together with the handlers that run them. A handler turns its options into answers stored in the
 * prompter before the update class starts, so the questions asked during the run already have a
 * reply. The path and the decision about changes made by hand then go to the update's run, and the
 * counts it returns are printed as a heading row and a row of numbers. Missing files and
 * contradictory options throw UsageError before run is called.
 */
#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"

namespace cli {

namespace {

// --keep-manual or --overwrite, as the answer to the question about the changes made by hand.
federation::ManualChanges manualChanges(Context& c, federation::Register which) {
    // Exactly one of the two options must be present: the comparison below is true both when
    // neither is given (false == false) and when both are (true == true). With --overwrite alone
    // it is false == true, so the call goes on with keep false and the answer No.
    const bool keep = c.args.options.contains(QStringLiteral("keep-manual"));
    if (keep == c.args.options.contains(QStringLiteral("overwrite")))
        throw UsageError(QStringLiteral("Indicare --keep-manual oppure --overwrite"));
    // The answer has to be stored before AskKeepManualChanges is called, because that function
    // puts its question to this same prompter.
    c.prompter.answer(federation::KeepManualChanges, keep ? ui::Button::Yes : ui::Button::No);
    return federation::AskKeepManualChanges(c.data, c.prompter, which);
}

// value(0) gives an empty string when there are no positionals, so a missing argument and an empty
// one end in the same error.
QString fileOf(const Arguments& args) {
    const QString path = args.positionals.value(0);
    if (path.isEmpty()) throw UsageError(QStringLiteral("Manca il file da leggere"));
    return path;
}

// The path is checked before the options, so when both are wrong the missing file is the one
// reported.
int updateCompanies(Context& c) {
    const QString path = fileOf(c.args);
    const federation::ManualChanges answer = manualChanges(c, federation::Register::Companies);
    federation::NoProgress progress;
    const auto r =
        federation::CompanyRegisterUpdate(c.data, c.prompter, progress).run(path, answer);
    writeRow(c.out, {QStringLiteral("read"), QStringLiteral("inserted"), QStringLiteral("updated"),
                     QStringLiteral("skipped"), QStringLiteral("failed")});
    writeRow(c.out,
             {QString::number(r.rows), QString::number(r.inserted), QString::number(r.updated),
              QString::number(r.skipped), QString::number(r.failed)});
    // Rows that failed are only counted: the exit code is 0 whatever r.failed holds, and a script
    // that cares has to read the last column.
    return 0;
}

int updateArchers(Context& c) {
    const QString path = fileOf(c.args);
    // Same rule as for the manual changes: one of --delete-missing and --keep-missing must be
    // given, never both, so that no archer is deleted by default.
    const bool remove = c.args.options.contains(QStringLiteral("delete-missing"));
    if (remove == c.args.options.contains(QStringLiteral("keep-missing")))
        throw UsageError(QStringLiteral("Indicare --delete-missing oppure --keep-missing"));
    const federation::ManualChanges answer = manualChanges(c, federation::Register::Archers);
    // Stored before run, which receives the same prompter and can then find the reply to the
    // deletion question.
    c.prompter.answer(federation::ArcherRegisterUpdate::DeleteMissing,
                      remove ? ui::Button::Yes : ui::Button::No);
    federation::NoProgress progress;
    const auto r = federation::ArcherRegisterUpdate(c.data, c.prompter, progress).run(path, answer);
    // The heading and the numbers are two separate lists matched by position: a column added to
    // one must be added at the same place in the other.
    writeRow(c.out,
             {QStringLiteral("read"), QStringLiteral("inserted"), QStringLiteral("updated"),
              QStringLiteral("skipped"), QStringLiteral("failed"), QStringLiteral("deleted")});
    writeRow(c.out,
             {QString::number(r.rows), QString::number(r.inserted), QString::number(r.updated),
              QString::number(r.skipped), QString::number(r.failed), QString::number(r.deleted)});
    // the archers the user asked to delete are still there: not a success
    return r.deletionFailed ? 1 : 0;
}

}  // namespace

// The braces fill Command by position: name, summary, positionals, help, options, handler. The
// option names must match the strings looked up by the handler, which is also what enforces that
// one of the pair is chosen.
Command updateCompaniesCommand() {
    return {QStringLiteral("update-companies"),
            QStringLiteral("aggiorna le compagnie dal foglio della federazione"),
            {QStringLiteral("FILE")},
            QString::fromUtf8(
                "Aggiorna il registro delle compagnie dal foglio della federazione (.xls, .xlsx o "
                ".ods; 16 o 13 colonne, la prima riga è l'intestazione), come \"Aggiorna "
                "database compagnie\". Tutto o niente: se l'aggiornamento si interrompe non "
                "viene salvato nulla. Stampa le righe lette, inserite, aggiornate, saltate "
                "(modificate a mano e mantenute) e non riuscite."),
            {Option{QStringLiteral("keep-manual"),
                    {},
                    QStringLiteral("mantiene le compagnie modificate a mano")},
             Option{QStringLiteral("overwrite"),
                    {},
                    QStringLiteral("sovrascrive anche le compagnie modificate a mano")}},
            updateCompanies};
}

// The four options form two pairs, and updateArchers demands one from each. The list itself does
// not express this, so a change to the pairs has to be made in the handler as well.
Command updateArchersCommand() {
    return {QStringLiteral("update-archers"),
            QStringLiteral("aggiorna gli arcieri dal foglio della federazione"),
            {QStringLiteral("FILE")},
            QString::fromUtf8(
                "Aggiorna il registro degli arcieri dal foglio della federazione (.xls, .xlsx o "
                ".ods; 24 colonne, la prima riga è l'intestazione), come \"Aggiorna database "
                "arcieri\". Stampa le righe lette, inserite, aggiornate, saltate, non riuscite e "
                "gli arcieri eliminati; i problemi delle singole righe vanno sull'errore "
                "standard."),
            {Option{QStringLiteral("keep-manual"),
                    {},
                    QStringLiteral("mantiene gli arcieri modificati a mano")},
             Option{QStringLiteral("overwrite"),
                    {},
                    QStringLiteral("sovrascrive anche gli arcieri modificati a mano")},
             Option{QStringLiteral("delete-missing"),
                    {},
                    QStringLiteral("elimina gli arcieri che il foglio non elenca più")},
             Option{QStringLiteral("keep-missing"),
                    {},
                    QStringLiteral("tiene gli arcieri che il foglio non elenca più")}},
            updateArchers};
}

}  // namespace cli
