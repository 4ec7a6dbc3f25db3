/*
 * Runs the web service in the test's own thread, on the fixture's database, and talks to it over
 * loopback HTTP. SetUp enters three archers on two butts, starts the service and collects the
 * butts' passcodes. The tests then take a phone's path: open() trades a passcode for the butt's
 * form, and send() returns that form with its token, version and score lines. Replies are compared
 * with what was stored, so that a refusal which still wrote a score would show. The service works
 * only while this thread's event loop turns, hence the waits around raw sockets.
 */
#include "web/WebService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include "scoring/ButtPhones.h"
#include "scoring/ScoringFixture.h"
#include "web/HttpClient.h"

namespace {

using web::test::Reply;

// The tests rely on this layout: two archers on one butt make a form that can be incomplete, and
// the lone archer on butt 4 gives a second passcode and a card foreign to butt 2.
class WebServiceTest : public ScoringFixture {
  protected:
    // Butt 2: BIANCHI (2) and ROSSI (1); butt 4: GIALLI (5).
    void SetUp() override {
        addCompetition(1, 4, 6, 3);
        addArchers({{1, "A", 1, "ROSSI"}, {2, "B", 0, "BIANCHI"}, {5, "E", 0, "GIALLI"}});
        // The number before last is the butt: cards 1 and 2 stand on butt 2, card 5 on butt 4. No
        // entry has points yet, so scored() starts from 0.
        addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 2, 2},
                    {2, "SEM", "AS", 0, 0, 1, {}, 2, 1},
                    {5, "CAF", "LB", 0, 0, 1, {}, 4, 1}});
        web::WebService::Settings settings;
        settings.address = QHostAddress::LocalHost;
        settings.port = 0;  // any free one
        service.start(settings);
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // Passcodes are read from the database rather than written in the tests, keyed by butt:
        // codes[2] and codes[4] are the two in use here.
        for (const scoring::ButtPasscode& p : scoring::ButtPhones::Passcodes(tr, 1))
            codes[p.butt] = p.code;
    }
    // A new client for each call, with the port asked of the running service, since port 0 in
    // SetUp leaves the number unknown until then.
    web::test::HttpClient client() { return web::test::HttpClient(service.port()); }
    // Gives back the form that send() needs: "modulo" is its token and "versione" the state it was
    // opened on. A status other than 200 marks the test failed but does not stop it, so the caller
    // goes on with whatever JSON came back.
    QJsonObject open(const QString& code) {
        const Reply r = client().postJson("/api/apri", QJsonObject{{"codice", code}});
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }
    // The points are a raw QJsonValue so that a test can also send text, a fraction or null, which
    // an int parameter would rule out.
    QJsonObject line(qint64 card, QJsonValue points, int spots = 5, int super = 1) {
        return QJsonObject{{"tessera", card}, {"punti", points}, {"spot", spots}, {"super", super}};
    }
    // Without a code the passcode is butt 2's, whatever form is passed; a form of another butt
    // needs its own code. The token travels beside the JSON body, as the last argument, and the
    // version inside it.
    Reply send(const QJsonObject& butt, const QJsonArray& lines, const QString& code = {}) {
        return client().postJson(
            "/api/invia",
            QJsonObject{{"codice", code.isEmpty() ? codes[2] : code},
                        {"versione", butt["versione"]},
                        {"righe", lines}},
            butt["modulo"].toString().toLatin1());
    }
    // Counts the archers with points in the whole table, not per butt: 2 after butt 2 is saved, 3
    // once butt 4 is in as well.
    qint64 scored() {
        return stored(QStringLiteral("select count(*) from ISCRITTI where IS_PUNTI is not null"))
            .toLongLong();
    }

    // The base class is built before this member and destroyed after it, so the service is gone
    // before the fixture it works on.
    web::WebService service{database.path(), 1};
    QMap<qint64, QString> codes;
};

