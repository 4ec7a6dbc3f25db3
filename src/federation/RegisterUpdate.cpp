#include "RegisterUpdate.h"

#include "core/Data.h"
#include "platform/db/Query.h"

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

}  // namespace federation
