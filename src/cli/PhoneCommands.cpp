/*
 * Manages the butts' passcodes, prints the log of what the phones wrote, and runs the web service
 * the phones talk to. passcodes and phoneLog do their work in one short transaction, committed
 * before anything is printed. serve instead gives up the command's own database attachment, starts
 * a web::WebService on the same database and stays in the Qt event loop until told to quit.
 * Outside Windows, stopPipe carries SIGINT and SIGTERM from the signal handler into that loop.
 */
#include <QCoreApplication>
#include <QHostAddress>
#ifndef Q_OS_WIN
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>
#endif

#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/EntryRules.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "scoring/ButtPhones.h"
#include "scoring/PhoneScores.h"
#include "web/WebService.h"

namespace cli {

namespace {

#ifndef Q_OS_WIN
// Ctrl+C and a polite kill end the service the ordinary way (its attachment closed), whichever
// thread the signal lands on: the handler only writes a byte the message loop reads.
int stopPipe[2] = {-1, -1};
// A signal handler may call only async-signal-safe functions; write is one, while Qt calls are
// not. The write end is valid here because serve installs this handler only once the pipe exists.
void stopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
}
#endif

int passcodes(Context& c) {
    const qint64 gara = competitionOf(c.args);
    checkExists(c.data, gara);
    const bool issue = c.args.options.contains(QStringLiteral("new"));
    const bool confirm = c.args.options.contains(QStringLiteral("confirm"));
    const bool reopen = c.args.options.contains(QStringLiteral("reopen"));
    const QString buttText = optional(c.args, QStringLiteral("butt"));
    // The three actions work on a single butt, so --butt is compulsory with them; without them it
    // only narrows the listing.
    if ((issue || confirm || reopen) && buttText.isEmpty())
        throw UsageError(QStringLiteral("--new, --confirm, --reopen: indicare la piazzola con --butt"));
    // Each flag counts as 0 or 1, so --new with --confirm gives 2 and is refused, while a plain
    // listing gives 0 and passes.
    if (int(issue) + int(confirm) + int(reopen) > 1)
        throw UsageError(QStringLiteral("Indicare una sola tra --new, --confirm e --reopen"));
    db::Transaction tr(c.data.dbTrivola, db::TxMode::ReadCommitted);
    if (confirm || reopen) {
        const qint64 butt = wholeNumber(buttText, QStringLiteral("butt"), 1,
                                        competition::EntryRules::MaxButt);
        if (confirm)
            scoring::ButtPhones::Confirm(tr, gara, butt);
        else
            scoring::ButtPhones::Reopen(tr, gara, butt);
        tr.commit();
        return 0;
    }
    if (issue) {
        const qint64 butt = wholeNumber(buttText, QStringLiteral("butt"), 1,
                                        competition::EntryRules::MaxButt);
        // The new code is committed before it is printed, so a code seen on the output is one the
        // database holds.
        const QString code = scoring::ButtPhones::IssueNew(tr, gara, butt);
        tr.commit();
        writeRow(c.out, {QStringLiteral("butt"), QStringLiteral("passcode")});
        writeRow(c.out, {QString::number(butt), code});
        return 0;
    }
    // 0 stands for every butt. It cannot clash with a real choice, since wholeNumber is given 1 as
    // its lowest value.
    const qint64 only = buttText.isEmpty()
                            ? 0
                            : wholeNumber(buttText, QStringLiteral("butt"), 1,
                                          competition::EntryRules::MaxButt);
    const QVector<scoring::ButtPasscode> all = scoring::ButtPhones::Passcodes(tr, gara);
    // A commit is needed for a listing too, because asking for the passcodes creates those that
    // are missing. The --butt filter comes afterwards and affects only what is printed.
    tr.commit();
    writeRow(c.out, {QStringLiteral("butt"), QStringLiteral("passcode")});
    for (const scoring::ButtPasscode& p : all)
        if (only == 0 || p.butt == only) writeRow(c.out, {QString::number(p.butt), p.code});
    return 0;
}

int phoneLog(Context& c) {
    const qint64 gara = competitionOf(c.args);
    checkExists(c.data, gara);
    db::Transaction tr(c.data.dbTrivola, db::TxMode::ReadCommitted);
    const QVector<scoring::PhoneLogLine> lines = scoring::ButtPhones::LogLines(tr, gara);
    // The lines are already in a vector, so the transaction can end before the output is written,
    // however slowly that is read.
    tr.commit();
    writeListRow(c, {QStringLiteral("time"), QStringLiteral("butt"), QStringLiteral("card"),
                     QStringLiteral("device"), QStringLiteral("outcome"),
                     QStringLiteral("before"), QStringLiteral("after")});
    // A butt or card of 0 means the line has none, and the cell is left empty rather than showing
    // a number that looks real.
    for (const scoring::PhoneLogLine& l : lines)
        writeListRow(c, {l.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         l.butt > 0 ? QString::number(l.butt) : QString(),
                         l.card != 0 ? QString::number(l.card) : QString(), l.device, l.outcome,
                         l.before, l.after});
    return 0;
}

int serve(Context& c) {
    const qint64 gara = competitionOf(c.args);
    checkExists(c.data, gara);
    web::WebService::Settings settings;
    // The range check comes before the cast: 65535 is the largest value a quint16 holds, and a
    // larger one would wrap, 65536 becoming 0.
    settings.port = static_cast<quint16>(
        wholeNumber(optional(c.args, QStringLiteral("port"), QStringLiteral("8080")),
                    QStringLiteral("port"), 1, 65535));
    const QString bind = optional(c.args, QStringLiteral("bind"));
    if (bind.isEmpty()) {
        // Without --bind the first of this computer's network addresses is used. With no network
        // the command is refused, and the loopback address has to be asked for by name.
        const QList<QHostAddress> mine = web::WebService::NetworkAddresses();
        if (mine.isEmpty())
            throw ds::UserError(QString::fromUtf8(
                "Questo computer non è collegato a nessuna rete: indicare l'indirizzo con --bind "
                "(127.0.0.1 per provare su questo computer)."));
        settings.address = mine.first();
    } else if (!settings.address.setAddress(bind)) {
        // setAddress in the condition above does two jobs: it stores the address when the text can
        // be read as one, and answers false otherwise. Only a numeric address is accepted, not a
        // host name.
        throw UsageError(QString::fromUtf8("--bind: '%1' non è un indirizzo IP").arg(bind));
    }
    // The service's own attachment; the command's is let go, so the service is the only user.
    const QString database = c.data.dbTrivola.database();
    // The database name is copied above because the data module is closed from here on; nothing
    // below may use c.data.
    c.data.DataModuleDestroy();
    web::WebService service(database, gara);
    service.start(settings);
    writeRow(c.out, {QStringLiteral("url"), service.url()});
    // The event loop below blocks until the service ends, so without the flush the address could
    // sit in the buffer while the user waits for it.
    c.out.flush();
    QCoreApplication* app = QCoreApplication::instance();
#ifndef Q_OS_WIN
    // A pipe made by an earlier call is reused. If none can be made, the read end stays at -1, and
    // the notifier and the handlers are left out.
    if (stopPipe[0] < 0 && ::pipe(stopPipe) != 0) stopPipe[0] = -1;
    std::unique_ptr<QSocketNotifier> stop;
    if (stopPipe[0] >= 0) {
        stop = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stop.get(), &QSocketNotifier::activated, app, &QCoreApplication::quit);
        // The handlers go in last, when the write end is open and the notifier is already
        // connected to quit.
        std::signal(SIGINT, stopSignal);
        std::signal(SIGTERM, stopSignal);
    }
#endif
    app->exec();
    // Reached when the event loop ends, so the service is stopped explicitly before its objects
    // are destroyed.
    service.stop();
    return 0;
}

}  // namespace

