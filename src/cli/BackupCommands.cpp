/*
 * Defines the two commands that copy the whole database and bring it back. Each run function hands
 * its FILE argument and a progress callback to core::BackupRestore, which does the work with the
 * shared prompter. Progress goes to the error stream, while the result goes to the output stream
 * as a header and one row, written only after the work has returned without an exception.
 */
#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "core/BackupRestore.h"
#include "core/Data.h"

namespace cli {

namespace {

// The engine's lines, as it works, on standard error.
core::BackupRestore::Progress progressTo(QTextStream& err) {
    // The callback keeps a reference to err, so the stream must outlive it. Each line is flushed
    // at once to be seen while the work goes on, and empty lines are skipped; the result is true
    // in either case.
    return [&err](const QString& line) {
        if (!line.isEmpty()) {
            err << line << u'\n';
            err.flush();
        }
        return true;
    };
}

int backup(Context& c) {
    core::BackupRestore steps(c.data, c.prompter, c.programDir);
    // Without FILE, value(0) gives an empty string. The row printed below holds the name BackupTo
    // returns, not the argument.
    const QString file = steps.BackupTo(c.args.positionals.value(0), progressTo(c.err));
    writeRow(c.out, {QStringLiteral("file")});
    writeRow(c.out, {file});
    return 0;
}

int restore(Context& c) {
    // The answer has to be registered before RestoreFrom can ask. Without --replace the question,
    // if it comes up, throws UnansweredQuestion, and runCommand ends with 1.
    if (c.args.options.contains(QStringLiteral("replace")))
        c.prompter.answer(core::BackupRestore::ReplaceDatabase, ui::Button::Yes);
    core::BackupRestore steps(c.data, c.prompter, c.programDir);
    steps.RestoreFrom(c.args.positionals.value(0), {}, progressTo(c.err));
    writeRow(c.out, {QStringLiteral("database")});
    writeRow(c.out, {c.data.database()});
    return 0;
}

}  // namespace

// FILE stands in the optional list, so the parser accepts none or one.
Command backupCommand() {
    return {QStringLiteral("backup"),
            QStringLiteral("salva una copia dell'intero database"),
            {},
            QStringLiteral(
                "Salva una copia dell'intero database (il formato di copia di Firebird, lo stesso "
                "di gbak) in FILE; senza FILE, in Backup/ accanto al database con nome, data e\n"
                "ora (es. Backup/DB_TRIVOLA-2026-12-14_0335.fbk). La copia prende il nome FILE\n"
                "solo quando è completa: una copia interrotta non lascia nulla con quel nome.\n"
                "Un file che esiste già non viene sovrascritto. Per un database su un server\n"
                "FILE è un percorso sul computer del server. Le righe di avanzamento vanno\n"
                "sull'errore standard.\n"
                "Intestazione: file; una riga con il file scritto."),
            {},
            backup,
            {QStringLiteral("FILE")}};
}

// FILE is required here, so "restore" alone ends in a usage error. The false at the end keeps
// runCommand from opening the database first, which lets the command work on one that is missing
// or damaged.
Command restoreCommand() {
    return {
        QStringLiteral("restore"),
        QStringLiteral("ripristina il database da una copia"),
        {QStringLiteral("FILE")},
        QStringLiteral(
            "Ripristina il database (--database, o quello del programma) dalla copia FILE.\n"
            "Il database non viene aperto prima: uno che manca viene creato, uno rovinato si\n"
            "sostituisce (con --replace). La copia viene ripristinata in un file nuovo accanto,\n"
            "aperto per verifica e solo allora messo al posto del vecchio: un ripristino\n"
            "interrotto lascia il vecchio database com'era. Un database che esiste già viene\n"
            "sostituito solo con --replace, e prima ne viene salvata una copia di sicurezza\n"
            "in Backup/; uno in uso da un altro programma non viene toccato. Una copia\n"
            "incompleta (tagliata o interrotta), di un altro programma o di una versione più\n"
            "recente di Trivola viene rifiutata; una di una versione precedente viene\n"
            "aggiornata. Su un server il ripristino crea soltanto un database nuovo e FILE è\n"
            "un percorso sul computer del server. Le righe di avanzamento vanno sull'errore\n"
            "standard.\n"
            "Intestazione: database; una riga con il database ripristinato."),
        {Option{QStringLiteral("replace"),
                {},
                QStringLiteral("sostituisce un database che esiste già")}},
        restore,
        {},
        false};
}

}  // namespace cli
