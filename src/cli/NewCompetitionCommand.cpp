/*
 * Creates one competition record from command-line options. The description, date and type are
 * read, and the date and type checked, before a transaction is opened. The values then go one by
 * one into the dataset held by the rules object, so its field rules apply to them, and the save
 * comes last, once the number of places is known to be above 0. The command description at the end
 * joins the options and help text to the handler, which prints the new record's number.
 */
#include <QDate>

#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "competition/CompetitionRules.h"
#include "core/Data.h"

namespace cli {

namespace {

// The competition window's new record, filled from the options: the type sets butts and
// places as it does in the window, and --butts and --places then overwrite them.
int newCompetition(Context& c) {
    const Arguments& a = c.args;
    const QString description = required(a, QStringLiteral("description"));
    const QString dateText = required(a, QStringLiteral("date"));
    // The pattern is strict: a date that does not exist, such as 2023-02-30, or one written in
    // another order gives an invalid QDate and ends as a usage error.
    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(QString::fromUtf8("--date: '%1' non è una data aaaa-mm-gg").arg(dateText));
    const qint64 type =
        wholeNumber(required(a, QStringLiteral("type")), QStringLiteral("type"), 1, kIntegerMax);
    // A number in range may still name no type, so it is looked up among the TG_ID values. Once a
    // row matches, known stays true for the rest of the loop.
    bool known = false;
    const ds::Dataset& types = c.data.tbTipiGara;
    for (int row = 0; row < types.recordCount(); ++row)
        known =
            known || types.valueAt(row, types.field(QStringLiteral("TG_ID"))).toLongLong() == type;
    if (!known) throw ds::UserError(QStringLiteral("Tipo di gara inesistente: %1").arg(type));

    // The rules object works on this transaction, so the transaction is declared first and
    // destroyed last.
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    competition::CompetitionRules rules(c.data, trGara, c.prompter);
    rules.open(0);
    ds::Dataset& record = rules.tbGara;
    record.field(QStringLiteral("GA_DESCRI")).setValue(description);
    record.field(QStringLiteral("GA_DATA")).setValue(date);
    // The type has to be set before the loop below: set afterwards, it would replace the numbers
    // given with --butts and --places.
    record.field(QStringLiteral("GA_TIPO")).setValue(type);
    // the window's fields refuse a number out of their range, with the window's message
    for (const char* option : {"butts", "places"}) {
        const QString name = QString::fromLatin1(option);
        // An option left out keeps the number that came with the type. When several values are
        // held for one option the last one counts, so 10 and then 12 sets 12.
        if (!a.options.contains(name)) continue;
        record
            .field(name == QStringLiteral("butts") ? QStringLiteral("GA_NUMPIAZZ")
                                                   : QStringLiteral("GA_POSTI"))
            .setValue(wholeNumber(a.options.value(name).last(), name));
    }
    // the window does not let a competition without places go further
    if (record.field(QStringLiteral("GA_POSTI")).asInteger() <= 0)
        throw ds::UserError(QStringLiteral("Prima inserire il numero di posti disponibili"));
    rules.save();
    // The number is read back from the record after the save, as the command's whole output.
    c.out << record.field(QStringLiteral("GA_ID")).asInteger() << '\n';
    return 0;
}

}  // namespace

// The upper limits in the help come from the constants of the rules class, so the text follows
// them if they change.
Command newCompetitionCommand() {
    return {QStringLiteral("new-competition"),
            QStringLiteral("crea una gara"),
            {},
            QString::fromUtf8(
                "Crea una gara con i valori iniziali della finestra della gara (arcieri per "
                "piazzola dalle impostazioni, nessuna casella spuntata). Il tipo dà le piazzole "
                "e i posti (piazzole per il massimo di arcieri per piazzola); --butts e --places "
                "li sostituiscono. Scrive il numero (GA_ID) della gara creata."),
            {Option{QStringLiteral("description"), QStringLiteral("TESTO"),
                    QStringLiteral("la descrizione della gara (obbligatoria)")},
             Option{QStringLiteral("date"), QStringLiteral("AAAA-MM-GG"),
                    QStringLiteral("la data di svolgimento (obbligatoria)")},
             Option{QStringLiteral("type"), QStringLiteral("ID"),
                    QStringLiteral("il tipo di gara, TG_ID (obbligatorio)")},
             Option{QStringLiteral("places"), QStringLiteral("N"),
                    QStringLiteral("i posti disponibili (1-%1)")
                        .arg(competition::CompetitionRules::MaxPlaces)},
             Option{QStringLiteral("butts"), QStringLiteral("N"),
                    QStringLiteral("il numero di piazzole (1-%1)")
                        .arg(competition::CompetitionRules::MaxButts)}},
            newCompetition};
}

}  // namespace cli
