#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/Connection.h"
#include "scoring/PhoneScores.h"
#include "scoring/Standings.h"
#include "web/RequestLimits.h"

class QHttpServerRequest;
class QHttpServerResponse;
class QTcpSocket;

namespace web {

class HttpServer;

// The phones' and screens' front end over the rules of one competition: the live results ("/"),
// the entry of a butt's scores by its passcode ("/piazzola"), their JSON under "/api/", and the
// pages' own scripts and styles (compiled in: nothing comes from another host). The handlers
// only bound and read the request, call the rules (scoring::PhoneScores, scoring::Standings)
// and write the answer.
//
// It works on an attachment of its own to the database the desk uses. The results are read by
// a poll of the standings' change marks once a second, whoever watches, and kept ready: a
// phone asking for them costs the database nothing.
//
// The butts the phones send are written in batches: what arrives while one batch is being
// written waits for the next, and each batch is one transaction and one commit
// (scoring::PhoneScores::SubmitAll). A field of phones sending at once is answered within one
// or two commits instead of queuing behind sixty. Each phone has its answer only once its batch
// is committed.
class WebService : public QObject {
    Q_OBJECT

  public:
    struct Settings {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 8080;
        RequestLimits::Settings limits;
        qint64 maxBody = 16 * 1024;     // bytes of a request's body
        qint64 maxRequest = 32 * 1024;  // bytes of one request, headers and body
        int maxConnections = 400;
        int connectionsPerDevice = 12;  // a browser opens about 6: one device cannot take them all
        int idleMs = 60 * 1000;         // a connection that sends nothing for this long goes
        int pollMs = 1000;
    };

    // What a device is, for its limits: its IPv4 address, or the /64 network of an IPv6 one (a
    // device may take any address of it).
    static QString deviceOf(const QHostAddress& address);

    WebService(const QString& database, qint64 competition, QObject* parent = nullptr);
    ~WebService() override;

    // The database's user and password when they are not Firebird's variables.
    void setCredentials(const QString& user, const QString& password) {
        m_connection.setCredentials(user, password);
    }

    // Listens on the settings' address and port; a refusal (the port taken, an address this PC
    // does not have) is a ds::UserError in Italian.
    void start(const Settings& settings);
    void stop();
    bool isRunning() const { return m_server != nullptr; }
    // "http://192.168.1.20:8080/": what a phone opens.
    QString url() const;
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_settings.address; }
    qint64 competition() const { return m_competition; }

    // The addresses of this PC on its networks (no loopback), the club's own (private) ones
    // first: what the desk offers to bind to.
    static QList<QHostAddress> NetworkAddresses();

    // How many times the standings were read from the database since start.
    int standingsReadings() const { return m_standings ? m_standings->readings() : 0; }

    // Every request comes here (HttpServer), is bounded and answered: at once, or a butt sent
    // once its batch is written.
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);

  signals:
    // A phone's scores were saved: the desk shows them.
    void scoresFromPhone(qint64 butt);

  private:
    // A butt's send, checked as far as it can be without writing, waiting for its batch.
    struct PendingSend {
        scoring::PhoneSend send;
        qint64 butt = 0;
        QString code;
        QPointer<QTcpSocket> socket;  // gone when the phone hung up meanwhile
        QHttpServerResponder responder;
    };

    QHttpServerResponse answerNow(const QHttpServerRequest& request, const QString& device,
                                  QHttpServerResponder& responder, bool* deferred);
    void reply(QHttpServerResponder& responder, QHttpServerResponse answer);
    void writeBatch();
    QHttpServerResponse page(const QString& resource, const QByteArray& type);
    QHttpServerResponse results(const QHttpServerRequest& request);
    QHttpServerResponse openButt(const QHttpServerRequest& request, const QString& device);
    // A refusal at once, or nothing: the send waits for its batch with the responder.
    std::optional<QHttpServerResponse> sendScores(const QHttpServerRequest& request,
                                                  const QString& device,
                                                  QHttpServerResponder& responder);
    bool passcodePaused(const QString& device, QHttpServerResponse* answer);
    QHttpServerResponse wrongPasscode(const QString& device);
    QJsonObject buttJson(const scoring::PhoneButt& butt, const QString& passcode);
    QByteArray formToken(qint64 butt, const QString& passcode, qint64 issued) const;
    bool tokenValid(const QByteArray& token, qint64 butt, const QString& passcode) const;
    void poll();
    qint64 now() const { return m_clock.elapsed(); }

    QString m_database;
    qint64 m_competition;
    Settings m_settings;
    quint16 m_port = 0;
    std::unique_ptr<HttpServer> m_server;
    db::Connection m_connection;
    std::unique_ptr<scoring::Standings> m_standings;
    std::unique_ptr<scoring::PhoneScores> m_phones;
    RequestLimits m_limits;
    QByteArray m_secret;  // the forms' tokens are signed with it; new at every start
    QTimer m_poll;
    QTimer m_batch;  // fires once the requests already arrived have been read
    std::vector<std::unique_ptr<PendingSend>> m_pending;
    QElapsedTimer m_clock;
    QByteArray m_results;     // the results' JSON, ready
    QByteArray m_resultsTag;  // its ETag
    int m_resultsVersion = 0;
    bool m_resultsFailed = false;
};

}  // namespace web
