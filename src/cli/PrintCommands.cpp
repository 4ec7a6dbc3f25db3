/*
 * Writes one of the competition's printouts to a PDF file. print first checks the arguments and
 * the target file, then picks the reports::Reports method that the report's name calls for, and
 * last hands the prepared pages to report::writePdf. Questions the rules may ask are answered
 * beforehand on the context's prompter, from options such as --ignore-roles and --mark-paid. The
 * order matters for receipts, which are saved before their file exists: a target that cannot be
 * written has to be found out first.
 */
#include <QCoreApplication>
#include <QUrl>
#include <optional>

#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "core/Data.h"
#include "platform/report/Output.h"
#include "platform/ui/OutputPaths.h"
#include "reports/Receipts.h"
#include "reports/Reports.h"
#include "scoring/ButtRoles.h"
#include "scoring/RankingState.h"

namespace cli {

namespace {

struct Printout {
    const char* name;
    const char* description;
};

// This table only feeds the help text. The names are matched again in the chain of comparisons in
// print, so a new printout needs an entry in both places.
constexpr Printout Printouts[] = {
    {"classifica", "la classifica completa"},
    {"premiazioni", "la classifica fino alla posizione --limit (predefinito 3)"},
    {"compagnie", "la classifica per compagnie (la somma dei migliori punteggi di ognuna)"},
    {"attestati", "un attestato per ognuno dei primi tre di ogni classe e categoria"},
    {"speciale1", "la classifica speciale 1 (se la gara la usa)"},
    {"speciale2", "la classifica speciale 2 (se la gara la usa)"},
    {"piazzole", "l'elenco delle piazzole"},
    {"iscritti-piazzole", "gli iscritti con la loro piazzola"},
    {"buste", "le buste per gli score"},
    {"etichette", "le etichette per gli score"},
    {"iscritti-compagnia", "gli iscritti per compagnia"},
    {"riepilogo", "il riepilogo per classe e categoria (--with-waiting: con la lista d'attesa)"},
    {"accettazione", "per compagnia, gli iscritti con quanto devono e una casella da spuntare"},
    {"ricevute", "una ricevuta per compagnia di quanto ha pagato, numerata nella gara "
                 "(--company: per una sola; --number: ristampa una ricevuta già emessa)"},
    {"incassi", "il riepilogo degli incassi per classe e per compagnia"},
};

// New receipts, for every company or the one of --company, and the entries they list marked paid
// as --mark-paid answers; or, with --number, a receipt issued already, as it was issued.
report::PreparedReport receipts(Context& c, reports::Reports& printing, qint64 competition,
                                QString* issuedText) {
    // With --number nothing new is issued: --company and --mark-paid are not looked at, and
    // issuedText is left as it was, which print relies on if the file then fails.
    if (const QString number = optional(c.args, QStringLiteral("number")); !number.isEmpty()) {
        // The upper limit is the largest signed 32-bit integer.
        const qint64 n = wholeNumber(number, QStringLiteral("number"), 1, 2147483647);
        return printing.PrintReceiptAgain(competition, n);
    }
    // The answer is registered before PrintNewReceipts runs, as the question is put to the
    // prompter from inside it.
    answerYesNo(c, QStringLiteral("mark-paid"), reports::Receipts::MarkPaid);
    return printing.PrintNewReceipts(competition, optional(c.args, QStringLiteral("company")),
                                     c.prompter, issuedText);
}

int print(Context& c) {
    const QString name = c.args.positionals.value(0);
    const qint64 competition = competitionOf(c.args);
    const QString target = required(c.args, QStringLiteral("out"));
    // Read and checked for every report, though only premiazioni uses it: a --limit of 2000 is
    // refused even with incassi.
    const qint64 limit = wholeNumber(optional(c.args, QStringLiteral("limit"), QStringLiteral("3")),
                                     QStringLiteral("limit"), 0, 1000);
    // Outputs the data module protects are refused here, before the target is tried for writing
    // and before any page is prepared.
    if (const QString refusal = ui::outputRefusal(target, c.data.ProtectedOutputs());
        !refusal.isEmpty())
        throw ds::UserError(refusal);
    // before anything is worked out or saved (receipts take their numbers before they print)
    if (const QString why = ui::unwritableReason(target); !why.isEmpty())
        throw ds::UserError(why);
    checkExists(c.data, competition);
    // The missing-roles question gets its Ok in advance, so the check made for the butt printouts
    // can go on. For other reports the answer is simply not used.
    if (c.args.options.contains(QStringLiteral("ignore-roles")))
        c.prompter.answer(scoring::ButtRoles::RolesMissing, ui::Button::Ok);

    reports::Reports printing(c.data, QCoreApplication::applicationDirPath());
    // a QR code that links nowhere sends the captain to a blank page: only a web address will do
    const QString serviceUrl = optional(c.args, QStringLiteral("service-url"));
    // The host is tested as well as the scheme, since some slips still parse: localhost:8080 reads
    // as a scheme named localhost with no host, and is refused. An empty option passes, and the QR
    // then holds the code alone.
    if (const QUrl url(serviceUrl, QUrl::StrictMode);
        !serviceUrl.isEmpty() &&
        (!url.isValid() || url.host().isEmpty() ||
         (url.scheme() != u"http" && url.scheme() != u"https")))
        throw UsageError(QStringLiteral("--service-url: un indirizzo come "
                                        "http://192.168.1.20:8080/, non %1")
                             .arg(serviceUrl));
    printing.setServiceUrl(serviceUrl);
    // the butt printouts check the butts' roles first, as the buttons do
    const auto butts = [&](int kind) {
        db::Transaction tr(c.data.dbTrivola, db::TxMode::ReadCommitted);
        // An empty result means the roles check did not let the printout go on; print turns it
        // into exit status 1 without writing a file.
        if (!scoring::ButtRoles(c.data, tr, c.prompter).CheckButtRoles(competition))
            return std::optional<report::PreparedReport>();
        // Kinds 3 and 4 are buste and etichette, as the calls below show. They carry the butts'
        // codes, so missing ones are issued before the pages are prepared.
        if (kind == 3 || kind == 4) reports::issueMissingPasscodes(c.data, competition);
        return std::optional(printing.PrintButtReport(competition, kind));
    };
    // a special ranking the competition does not use would print only empty positions: the
    // page "Stampe" hides its button, here it is refused
    const auto special = [&](int n) {
        if (!printing.UsesSpecialRanking(competition, n))
            throw ds::UserError(QStringLiteral("La gara non usa la classifica speciale %1").arg(n));
        return printing.PrintSpecialRanking(competition, n);
    };
    // a stale ranking still prints, as the user may want it, but not without a word
    if (name == u"classifica" || name == u"premiazioni" || name == u"compagnie" ||
        name == u"attestati") {
        // The transaction lives only inside this block and is gone before the printout is
        // prepared. The warning changes neither the pages nor the exit status.
        db::Transaction tr(c.data.dbTrivola, db::TxMode::ReadCommitted);
        if (scoring::rankingState(tr, competition) == scoring::RankingState::Stale)
            c.prompter.show(scoring::staleRankingText(), QStringLiteral("Classifica"),
                            ui::Icon::Warning);
    }
    // Empty until a branch fills it. Only butts can leave it empty; the other branches give a
    // report or throw.
    std::optional<report::PreparedReport> printout;
    QString issued;  // the receipts saved before their file is written
    // The -1 asks for the whole ranking, where premiazioni passes the --limit position to the same
    // method.
    if (name == u"classifica")
        printout = printing.PrintRanking(competition, -1);
    else if (name == u"premiazioni")
        printout = printing.PrintRanking(competition, int(limit));
    else if (name == u"compagnie")
        printout = printing.PrintCompanyRanking(competition);
    else if (name == u"attestati")
        printout = printing.PrintCertificates(competition);
    else if (name == u"speciale1")
        printout = special(1);
    else if (name == u"speciale2")
        printout = special(2);
    else if (name == u"piazzole")
        printout = butts(1);
    else if (name == u"iscritti-piazzole")
        printout = butts(2);
    else if (name == u"buste")
        printout = butts(3);
    else if (name == u"etichette")
        printout = butts(4);
    else if (name == u"iscritti-compagnia")
        printout = printing.PrintEntrantsByCompany(competition);
    else if (name == u"riepilogo")
        printout = printing.PrintClassSummary(
            competition, c.args.options.contains(QStringLiteral("with-waiting")));
    else if (name == u"accettazione")
        printout = printing.PrintAcceptance(competition);
    else if (name == u"ricevute")
        printout = receipts(c, printing, competition, &issued);
    else if (name == u"incassi")
        printout = printing.PrintTakings(competition);
    else
        throw UsageError(QStringLiteral("stampa sconosciuta: %1").arg(name));
    // Nothing has been written yet at this point, so a refused roles check leaves the target file
    // as it was.
    if (!printout) return 1;
    try {
        report::writePdf(*printout, target);
    } catch (const report::OutputError& e) {
        // With no receipts newly issued there is nothing to add, and the bare throw passes the
        // original error on unchanged. Otherwise the numbers already taken would be lost to the
        // user, so they go in front of the error, with the command that prints them again.
        if (issued.isEmpty()) throw;
        // the receipts are saved: say which, and how to have them on paper
        throw ds::UserError(
            issued + QString::fromUtf8(e.what()) +
            QString::fromUtf8("\rRistampa: trivola-cli print ricevute --number N."));
    }
    // Written only after writePdf has returned, so a line naming the file means that the file was
    // written.
    writeRow(c.out, {QStringLiteral("file"), QStringLiteral("pages")});
    writeRow(c.out, {target, QString::number(printout->pages.size())});
    return 0;
}

}  // namespace

Command printCommand() {
    QString list;
    // Each entry becomes an indented line of the help, such as "incassi:" followed by its
    // description. Both texts go into a single arg call, so a percent sign in one of them is not
    // taken for a place marker.
    for (const Printout& p : Printouts)
        list += QStringLiteral("\n  %1: %2")
                    .arg(QLatin1String(p.name), QString::fromUtf8(p.description));
    return {
        QStringLiteral("print"),
        QStringLiteral("scrive una stampa della gara in un file PDF"),
        {QStringLiteral("REPORT")},
        QString::fromUtf8("Prepara una stampa con i modelli accanto al programma, come i "
                          "pulsanti della pagina \"Stampe\", e la scrive in un PDF. Le stampe:") +
            list,
        {Option{QStringLiteral("competition"), QStringLiteral("ID"),
                QStringLiteral("la gara (GA_ID, obbligatoria)")},
         Option{QStringLiteral("out"), QStringLiteral("FILE.pdf"),
                QStringLiteral("il file da scrivere (obbligatorio)")},
         Option{QStringLiteral("limit"), QStringLiteral("N"),
                QString::fromUtf8("premiazioni: fino a quale posizione (0-1000, predefinito 3)")},
         Option{QStringLiteral("with-waiting"),
                {},
                QString::fromUtf8("riepilogo: conta anche la lista d'attesa")},
         Option{QStringLiteral("service-url"), QStringLiteral("URL"),
                QString::fromUtf8("buste, etichette: l'indirizzo del servizio per i telefoni "
                                  "(quello che stampa serve): il QR del codice apre la pagina "
                                  "della piazzola; senza, il QR contiene il solo codice")},
         Option{QStringLiteral("company"), QStringLiteral("SIGLA"),
                QString::fromUtf8("ricevute: la ricevuta della sola compagnia indicata")},
         Option{QStringLiteral("mark-paid"), QStringLiteral("yes|no"),
                QString::fromUtf8("ricevute: yes segna pagati e mette in ricevuta gli iscritti "
                                  "ammessi non ancora pagati; no elenca solo chi ha già pagato "
                                  "(obbligatoria quando ce ne sono)")},
         Option{QStringLiteral("number"), QStringLiteral("N"),
                QString::fromUtf8("ricevute: ristampa la ricevuta numero N della gara, com'era "
                                  "stata emessa, con la scritta \"Duplicato\"")},
         Option{QStringLiteral("ignore-roles"),
                {},
                QString::fromUtf8("piazzole, iscritti-piazzole, buste, etichette: stampa anche "
                                  "con piazzole senza caposquadra o marcatori")}},
        print};
}

}  // namespace cli