// One device cannot hold every connection of the service: past its share a new one is closed at
// once, and the others' still get their answers. An IPv6 device is its /64 network.
TEST_F(WebServiceTest, OneDeviceCannotTakeEveryConnection) {
    // The sockets are kept alive here because destroying one would close its connection and free
    // its place in the device's share.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, service.port());
        ASSERT_TRUE(held.back()->waitForConnected(2000));
    }
    // A finished connect only means that the system took the connection. The wait turns the event
    // loop so that the service itself counts these twelve before the next one arrives.
    QTest::qWait(100);
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, service.port());
    // Connecting succeeds even for the connection to be refused: the service can close it only
    // after the system has accepted it. The refusal therefore shows as a disconnection, awaited
    // below for up to 100 turns of 20 ms.
    ASSERT_TRUE(extra.waitForConnected(2000));
    extra.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // the service runs in this thread: let it see the connection and close it
    for (int i = 0; i < 100 && extra.state() != QAbstractSocket::UnconnectedState; ++i)
        QTest::qWait(20);
    EXPECT_EQ(extra.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(extra.readAll().isEmpty());  // closed, not answered
    held.clear();  // let go: the device may ask again
    // The service must see the twelve disconnections before the next request, or that one would
    // still count as past the share.
    QTest::qWait(100);
    EXPECT_EQ(client().get("/").status, 200);

    EXPECT_EQ(web::WebService::deviceOf(QHostAddress(QStringLiteral("192.168.1.20"))),
              QStringLiteral("192.168.1.20"));
    // An IPv4 address written in IPv6 form must be the same device as its plain form, or one
    // device would get two shares.
    EXPECT_EQ(web::WebService::deviceOf(QHostAddress(QStringLiteral("::ffff:10.0.0.7"))),
              QStringLiteral("10.0.0.7"));
    // Both addresses begin with 2001:db8:1:2 and differ only in the last four groups, so they are
    // one device; below, 1:2 against 1:3 differs in the fourth group and makes two.
    EXPECT_EQ(web::WebService::deviceOf(QHostAddress(QStringLiteral("2001:db8:1:2:aaaa::1"))),
              web::WebService::deviceOf(QHostAddress(QStringLiteral("2001:db8:1:2:bbbb::9"))));
    EXPECT_NE(web::WebService::deviceOf(QHostAddress(QStringLiteral("2001:db8:1:2::1"))),
              web::WebService::deviceOf(QHostAddress(QStringLiteral("2001:db8:1:3::1"))));
}

TEST_F(WebServiceTest, ThePagesAndTheirScriptsComeFromTheServiceItself) {
    for (const char* path : {"/", "/piazzola", "/stile.css", "/risultati.js", "/piazzola.js"}) {
        const Reply r = client().get(path);
        EXPECT_EQ(r.status, 200) << path;
        // The whole text is searched, so even an absolute link or a comment with an address in one
        // of these pages fails the test.
        EXPECT_FALSE(r.body.contains("http://")) << path << ": nothing from another host";
        EXPECT_FALSE(r.body.contains("https://")) << path;
        EXPECT_TRUE(r.header("Content-Security-Policy").contains("default-src 'self'")) << path;
    }
    EXPECT_EQ(client().get("/../etc/passwd").status, 404);
    EXPECT_EQ(client().get("/api/nulla").status, 404);
}

TEST_F(WebServiceTest, TheResultsAreReadyAndAskingAgainCostsTheDatabaseNothing) {
    const Reply first = client().get("/api/classifica");
    ASSERT_EQ(first.status, 200);
    const QJsonObject results = first.json();
    EXPECT_EQ(results["titolo"].toString(), QStringLiteral("Classifica provvisoria"));
    EXPECT_TRUE(results["provvisoria"].toBool());
    // One group for the two SEM archers and one for the CAF archer, present before anyone has a
    // score.
    ASSERT_EQ(results["gruppi"].toArray().size(), 2);
    const QByteArray tag = first.header("ETag");
    ASSERT_FALSE(tag.isEmpty());
    // Taken after the first reading, so the count holds still only if the twenty conditional
    // requests below are answered from what the service already has.
    const int readings = service.standingsReadings();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(client().get("/api/classifica", {{"If-None-Match", tag}}).status, 304);
    EXPECT_EQ(service.standingsReadings(), readings);

    // a phone's scores show at once, with a new tag
    const QJsonObject butt = open(codes[2]);
    ASSERT_EQ(send(butt, {line(1, 90), line(2, 80)}).status, 200);
    // The old tag is sent on purpose: a service that had not noticed the new scores would answer
    // 304 here.
    const Reply after = client().get("/api/classifica", {{"If-None-Match", tag}});
    ASSERT_EQ(after.status, 200);
    // Group 1 is the one with two rows, cards 1 and 2; with 90 against 80 ROSSI comes first.
    const QJsonArray rows = after.json()["gruppi"].toArray()[1].toObject()["righe"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["nome"].toString(), QStringLiteral("ROSSI Nome"));
    EXPECT_EQ(rows[0].toObject()["pos"].toInt(), 1);
}

TEST_F(WebServiceTest, APasscodeOpensOnlyItsOwnButt) {
    const QJsonObject butt = open(codes[2]);
    EXPECT_EQ(butt["piazzola"].toInt(), 2);
    const QJsonArray archers = butt["arcieri"].toArray();
    ASSERT_EQ(archers.size(), 2);
    // Card 5 belongs to butt 4 and must not appear in the form of butt 2.
    for (const QJsonValue& a : archers) EXPECT_NE(a.toObject()["tessera"].toInt(), 5);
    const Reply r = send(butt, {line(1, 90), line(2, 80)});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["esito"].toString(), QStringLiteral("salvato"));
    EXPECT_EQ(scored(), 2);
    // butt 2's form with butt 4's passcode opens nothing of butt 2
    const Reply other = send(butt, {line(5, 70)}, codes[4]);
    // Card 5 and the passcode agree on butt 4; the token and the version are butt 2's, and that
    // mismatch is refused with 403.
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(scored(), 2);
}

