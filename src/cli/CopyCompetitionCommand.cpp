/*
 * Creates a new competition from an existing one. The command reads and checks its options first,
 * then leaves the copying to competition::copyCompetition and prints the new number with the
 * counts of copied rows. All its own UsageErrors come before that call, so wrong input ends with
 * status 2 before anything is copied.
 */
#include <QDate>

#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/CompetitionCopy.h"
#include "core/Data.h"

namespace cli {

namespace {

int copyCompetition(Context& c) {
    const Arguments& a = c.args;
    const qint64 from = competitionOf(a);
    // required() trims the text and refuses a blank one, so the new competition cannot get an
    // empty description.
    const QString description = required(a, QStringLiteral("description"));
    const QString dateText = required(a, QStringLiteral("date"));
    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    // Text in the right shape can still be no date: 2026-02-30 gives an invalid QDate and is
    // refused here.
    if (!date.isValid())
        throw UsageError(QString::fromUtf8("--date: '%1' non è una data aaaa-mm-gg").arg(dateText));
    // The namespace must be written out, as this function has the same name. The braces fill the
    // request by position: description, date, reservations, entrants. The last two are both bool,
    // so swapping them would compile and copy the wrong rows. contains() is the right test because
    // a switch is stored without values.
    const competition::CompetitionCopyResult copy = competition::copyCompetition(
        c.data.dbTrivola, from,
        {description, date, a.options.contains(QStringLiteral("reservations")),
         a.options.contains(QStringLiteral("entrants"))});
    writeRow(c.out, {QStringLiteral("competition"), QStringLiteral("reservations"),
                     QStringLiteral("entrants")});
    writeRow(c.out, {QString::number(copy.competition), QString::number(copy.reservations),
                     QString::number(copy.entrants)});
    return 0;
}

}  // namespace

// The three options marked as mandatory are not enforced by this table: parseArguments checks only
// that an option is known and has its value. Their absence is noticed by competitionOf and
// required() when the command runs.
Command copyCompetitionCommand() {
    return {QStringLiteral("copy-competition"),
            QStringLiteral("copia una gara in una nuova (la stessa gara l'anno dopo)"),
            {},
            QString::fromUtf8(
                "Crea una nuova gara con i dati di --competition: tipo, luogo, piazzole, posti, "
                "limiti per piazzola, note, capicaccia, frecce, classifiche speciali e quote; non "
                "conclusa, con la descrizione e la data date. Con --reservations copia anche le "
                "prenotazioni; con --entrants anche gli iscritti, da confermare, non pagati, senza "
                "piazzola, ruolo, punteggi né classifica. Tutto o niente.\n"
                "Intestazione: competition, reservations, entrants (il numero della nuova gara e "
                "quante righe sono state copiate)."),
            {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                    QStringLiteral("la gara da copiare (obbligatoria)")},
             Option{QStringLiteral("description"), QStringLiteral("TESTO"),
                    QStringLiteral("la descrizione della nuova gara (obbligatoria)")},
             Option{QStringLiteral("date"), QStringLiteral("AAAA-MM-GG"),
                    QStringLiteral("la data della nuova gara (obbligatoria)")},
             Option{QStringLiteral("reservations"), {}, QStringLiteral("copia le prenotazioni")},
             Option{QStringLiteral("entrants"),
                    {},
                    QStringLiteral("copia gli iscritti, azzerati per la nuova gara")}},
            copyCompetition};
}

}  // namespace cli
