#include "RegisterUpdate.h"

#include "core/Codes.h"
#include "core/Data.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Win1252.h"
#include "platform/ui/ErrorReporting.h"

namespace federation {

ManualChanges AskKeepManualChanges(TData& data, ui::Prompter& prompter, Register which) {
    const bool archers = which == Register::Archers;
    db::Query count(data.trTrivolaMain,
                    archers ? QStringLiteral("SELECT COUNT(AR_TESSERA) AS NUM FROM ARCIERI WHERE "
                                             "AR_MODIF=1")
                            : QStringLiteral("SELECT COUNT(CO_SIGLA) AS NUM FROM COMPAGNIE WHERE "
                                             "CO_MODIF=1"));
    if (count.scalar().toLongLong() <= 0) return ManualChanges::Overwrite;
    const QString text = archers
                             ? QStringLiteral(
                                   "I dati di alcuni arcieri sono stati modificati manualmente: "
                                   "Mantenere le modifiche manuali?\rRispondendo No i dati degli "
                                   "arcieri verranno aggiornati con quelli presenti nel database "
                                   "FIARC.")
                             : QStringLiteral(
                                   "I dati di alcune compagnie sono stati modificati manualmente: "
                                   "Mantenere le modifiche manuali?\rRispondendo No i dati delle "
                                   "compagnie verranno aggiornati con quelli presenti nel database "
                                   "FIARC.");
    const ui::Button answer = prompter.ask(
        text,
        archers ? QStringLiteral("Aggiornamento arcieri")
                : QStringLiteral("Aggiornamento compagnie"),
        ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes);
    if (answer == ui::Button::Yes) return ManualChanges::Keep;
    if (answer == ui::Button::No) return ManualChanges::Overwrite;
    return ManualChanges::Cancel;
}

QString SpreadsheetFilter() {
    return QStringLiteral(
        "File di Microsoft Excel (*.xls);;Fogli di calcolo (*.xls *.xlsx *.ods);;"
        "Tutti i file (*)");
}

QString WrongLayoutText() {
    return QString::fromUtf8("Attenzione, Il file non è nel formato atteso");
}

QDate dateOf(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"dd/MM/yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return {};
}

QString storable(const QString& text, int row, QStringList& report) {
    if (db::fitsWin1252(text)) return text;
    const QString stored = db::closestWin1252(text);
    report << QString::fromUtf8(
                  "Riga %1: il testo \"%2\" contiene caratteri che il database non può "
                  "conservare (%3): è stato salvato come \"%4\"")
                  .arg(row)
                  .arg(text, db::describeCharacters(db::outsideWin1252(text)), stored);
    return stored;
}

QString codeCell(const QString& text, int width, int row, QStringList& report) {
    return cut(codes::trimCode(storable(text, row, report)), width);
}

QString rowErrorText(int row, const std::exception& error) {
    // a line of the report the user reads: the engine's words go to the log
    if (const QString details = ui::errorDetails(error); !details.isEmpty())
        qWarning("Riga %d del file: %s", row, qUtf8Printable(details));
    if (const auto* failure = dynamic_cast<const db::Error*>(&error))
        return failure->withLead(QStringLiteral("Riga %1 del file.").arg(row)).sentence();
    return ui::errorText(error);
}

}  // namespace federation
