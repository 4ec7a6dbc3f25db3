/*
 * Runs the desk's score window and the phones' web service against one database and checks that
 * neither overwrites the other. day() must come first in a test: it stores the competition,
 * collects the butt codes and starts the service. A phone's turn is then open(), which fetches the
 * form, and sendRaw(), which builds the request that together() sends. The form's version travels
 * back with the scores, so a form fetched before somebody else's save can be told from a current
 * one.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "scoring/ButtPhones.h"
#include "scoring/ScoreEntry.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerDatabase.h"
#include "web/HttpClient.h"
#include "web/WebService.h"

namespace {

using web::test::Reply;

// The desk on one connection through the club's server, the phones through the web service on
// its own, as on competition day with trivola-cli serve on another PC.
class PhoneServer : public ::testing::Test {
  protected:
    // A skip here also keeps the test body from running, so day() can rely on database being set.
    void SetUp() override {
        if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
        database = std::make_unique<ServerDatabase>();
        database->configure(desk);
    }
    // butts butts of perButt archers each, cards 100*butt + n
    void day(int butts, int perButt) {
        db::Transaction tr(desk, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-10', "
                                     "'Gara', 1, %1, 1000, 0, 0, 0, 0)")
                          .arg(butts))
            .exec();
        db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, "
                                            "AR_NOME, AR_CS, AR_INSERT) values (:T, :S, 'M', 0, "
                                            "1)"));
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, "
                                           "IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) "
                                           "values (:T, 1, :T, 0, 0, 'SEM', 'AS', 1, 0, 0, :P)"));
        for (int b = 1; b <= butts; ++b)
            for (int n = 1; n <= perButt; ++n) {
                // Unique as long as perButt is at most 100: with 101, the last card of butt 1
                // would be 201, the first of butt 2.
                const int card = 100 * b + n;
                archer.setParam(QStringLiteral("T"), card);
                archer.setParam(QStringLiteral("S"), QStringLiteral("A%1").arg(card));
                archer.exec();
                entry.setParam(QStringLiteral("T"), card);
                entry.setParam(QStringLiteral("P"), b);
                entry.exec();
            }
        for (const scoring::ButtPasscode& p : scoring::ButtPhones::Passcodes(tr, 1))
            codes[p.butt] = p.code;
        // Must precede the start of the service, which works on a connection of its own and sees
        // only committed rows.
        tr.commit();
        service = std::make_unique<web::WebService>(database->connectionString(), 1);
        service->setCredentials(database->user(), database->password());
        web::WebService::Settings settings;
        // Port 0 lets the system pick a free one; client() asks the service which it got.
        settings.port = 0;
        settings.limits.burst = 1000;  // every phone of the test comes from 127.0.0.1
        settings.limits.perSecond = 1000;
        settings.connectionsPerDevice = 1000;
        service->start(settings);
    }
    // -1 stands for no score stored yet, so it cannot be mistaken for a stored 0.
    qint64 points(qint64 card) {
        db::Transaction tr(desk, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = :T"));
        q.setParam(QStringLiteral("T"), card);
        const QVariant v = q.scalar();
        return db::isNullValue(v) ? -1 : v.toLongLong();
    }
    web::test::HttpClient client() { return web::test::HttpClient(service->port()); }
    QJsonObject open(qint64 butt) {
        return client().postJson("/api/apri", QJsonObject{{"codice", codes[butt]}}).json();
    }
    // Only builds the bytes, so that many requests can be made ready first and then go out
    // together. Every archer on the form gets the same points; versione and modulo are handed back
    // as the form gave them.
    QByteArray sendRaw(qint64 butt, const QJsonObject& form, int points) {
        QJsonArray lines;
        for (const QJsonValue& a : form["arcieri"].toArray())
            lines.append(QJsonObject{{"tessera", a.toObject()["tessera"]},
                                     {"punti", points},
                                     {"spot", 3},
                                     {"super", 1}});
        return client().rawJson("/api/invia",
                                QJsonObject{{"codice", codes[butt]},
                                            {"versione", form["versione"]},
                                            {"righe", lines}},
                                form["modulo"].toString().toLatin1());
    }

    // Declared first so that it is destroyed last, after the service and the desk's connection
    // that use it.
    std::unique_ptr<ServerDatabase> database;
    db::Connection desk;
    std::unique_ptr<web::WebService> service;
    QMap<qint64, QString> codes;
    ScriptedPrompter user;
};

TEST_F(PhoneServer, PhoneAndDeskOnTheSameButtOneIsRefusedNothingOverwritten) {
    day(2, 3);
    const QJsonObject form = open(1);
    ASSERT_EQ(form["arcieri"].toArray().size(), 3);

    // the desk is typing butt 1 from the paper card: the phone is refused at once
    {
        // The block ends the window and its transaction, so the second send of the same form meets
        // the saved scores and no open edit.
        db::Transaction tr(desk, db::TxMode::ReadCommitted);
        scoring::ScoreEntry window(tr, user);
        window.open(1, 1);
        for (int r = 0; r < 3; ++r) {
            window.tbPiazzola.moveTo(r);
            window.TypeScores({70, 2, 0});
        }
        const Reply busy = client().together({sendRaw(1, form, 90)}).value(0);
        EXPECT_EQ(busy.status, 422) << busy.body.toStdString();
        EXPECT_TRUE(busy.json()["messaggio"].toString().contains(QStringLiteral("in uso al banco")));
        ASSERT_TRUE(window.Save());
    }
    EXPECT_EQ(points(101), 70);
    // the phone's form was read before the desk's save: refused, with what is stored now
    const Reply stale = client().together({sendRaw(1, form, 90)}).value(0);
    EXPECT_EQ(stale.status, 409);
    // The refusal carries the butt as it stands now: the desk's 70, not the 90 just sent.
    EXPECT_EQ(stale.json()["piazzola"].toObject()["arcieri"].toArray()[0].toObject()["punteggi"]
                  .toObject()["punti"]
                  .toInt(),
              70);
    EXPECT_EQ(points(101), 70);

    // the other way round: the desk's window read before the phone saved
    db::Transaction tr(desk, db::TxMode::ReadCommitted);
    scoring::ScoreEntry window(tr, user);
    window.open(1, 2);
    // An open window alone does not hold the butt: nothing has been typed in it yet, so the
    // phone's save goes through.
    const Reply saved = client().together({sendRaw(2, open(2), 90)}).value(0);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    window.tbPiazzola.moveTo(0);
    // The conflict shows at the first typing, before any Save(), because the row the window read
    // is no longer the stored one.
    EXPECT_THROW(window.TypeScores({50, 1, 0}), ds::ConflictError);
    window.Cancel();
    EXPECT_EQ(points(201), 90);
}

TEST_F(PhoneServer, SixtyButtsSentAtOnceAreAllStored) {
    day(60, 10);
    QVector<QByteArray> requests;
    // Points vary with the butt, so most mix-ups between butts would show: butt 7 sends 87, butt
    // 60 sends 80. The forms are fetched one by one here; only the sends go together.
    for (qint64 b = 1; b <= 60; ++b) requests << sendRaw(b, open(b), 80 + static_cast<int>(b % 10));
    const QVector<Reply> replies = client().together(requests);
    int saved = 0;
    for (const Reply& r : replies) saved += r.status == 200;
    EXPECT_EQ(saved, 60);
    db::Transaction tr(desk, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select count(*) from ISCRITTI where IS_PUNTI = 80 + "
                                   "mod(IS_PIAZZOLA, 10) and IS_SPOT = 3 and IS_SUPER = 1"));
    EXPECT_EQ(q.scalar().toLongLong(), 600);
    db::Query log(tr, QStringLiteral("select count(*) from TELEFONI_REGISTRO"));
    // One row for each archer's line, 60 times 10, while the codes below are marked once per butt.
    EXPECT_EQ(log.scalar().toLongLong(), 600);
    db::Query marked(tr, QStringLiteral("select count(*) from PIAZZOLE_CODICI where PC_STATO = 1"));
    EXPECT_EQ(marked.scalar().toLongLong(), 60);
}

}  // namespace
