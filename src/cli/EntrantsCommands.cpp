#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/EntrantsList.h"
#include "core/Data.h"

namespace cli {

void checkExists(TData& data, qint64 competition) {
    db::Query q(data.trTrivolaMain, QStringLiteral("select count(*) from GARE where GA_ID = :G"));
    q.setParam(QStringLiteral("G"), competition);
    if (q.scalar().toLongLong() == 0)
        throw ds::UserError(QStringLiteral("Gara inesistente: %1").arg(competition));
}

namespace {

int entrants(Context& c) {
    const qint64 competition = competitionOf(c.args);
    checkExists(c.data, competition);
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(c.data, trGara, c.prompter);
    list.ApplyEntrantsFilter(competition, {});
    writeRow(c.out,
             {QStringLiteral("card"), QStringLiteral("name"), QStringLiteral("company"),
              QStringLiteral("class"), QStringLiteral("category"), QStringLiteral("butt"),
              QStringLiteral("captain"), QStringLiteral("waiting"), QStringLiteral("priority"),
              QStringLiteral("absent"), QStringLiteral("confirmed"), QStringLiteral("paid"),
              QStringLiteral("points"), QStringLiteral("position")});
    const ds::Dataset& rows = list.tbIscritti;
    const char* const fields[] = {"IS_TESSERA",  "ARCIERE",     "AR_COMPAGNIA",  "IS_CLASSE",
                                  "IS_CATEG",    "IS_PIAZZOLA", "IS_CAPOSQ",     "IS_INATTESA",
                                  "IS_PRIORITA", "IS_ASSENTE",  "IS_CONFERMATO", "IS_PAGATO",
                                  "IS_PUNTI",    "IS_CLASSIF"};
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList row;
        for (const char* f : fields)
            row << cell(rows.valueAt(r, rows.field(QString::fromLatin1(f))));
        writeRow(c.out, row);
    }
    return 0;
}

// Presence or payment for the chosen entrants, one row at a time and committed row by row, as
// the entrants page does it. Refusals are said and counted; the others are done.
int dayOfWork(Context& c, bool payment) {
    const qint64 competition = competitionOf(c.args);
    const bool all = c.args.options.contains(QStringLiteral("all"));
    const QStringList cards = c.args.options.value(QStringLiteral("card"));
    if (all == !cards.isEmpty())
        throw UsageError(QStringLiteral("Indicare --all oppure una o più --card"));
    checkExists(c.data, competition);
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(c.data, trGara, c.prompter);
    list.ApplyEntrantsFilter(competition, {});
    ds::Dataset& rows = list.tbIscritti;
    QList<qint64> chosen;
    if (all) {
        for (int r = 0; r < rows.recordCount(); ++r)
            chosen << rows.valueAt(r, rows.field(QStringLiteral("IS_TESSERA"))).toLongLong();
    } else {
        for (const QString& text : cards) {
            bool ok = false;
            chosen << text.toLongLong(&ok);
            if (!ok)
                throw UsageError(
                    QString::fromUtf8("--card: '%1' non è un numero di tessera").arg(text));
        }
    }
    const QString flag = payment ? QStringLiteral("IS_PAGATO") : QStringLiteral("IS_CONFERMATO");
    int refused = 0;
    for (qint64 card : chosen) {
        if (!list.FindCard(QString::number(card))) {
            c.prompter.show(QStringLiteral("Tessera %1 non iscritta alla gara").arg(card),
                            QStringLiteral("Errore"), ui::Icon::Error);
            ++refused;
            continue;
        }
        if (rows.field(flag).asInteger() == 1) continue;  // already done
        try {
            if (payment)
                list.MarkPayment(false);
            else
                list.ConfirmPresence(false);
        } catch (const ds::UserError& e) {
            c.prompter.show(QStringLiteral("%1: %2").arg(card).arg(e.message()),
                            QStringLiteral("Errore"), ui::Icon::Error);
            ++refused;
            continue;
        }
        if (rows.field(flag).asInteger() != 1) ++refused;  // the page said why
    }
    return refused == 0 ? 0 : 1;
}

std::vector<Option> chooseOptions() {
    return {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                   QStringLiteral("la gara (GA_ID, obbligatoria)")},
            Option{QStringLiteral("all"), {}, QStringLiteral("tutti gli iscritti della gara")},
            Option{QStringLiteral("card"), QStringLiteral("N"),
                   QStringLiteral("la tessera di un iscritto; ripetibile")}};
}

}  // namespace

Command entrantsCommand() {
    return {QStringLiteral("entrants"),
            QStringLiteral("elenca gli iscritti di una gara"),
            {},
            QString::fromUtf8(
                "Elenca gli iscritti della gara come la pagina degli iscritti: prima gli ammessi, "
                "poi quelli in lista d'attesa per priorità, poi gli assenti.\nColonne: card, "
                "name, company, class, category, butt (-1: nessuna), captain (0, 1 marcatore, 2 "
                "caposquadra), waiting, priority, absent, confirmed, paid, points, position."),
            {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                    QStringLiteral("la gara (GA_ID, obbligatoria)")}},
            entrants};
}

Command confirmCommand() {
    return {QStringLiteral("confirm"),
            QStringLiteral("conferma la presenza di iscritti"),
            {},
            QString::fromUtf8(
                "Conferma la presenza degli iscritti scelti, uno alla volta come il pulsante "
                "\"Conferma presenza\", salvando ognuno. Chi è in lista d'attesa, assente o "
                "senza classe e categoria non viene confermato: il motivo va sull'errore "
                "standard e l'esito è 1."),
            chooseOptions(),
            [](Context& c) { return dayOfWork(c, false); }};
}

Command payCommand() {
    return {QStringLiteral("pay"),
            QStringLiteral("segna pagati degli iscritti"),
            {},
            QString::fromUtf8(
                "Segna come pagati gli iscritti scelti, uno alla volta come il pulsante \"Segna "
                "pagato\", salvando ognuno. Chi è in lista d'attesa non viene segnato: il motivo "
                "va sull'errore standard e l'esito è 1."),
            chooseOptions(),
            [](Context& c) { return dayOfWork(c, true); }};
}

}  // namespace cli