TEST_F(WebServiceTest, HostileRequestsAreRefusedAndWriteNothing) {
    const QJsonObject butt = open(codes[2]);
    const QByteArray token = butt["modulo"].toString().toLatin1();
    // Compact output matters: two cases below edit the text by searching for "codice" in quotes
    // and for "}]", and indented JSON would put a line break between those brackets.
    auto body = [&](const QJsonArray& lines, const QString& code) {
        return QJsonDocument(QJsonObject{{"codice", code},
                                         {"versione", butt["versione"]},
                                         {"righe", lines}})
            .toJson(QJsonDocument::Compact);
    };
    const QByteArray good = body({line(1, 90), line(2, 80)}, codes[2]);
    const QByteArray json = "application/json";
    // Headers are given in full in each case, because a case may need to leave out or falsify one.
    // Most bodies are the good one or a variation of it; the oversized one only gains 20000
    // spaces, so it remains valid JSON and its length is what gets it refused.
    struct Case {
        const char* name;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {"no form token", good, {{"Content-Type", json}, {"X-Trivola", "1"}}},
        {"a forged token", good, {{"Content-Type", json}, {"X-Trivola", "1700000000.abcdef"}}},
        {"a token of another butt",
         good,
         {{"Content-Type", json}, {"X-Trivola", open(codes[4])["modulo"].toString().toLatin1()}}},
        {"a plain form from another site",
         "codice=" + codes[2].toLatin1() + "&punti=1",
         {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Trivola", token}}},
        {"JSON from another site's page",
         good,
         {{"Content-Type", json}, {"X-Trivola", token}, {"Origin", "http://evil.example"}}},
        {"a score as text",
         body({line(1, QStringLiteral("90")), line(2, 80)}, codes[2]),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"a fraction", body({line(1, 90.5), line(2, 80)}, codes[2]),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"SQL in the score",
         body({line(1, QStringLiteral("1; delete from ISCRITTI")), line(2, 80)}, codes[2]),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"script in the passcode",
         body({line(1, 90), line(2, 80)}, QStringLiteral("<script>alert(1)</script>")),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"an unknown field",
         QByteArray(good).replace("\"codice\"", "\"piazzola\":4,\"codice\""),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"not JSON", "{righe:", {{"Content-Type", json}, {"X-Trivola", token}}},
        {"another butt's card",
         body({line(1, 90), line(2, 80), line(5, 70)}, codes[2]),
         {{"Content-Type", json}, {"X-Trivola", token}}},
        {"a body over the bound",
         QByteArray(good).replace("}]", "}]" + QByteArray(20000, ' ')),
         {{"Content-Type", json}, {"X-Trivola", token}}},
    };
    for (const Case& c : cases) {
        const Reply r = client().post("/api/invia", c.body, c.headers);
        EXPECT_GE(r.status, 400) << c.name;
        // A refusal must not show the phone a table name, a piece of SQL or the database engine's
        // own message.
        EXPECT_FALSE(r.body.contains("ISC") || r.body.contains("SQL") ||
                     r.body.contains("Firebird"))
            << c.name << ": " << r.body.toStdString();
        // Checked after each case, so the first name reported is the request that wrote something.
        EXPECT_EQ(scored(), 0) << c.name;
    }
    // a megabyte is never read whole: the connection goes
    const Reply huge = client().post("/api/invia", QByteArray(1 << 20, 'x'),
                                     {{"Content-Type", json}, {"X-Trivola", token}});
    // Status 0 stands for no HTTP answer, as when nothing listens on the port. It is accepted
    // because the service may drop the connection before the client has read a reply.
    EXPECT_TRUE(huge.status == 0 || huge.status == 400 || huge.status == 413) << huge.status;
    EXPECT_EQ(scored(), 0);
    // the good form still goes through, once; its replay changes nothing
    EXPECT_EQ(client().post("/api/invia", good, {{"Content-Type", json}, {"X-Trivola", token}})
                  .json()["esito"]
                  .toString(),
              QStringLiteral("salvato"));
    // The replay carries the version from before the first save, yet it is answered as unchanged
    // and not as an error, so a phone that lost the first answer can send again.
    EXPECT_EQ(client().post("/api/invia", good, {{"Content-Type", json}, {"X-Trivola", token}})
                  .json()["esito"]
                  .toString(),
              QStringLiteral("invariato"));
    EXPECT_EQ(scored(), 2);
}

TEST_F(WebServiceTest, WrongPasscodesAreLimitedPerDeviceAndLogged) {
    int refused = 0, paused = 0;
    for (int i = 0; i < 7; ++i) {
        const int status =
            client().postJson("/api/apri", QJsonObject{{"codice", "AAAAAAAAAA"}}).status;
        // Each comparison adds 1 or 0. A status other than these two is counted in neither, and
        // the totals 4 and 3 would no longer add up to the seven tries.
        refused += status == 403;
        paused += status == 429;
    }
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(paused, 3);
    // paused: even the right passcode waits
    const Reply right = client().postJson("/api/apri", QJsonObject{{"codice", codes[2]}});
    // The pause wins over a correct passcode; otherwise a device could go on guessing and learn
    // from the answer when it had hit the right one.
    EXPECT_EQ(right.status, 429);
    EXPECT_TRUE(right.json()["messaggio"].toString().contains(QStringLiteral("riprovare tra")));
    // Five rows against four 403 answers: one try answered with 429 is logged as a wrong code too,
    // while the remaining ones, the right passcode included, add no such row.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from TELEFONI_REGISTRO where TR_ESITO = "
                                    "'codice errato'"))
                  .toLongLong(),
              5);
}