// There is no csvOption here because passcodes writes with writeRow and not with the writeListRow
// the other lists use.
Command passcodesCommand() {
    return {QStringLiteral("passcodes"),
            QStringLiteral("i codici delle piazzole per i telefoni"),
            {},
            QString::fromUtf8(
                "Elenca il codice di ogni piazzola della gara (piazzola e codice, separati da una "
                "tabulazione, con una riga d'intestazione), creando quelli che mancano. Con "
                "--butt B --new dà un codice nuovo alla piazzola B: quello vecchio smette subito "
                "di funzionare. --confirm e --reopen chiudono e riaprono la piazzola ai "
                "telefoni, come il tasto F8 della finestra dei punteggi."),
            {competitionOption(),
             Option{QStringLiteral("butt"), QStringLiteral("B"), QStringLiteral("una piazzola")},
             Option{QStringLiteral("new"), {}, QStringLiteral("un codice nuovo per --butt")},
             Option{QStringLiteral("confirm"), {},
                    QString::fromUtf8("il banco ha verificato --butt sul cartellino: i telefoni "
                                      "non la cambiano più")},
             Option{QStringLiteral("reopen"), {},
                    QStringLiteral("i telefoni possono di nuovo inviare --butt")}},
            passcodes};
}

Command phoneLogCommand() {
    return {QStringLiteral("phone-log"),
            QStringLiteral("il registro delle scritture dai telefoni"),
            {},
            QString::fromUtf8(
                "Elenca ogni punteggio scritto da un telefono e ogni codice errato: ora, "
                "piazzola, tessera, indirizzo del dispositivo, esito, punteggi prima e dopo "
                "(punti/spot/super/frecce/spc1/spc2)."),
            {competitionOption(), csvOption()},
            phoneLog};
}

// The 8080 shown for --port is a text of its own; the default that counts is the one serve passes
// to optional.
Command serveCommand() {
    return {QStringLiteral("serve"),
            QStringLiteral("telefoni e risultati in rete"),
            {},
            QString::fromUtf8(
                "Avvia il servizio per i telefoni della gara: i risultati in diretta e "
                "l'inserimento dei punteggi di ogni piazzola con il suo codice. Stampa "
                "l'indirizzo da aprire e resta in ascolto fino a Ctrl+C. Senza --bind ascolta "
                "sull'indirizzo di questo computer nella rete del club."),
            {competitionOption(),
             Option{QStringLiteral("port"), QStringLiteral("P"),
                    QStringLiteral("la porta, 1-65535 (8080)")},
             Option{QStringLiteral("bind"), QStringLiteral("INDIRIZZO"),
                    QString::fromUtf8("l'indirizzo su cui ascoltare (127.0.0.1: solo questo "
                                      "computer)")}},
            serve};
}

}  // namespace cli