TEST_F(WebServiceTest, ButtsSentTogetherAreAnsweredEachOnItsOwn) {
    // Both forms are opened before anything is sent, so the two requests for butt 2 carry the same
    // version: the refused one must not make the whole one out of date.
    const QJsonObject two = open(codes[2]);
    const QJsonObject four = open(codes[4]);
    // Builds the request's bytes without sending them, so that together() can put all four out at
    // once. A token passed here replaces the form's own.
    auto form = [&](const QJsonObject& butt, const QString& code, const QJsonArray& lines,
                    const QByteArray& token = {}) {
        return client().rawJson("/api/invia",
                                QJsonObject{{"codice", code},
                                            {"versione", butt["versione"]},
                                            {"righe", lines}},
                                token.isEmpty() ? butt["modulo"].toString().toLatin1() : token);
    };
    // The refused forms carry other points than the good ones, 95 against 90 and 60 against 70, so
    // the stored values tell which form was written.
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        const char* outcome;
    } cases[] = {
        {"butt 2 without BIANCHI's points", form(two, codes[2], {line(1, 95), line(2, QJsonValue())}),
         422, "rifiutato"},
        {"butt 4 whole", form(four, codes[4], {line(5, 70)}), 200, "salvato"},
        {"butt 4 on a forged form", form(four, codes[4], {line(5, 60)}, "1700000000.abcdef"), 403,
         "rifiutato"},
        {"butt 2 whole", form(two, codes[2], {line(1, 90), line(2, 80)}), 200, "salvato"},
    };
    QVector<QByteArray> requests;
    for (const Case& c : cases) requests << c.request;
    const QVector<Reply> replies = client().together(requests);
    // Must stop the test on a mismatch, since the loop below uses the reply's index to pick its
    // case.
    ASSERT_EQ(replies.size(), requests.size());
    for (qsizetype i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].status, cases[i].status) << cases[i].name << ": "
                                                      << replies[i].body.toStdString();
        EXPECT_EQ(replies[i].json()["esito"].toString(), QLatin1String(cases[i].outcome))
            << cases[i].name;
        EXPECT_FALSE(replies[i].header("Content-Security-Policy").isEmpty()) << cases[i].name;
    }
    EXPECT_TRUE(replies[0].json()["messaggio"].toString().contains("inserire tutti"));
    // each answer shows its own butt only
    EXPECT_EQ(replies[1].json()["piazzola"].toObject()["piazzola"].toInt(), 4);
    // Replies 1 and 3 are the two saved forms, and each must bring back its own butt even though
    // they were handled together.
    EXPECT_EQ(replies[3].json()["piazzola"].toObject()["piazzola"].toInt(), 2);
    EXPECT_EQ(scored(), 3);
    // 90 and not 95: the form without BIANCHI's points was refused whole, its valid line for ROSSI
    // included.
    EXPECT_EQ(stored(QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 1")).toLongLong(), 90);
    EXPECT_EQ(stored(QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 5")).toLongLong(), 70);
}

TEST_F(WebServiceTest, AStoppedServiceOpensNothing) {
    // The port is kept before stopping, because client() would ask the stopped service for it.
    const quint16 port = service.port();
    service.stop();
    EXPECT_FALSE(service.isRunning());
    const Reply r = web::test::HttpClient(port).postJson("/api/apri", QJsonObject{{"codice", codes[2]}});
    // No HTTP answer at all, not a refusal: nobody listens on the port any more.
    EXPECT_EQ(r.status, 0);
}

}  // namespace
