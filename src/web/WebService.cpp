/*
 * Serves competition results and a score-entry form to browsers over HTTP, on the thread of one Qt
 * event loop. A connection first passes the TCP bounds; its requests then go through the rate
 * limit and the routing in answerNow, and most are answered on the spot. Results come from JSON
 * text that poll() rebuilds on a timer, so readers share one prepared copy. Scores take a longer
 * path: openButt trades a passcode for a signed form token, sendScores checks both and queues the
 * send with its responder, and writeBatch stores the queue together and answers each phone.
 * Passcode failures of both entry points count against the same device. start() must have built
 * the connection, the secret and the first results before the listener opens, and stop() takes
 * them down again.
 */
#include "web/WebService.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <cmath>

#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace web {

namespace {

using Status = QHttpServerResponder::StatusCode;
using scoring::PhoneAnswer;
using scoring::PhoneButt;

// The six score columns in the order of scoring::PhoneArcher::scores, as the pages name them.
const char* const kColumns[] = {"punti", "spot", "super", "frecce", "spc1", "spc2"};
constexpr int kMaxLines = 40;     // far more archers than a butt ever has
// In seconds, as tokenValid compares it with epoch seconds and not with the millisecond clock of
// the request limits: 6 * 60 * 60 = 21600.
constexpr qint64 kTokenLifeSecs = 6 * 60 * 60;  // a competition day

// The one text a phone sees for a failed batch, for results that could not be read yet and for any
// exception that is not a UserError.
const QString kDatabaseTrouble = QString::fromUtf8(
    "Il database non risponde in questo momento: nulla è stato salvato. Riprovare tra poco.");

// Accepts connections for the HTTP server and holds each one to the service's bounds: a
// request larger than maxRequest, or a connection silent for longer than idleMs, is dropped
// before it costs memory; past maxConnections a new one is closed at once.
class BoundedTcpServer : public QTcpServer {
  public:
    BoundedTcpServer(const WebService::Settings& s, QObject* parent)
        : QTcpServer(parent), m_settings(s) {}

  protected:
    // Counts a connection only after both bounds have been checked, so the early returns above the
    // increments need no matching decrement. All the wiring is done before the socket is handed
    // over as pending.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // The per-device count uses the same key as the request limits, so IPv6 addresses of one
        // /64 network share a single allowance of connections.
        const QString device = WebService::deviceOf(socket->peerAddress());
        if (m_open >= m_settings.maxConnections ||
            m_perDevice.value(device) >= m_settings.connectionsPerDevice) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // From here the socket is counted, and the destroyed handler below must be the only place
        // that gives the count back.
        ++m_open;
        ++m_perDevice[device];
        // Tied to destruction and not to the disconnect, so that every way a socket can end is
        // counted once. The device is captured by value because the peer address can no longer be
        // asked for at that point. An entry that falls to zero is removed, or the hash would keep
        // every address ever seen.
        connect(socket, &QObject::destroyed, this, [this, device] {
            --m_open;
            if (--m_perDevice[device] <= 0) m_perDevice.remove(device);
        });
        // Child of the socket, so it goes with it. It is started at once: a client that connects
        // and sends nothing is dropped after idleMs too.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(m_settings.idleMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start();
        // Connected before the HTTP server's own reader, so it sees the bytes first. What came
        // in since the last answer counts: a keep-alive connection may ask all day.
        const qint64 most = m_settings.maxRequest;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, idle, most] {
            idle->start();
            // The running total lives in a property of the socket, so it needs no table of its
            // own. With a bound of 1000, 600 bytes already counted and 500 newly available make
            // 1100, and the connection is aborted.
            const qint64 received = socket->property("trivolaReceived").toLongLong() +
                                    socket->bytesAvailable();
            if (received > most) {
                socket->abort();
                return;
            }
            socket->setProperty("trivolaReceived", received);
        });
        // Outgoing bytes are a sign of life as well, so a slow download of a long answer is not
        // taken for silence. They also start the count of received bytes again from zero for the
        // next request.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, idle] {
            idle->start();
            socket->setProperty("trivolaReceived", 0);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        addPendingConnection(socket);
    }

  private:
    WebService::Settings m_settings;
    // Sockets accepted and not yet destroyed; it equals the sum of the values in m_perDevice.
    int m_open = 0;
    // Holds only devices with at least one open connection.
    QHash<QString, int> m_perDevice;
};

}  // namespace

// The HTTP server of Qt with one handler for every request: the service answers them all itself,
// so that every request passes the same bounds and the same guard.
class HttpServer : public QAbstractHttpServer {
  public:
    // Keeps a plain reference: the service owns this server through m_server and must outlive it.
    explicit HttpServer(WebService& service) : m_service(service) {}

  protected:
    // Returns true in every case, even for an unknown path, because the service takes over the
    // responder and writes the 404 itself.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        m_service.handle(request, makeResponder(request, socket));
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

  private:
    WebService& m_service;
};

namespace {

// Names are compared without regard to case, as HTTP requires, and the first match wins. An absent
// header and an empty one both come back empty, so callers cannot tell them apart.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// For answers that belong to one request, such as a butt with its form token; no-store keeps them
// out of the browser's cache. The shared results do not pass through here, since they are meant to
// be revalidated by their tag.
QHttpServerResponse json(const QJsonObject& object, Status status = Status::Ok) {
    QHttpServerResponse answer(QByteArrayLiteral("application/json; charset=utf-8"),
                               QJsonDocument(object).toJson(QJsonDocument::Compact), status);
    answer.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return answer;
}

// Uses the same two keys as the answer to a stored send, so a page can read "esito" and
// "messaggio" without first looking at the status code.
QHttpServerResponse refusal(const QString& message, Status status) {
    return json(QJsonObject{{QStringLiteral("esito"), QStringLiteral("rifiutato")},
                            {QStringLiteral("messaggio"), message}},
                status);
}

// A missing score stays null and does not become 0, so that the page can show an empty cell apart
// from a real zero.
QJsonValue scoreJson(const QVariant& v) {
    return db::isNullValue(v) ? QJsonValue() : QJsonValue(v.toLongLong());
}

// A score as the page sends it: a whole number or null; anything else (text, a fraction, a
// list) is a wrong type, refused before the rules see it.
bool scoreValue(const QJsonValue& value, QVariant* out) {
    // A key left out of the line arrives as undefined and counts as null, so a page need not send
    // the columns its butt does not use.
    if (value.isNull() || value.isUndefined()) {
        *out = QVariant();
        return true;
    }
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    // 12 passes and 12.5 does not; the sign is not looked at here, so -3 passes too. The bound of
    // 1e9 keeps the cast to qint64 exact, as a double holds every whole number of that size.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    *out = QVariant(static_cast<qint64>(d));
    return true;
}

// The words are part of the protocol with the pages. The switch has no default, so that a compiler
// can warn when an outcome is added without a word; Refused leaves it to share the final return,
// which gives the same word as refusal().
QString outcomeName(PhoneAnswer::Outcome outcome) {
    switch (outcome) {
        case PhoneAnswer::Outcome::Saved:
            return QStringLiteral("salvato");
        case PhoneAnswer::Outcome::Unchanged:
            return QStringLiteral("invariato");
        case PhoneAnswer::Outcome::Stale:
            return QStringLiteral("superato");
        case PhoneAnswer::Outcome::Closed:
            return QStringLiteral("chiuso");
        case PhoneAnswer::Outcome::Refused:
            break;
    }
    return QStringLiteral("rifiutato");
}

}  // namespace

// Only stores the names and wires the timers. No database or network is touched until start().
WebService::WebService(const QString& database, qint64 competition, QObject* parent)
    : QObject(parent), m_database(database), m_competition(competition) {
    m_poll.setSingleShot(false);
    connect(&m_poll, &QTimer::timeout, this, &WebService::poll);
    // A zero timer fires once the event loop has read what is waiting on the sockets: the
    // phones' sends that came in together are written together.
    m_batch.setSingleShot(true);
    m_batch.setInterval(0);
    connect(&m_batch, &QTimer::timeout, this, &WebService::writeBatch);
}

// Relies on stop() not letting an exception out, since one leaving a destructor would end the
// program.
WebService::~WebService() {
    stop();
}

// May be called while the service runs: the old run is stopped first. The order matters, because
// the standings and the phone scores are built on the connection, and the results are read before
// the listener opens, so the first visitor usually finds them ready. Throws a UserError when the
// address or port cannot be used, with everything built here taken down again.
void WebService::start(const Settings& settings) {
    stop();
    m_settings = settings;
    m_limits = RequestLimits(settings.limits);
    m_connection.setDatabase(m_database);
    m_standings = std::make_unique<scoring::Standings>(m_connection, m_competition);
    m_phones = std::make_unique<scoring::PhoneScores>(m_connection, m_competition);
    {
        // every butt has its passcode before the first phone asks
        db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
        scoring::ButtPhones::Passcodes(tr, m_competition);
        tr.commit();
    }
    // A fresh key for every start, drawn from the system's generator, one low byte of each draw.
    // Form tokens from an earlier run therefore stop being valid, and phones must open their butt
    // again with the passcode.
    m_secret.resize(32);
    for (char& c : m_secret) c = static_cast<char>(QRandomGenerator::system()->generate());
    m_clock.start();
    // Emptied so that poll() cannot take the early way out and has to build the text for this run.
    m_results.clear();
    m_resultsTag.clear();
    poll();

    m_server = std::make_unique<HttpServer>(*this);
    // Owned by the HTTP server from the start, so that resetting m_server on the failure path
    // below deletes the listener too.
    auto* tcp = new BoundedTcpServer(m_settings, m_server.get());
    // A field of phones connecting in the same second must not overflow the kernel's queue of
    // half-open connections: a phone left out there waits a full second to try again.
    tcp->setListenBacklogSize(1024);
    tcp->setMaxPendingConnections(m_settings.maxConnections);
    if (!tcp->listen(settings.address, settings.port)) {
        // Copied before the reset, which deletes the listener that holds the error text.
        const QString why = tcp->errorString();
        m_server.reset();
        m_standings.reset();
        m_phones.reset();
        m_connection.close();
        throw ds::UserError(
            QString::fromUtf8("Impossibile avviare il servizio su %1, porta %2: l'indirizzo non è "
                              "di questo computer o la porta è già in uso.")
                .arg(settings.address.toString())
                .arg(settings.port),
            why);
    }
    // Asked from the socket and not taken from the settings: with port 0 the system picks a free
    // one, and url() must show the real number.
    m_port = tcp->serverPort();
    // The listener is already open here, but connections are accepted only when the event loop
    // runs again, so none can slip past the HTTP server.
    m_server->bind(tcp);
    m_poll.start(settings.pollMs);
}

// Can be called repeatedly and before any start(). The timers stop first so that neither can fire
// into a half-dismantled service, and the queued sends go before the server whose sockets they
// answer to. The connection closes last, after the objects that use it.
void WebService::stop() {
    m_poll.stop();
    // sends not yet written are dropped unanswered: their phones were never told they were saved
    m_batch.stop();
    m_pending.clear();
    m_server.reset();  // closes the listener and every connection
    m_standings.reset();
    m_phones.reset();
    if (m_connection.isOpen()) {
        try {
            m_connection.close();
        } catch (const std::exception& e) {
            // Only logged: this also runs from the destructor and at the beginning of start(),
            // where a failed close must not stand in the way.
            qWarning("Servizio in rete: %s", e.what());
        }
    }
    m_port = 0;
}

// Empty while the service is not running. When it listens on all interfaces, that address is
// nothing a phone could open, so the first entry of NetworkAddresses() is shown, or the local host
// when the computer has no network.
QString WebService::url() const {
    if (!isRunning()) return {};
    QHostAddress shown = m_settings.address;
    if (shown == QHostAddress::Any || shown == QHostAddress::AnyIPv4) {
        const QList<QHostAddress> mine = NetworkAddresses();
        shown = mine.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : mine.first();
    }
    // An IPv6 address contains colons itself, so it needs brackets to keep the port apart from it.
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(shown.toString())
                             : shown.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(m_port);
}

// IPv4 addresses of the interfaces that are up, without loopback. Those in the private ranges come
// first, because url() takes the first one and phones on a local network reach the computer by
// such an address.
QList<QHostAddress> WebService::NetworkAddresses() {
    QList<QHostAddress> club, other;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            const bool isPrivate = a.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
                                   a.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
                                   a.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
            (isPrivate ? club : other) << a;
        }
    }
    return club + other;
}

// Runs on the timer, once from start(), from results() while there is nothing to show, and after
// each batch that saved something. It replaces the text and its tag together, and on an exception
// leaves both as they were.
void WebService::poll() {
    if (!m_standings) return;
    try {
        const bool changed = m_standings->refresh();
        // An unchanged reading is enough only if a text exists and the last attempt went well.
        // After a failure the text is rebuilt even without a change, because refresh() may have
        // taken in the change before the building failed.
        if (!changed && !m_results.isEmpty() && !m_resultsFailed) return;
        m_resultsFailed = false;
        const scoring::Standings& s = *m_standings;
        QJsonArray groups;
        for (const scoring::StandingsGroup& g : s.groups()) {
            QJsonArray rows;
            for (const scoring::StandingsRow& r : g.rows)
                rows.append(QJsonObject{{QStringLiteral("pos"), r.position},
                                        {QStringLiteral("tessera"), r.card},
                                        {QStringLiteral("nome"), r.name},
                                        {QStringLiteral("compagnia"), r.company},
                                        {QStringLiteral("punti"), scoreJson(r.points)},
                                        {QStringLiteral("spot"), scoreJson(r.spots)},
                                        {QStringLiteral("super"), scoreJson(r.super)},
                                        {QStringLiteral("frecce"), scoreJson(r.arrows)}});
            groups.append(QJsonObject{{QStringLiteral("titolo"), g.heading},
                                      {QStringLiteral("chiave"), g.klass + u'-' + g.category},
                                      {QStringLiteral("righe"), rows}});
        }
        // Raised for every rebuild, so each new text gets a new tag even if its content happens to
        // be the same.
        ++m_resultsVersion;
        m_results =
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("gara"), s.description()},
                    {QStringLiteral("data"), s.date().toString(QStringLiteral("dd/MM/yyyy"))},
                    {QStringLiteral("titolo"), s.title()},
                    {QStringLiteral("provvisoria"),
                     s.state() != scoring::RankingState::Current},
                    {QStringLiteral("aggiornato"),
                     QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))},
                    {QStringLiteral("frecce"), s.usesArrows()},
                    {QStringLiteral("gruppi"), groups}})
                .toJson(QJsonDocument::Compact);
        // the tag tells this run of the service from an earlier one; it is derived one way from
        // the secret, which never leaves the program
        m_resultsTag = '"' + QByteArray::number(m_resultsVersion) + '-' +
                       QCryptographicHash::hash(m_secret + QByteArrayLiteral("etag"),
                                                QCryptographicHash::Sha256)
                           .toHex()
                           .left(8) +
                       '"';
    } catch (const std::exception& e) {
        // what was ready stays; the next poll tries again (a lost server attaches anew)
        if (!m_resultsFailed) qWarning("Classifica in rete: %s", e.what());
        m_resultsFailed = true;
    }
}

// Reads from the resources compiled into the program. The names come from the literals in
// answerNow and never from the request's path, so a request cannot choose a file.
QHttpServerResponse WebService::page(const QString& resource, const QByteArray& type) {
    QFile file(QStringLiteral(":/web/") + resource);
    if (!file.open(QIODevice::ReadOnly)) return QHttpServerResponse(Status::NotFound);
    QHttpServerResponse answer(type, file.readAll());
    answer.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    return answer;
}

// When the answer is deferred, the responder has been moved into the queue and must not be touched
// here; the placeholder answer is thrown away and writeBatch replies later.
void WebService::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    bool deferred = false;
    QHttpServerResponse answer =
        answerNow(request, deviceOf(request.remoteAddress()), responder, &deferred);
    if (!deferred) reply(responder, std::move(answer));
}

// Returns the answer to give now, or sets *deferred when sendScores has queued the request.
// Exceptions of the handlers end here and become refusals, so that none reaches Qt's event loop.
QHttpServerResponse WebService::answerNow(const QHttpServerRequest& request,
                                          const QString& device, QHttpServerResponder& responder,
                                          bool* deferred) {
    // What remains for a path that matches nothing below. Under /api/ the last branch replaces it
    // with a JSON refusal, also for a known path with the wrong method, such as a GET of
    // /api/invia.
    QHttpServerResponse answer(Status::NotFound);
    // Comes before the routing, so pages, style sheets and unknown paths use up the allowance just
    // like the API.
    if (!m_limits.takeRequest(device, now())) {
        answer = refusal(QString::fromUtf8("Troppe richieste da questo dispositivo: attendere "
                                           "qualche secondo."),
                         Status::TooManyRequests);
    } else {
        const QString path = request.url().path();
        const bool get = request.method() == QHttpServerRequest::Method::Get;
        const bool post = request.method() == QHttpServerRequest::Method::Post;
        try {
            if (get && (path == QLatin1String("/") || path == QLatin1String("/index.html")))
                answer = page(QStringLiteral("risultati.html"), "text/html; charset=utf-8");
            else if (get && path == QLatin1String("/piazzola"))
                answer = page(QStringLiteral("piazzola.html"), "text/html; charset=utf-8");
            else if (get && path == QLatin1String("/stile.css"))
                answer = page(QStringLiteral("stile.css"), "text/css; charset=utf-8");
            else if (get && path == QLatin1String("/risultati.js"))
                answer = page(QStringLiteral("risultati.js"), "text/javascript; charset=utf-8");
            else if (get && path == QLatin1String("/piazzola.js"))
                answer = page(QStringLiteral("piazzola.js"), "text/javascript; charset=utf-8");
            else if (get && path == QLatin1String("/api/classifica"))
                answer = results(request);
            else if (post && path == QLatin1String("/api/apri"))
                answer = openButt(request, device);
            else if (post && path == QLatin1String("/api/invia")) {
                // An empty result means that the request was accepted for the next batch, and by
                // then the responder is no longer ours.
                std::optional<QHttpServerResponse> refused = sendScores(request, device, responder);
                if (refused)
                    answer = std::move(*refused);
                else
                    *deferred = true;
            }
            else if (path.startsWith(QLatin1String("/api/")))
                answer = refusal(QStringLiteral("Richiesta sconosciuta."), Status::NotFound);
        } catch (const ds::UserError& e) {
            answer = refusal(e.message(), Status::UnprocessableEntity);
        } catch (const std::exception& e) {
            // the engine's English goes to the log, never to the phone
            qWarning("Servizio in rete, %s: %s", qUtf8Printable(path), e.what());
            answer = refusal(kDatabaseTrouble, Status::ServiceUnavailable);
        }
    }
    return answer;
}

// Every answer of the service leaves through here, at once or from writeBatch, so the headers
// below need setting in one place only. The responder is used up by the write.
void WebService::reply(QHttpServerResponder& responder, QHttpServerResponse answer) {
    // The pages load nothing from elsewhere and are shown in no other site's frame.
    answer.addHeader(QByteArrayLiteral("Content-Security-Policy"),
                     QByteArrayLiteral("default-src 'self'; img-src 'self' data:; "
                                       "frame-ancestors 'none'; form-action 'self'"));
    answer.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    answer.addHeader(QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY"));
    answer.addHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    answer.write(std::move(responder));
}

// The timer normally keeps the text ready; the extra poll() covers a service whose first reading
// failed. A page that already has the current text gets a 304 without a body, which keeps frequent
// asking cheap.
QHttpServerResponse WebService::results(const QHttpServerRequest& request) {
    if (m_results.isEmpty()) poll();
    if (m_results.isEmpty()) return refusal(kDatabaseTrouble, Status::ServiceUnavailable);
    if (header(request, "If-None-Match") == m_resultsTag) {
        QHttpServerResponse same(Status::NotModified);
        same.addHeader(QByteArrayLiteral("ETag"), m_resultsTag);
        return same;
    }
    QHttpServerResponse answer(QByteArrayLiteral("application/json; charset=utf-8"), m_results);
    answer.addHeader(QByteArrayLiteral("ETag"), m_resultsTag);
    // The browser may keep the text but has to ask before using it again, and that question
    // carries the tag compared above.
    answer.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    return answer;
}

// Asked before the passcode is looked at, so during a pause even a right one is refused and the
// answer gives no hint about it. Fills *answer only when it returns true.
bool WebService::passcodePaused(const QString& device, QHttpServerResponse* answer) {
    const qint64 pause = m_limits.passcodePause(device, now());
    if (pause <= 0) return false;
    *answer = refusal(QString::fromUtf8("Troppi codici errati da questo telefono: riprovare tra %1 "
                                        "secondi.")
                          .arg((pause + 999) / 1000),
                      Status::TooManyRequests);
    return true;
}

// Shared by openButt and sendScores, so guesses made through either one add up. The log receives
// the device only, not the code that was tried.
QHttpServerResponse WebService::wrongPasscode(const QString& device) {
    const qint64 pause = m_limits.wrongPasscode(device, now());
    m_phones->LogRefusedPasscode(device);
    if (pause > 0)
        return refusal(QString::fromUtf8("Codice non valido. Troppi codici errati da questo "
                                         "telefono: riprovare tra %1 secondi.")
                           .arg((pause + 999) / 1000),
                       Status::TooManyRequests);
    return refusal(QString::fromUtf8("Codice non valido: controllare il codice stampato sulla "
                                     "busta della piazzola."),
                   Status::Forbidden);
}

namespace {

// What every form's request must be: JSON from one of this service's own pages. A page of
// another site can make a phone's browser post to the club's address, but only as a plain form
// (no JSON type, no header of ours without the browser asking first, which is never answered)
// and with its own origin.
std::optional<QString> formRefusal(const QHttpServerRequest& request, qint64 maxBody) {
    if (request.body().size() > maxBody) return QStringLiteral("Richiesta troppo grande.");
    // A prefix is enough, as browsers may add "; charset=utf-8" after the type.
    if (!header(request, "Content-Type").startsWith("application/json"))
        return QStringLiteral("Richiesta non valida.");
    const QByteArray origin = header(request, "Origin");
    // A request without an Origin passes this step, as not every client sends one. The comparison
    // is with the Host the phone itself used, so it works for whichever of the computer's
    // addresses was opened.
    if (!origin.isEmpty() && origin != "http://" + header(request, "Host"))
        return QString::fromUtf8("Richiesta da un'altra pagina: rifiutata.");
    // Only its presence counts here. openButt accepts any value, since the page has no token yet;
    // sendScores goes on to check it with tokenValid.
    if (header(request, "X-Trivola").isEmpty()) return QStringLiteral("Richiesta non valida.");
    return std::nullopt;
}

// Empty for broken JSON and also for valid JSON that is not an object, such as a list.
std::optional<QJsonObject> bodyObject(const QHttpServerRequest& request) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace

// The key under which connections, requests and wrong passcodes are counted. An IPv4 address that
// arrives in its IPv6-mapped form gives the same text as the plain one, so a device does not get
// two allowances.
QString WebService::deviceOf(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped || address.protocol() == QAbstractSocket::IPv4Protocol)
        return QHostAddress(v4).toString();
    // Only the first 8 of the 16 bytes are used, in four groups: bytes 0x20 and 0x01 give "2001".
    // A device can change the rest of its address freely within its network, which would otherwise
    // win it a new allowance each time.
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    QStringList groups;
    for (int i = 0; i < 8; i += 2) groups << QString::number(v6[i] << 8 | v6[i + 1], 16);
    return groups.join(u':') + QStringLiteral("::/64");
}

// The time of issue, a dot and a keyed hash over competition, butt, passcode and that time.
// Nothing is stored: tokenValid computes the token again from the same parts, so a token for one
// butt or an old passcode does not fit another.
QByteArray WebService::formToken(qint64 butt, const QString& passcode, qint64 issued) const {
    const QByteArray message = QByteArray::number(m_competition) + '|' + QByteArray::number(butt) +
                               '|' + passcode.toUtf8() + '|' + QByteArray::number(issued);
    return QByteArray::number(issued) + '.' +
           QMessageAuthenticationCode::hash(message, m_secret, QCryptographicHash::Sha256)
               .toHex();
}

bool WebService::tokenValid(const QByteArray& token, qint64 butt, const QString& passcode) const {
    const qsizetype dot = token.indexOf('.');
    // A real token has about 75 characters: ten digits, the dot and 64 hex digits. Much longer
    // input is dropped before any hashing.
    if (dot <= 0 || token.size() > 200) return false;
    bool ok = false;
    const qint64 issued = token.left(dot).toLongLong(&ok);
    if (!ok) return false;
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    // A minute of tolerance towards the future lets a small step back of the computer's clock
    // pass. A token 21600 seconds old is still accepted, one of 21601 is not.
    if (issued > nowSecs + 60 || nowSecs - issued > kTokenLifeSecs) return false;
    // Built from the parsed number, so a time written in another way, such as with a leading plus
    // sign, gives a different text and fails below.
    const QByteArray expected = formToken(butt, passcode, issued);
    // compared in full whatever differs first, so the time taken tells nothing
    if (expected.size() != token.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ token[i]);
    return diff == 0;
}

// The butt as the page draws it, used for opening it and again in the answer to a send. Each call
// puts in a new token, so a phone that keeps sending does not run into the end of the token's
// life.
QJsonObject WebService::buttJson(const PhoneButt& butt, const QString& passcode) {
    QJsonArray columns;
    // Must stay in the order of kColumns, as both are read with the same index. The last two take
    // the competition's own names when it has them.
    const QString titles[] = {QStringLiteral("Punti"),  QStringLiteral("Spot"),
                              QStringLiteral("Super"),  QStringLiteral("Frecce"),
                              butt.name1.isEmpty() ? QStringLiteral("Spc1") : butt.name1,
                              butt.name2.isEmpty() ? QStringLiteral("Spc2") : butt.name2};
    for (int i = 0; i < entry::ScoreCount; ++i)
        if (butt.uses(i))
            columns.append(QJsonObject{{QStringLiteral("chiave"), QLatin1String(kColumns[i])},
                                       {QStringLiteral("titolo"), titles[i]}});
    QJsonArray archers;
    for (const scoring::PhoneArcher& a : butt.archers) {
        QJsonObject scores;
        for (int i = 0; i < entry::ScoreCount; ++i)
            if (butt.uses(i)) scores.insert(QLatin1String(kColumns[i]), scoreJson(a.scores.value(i)));
        archers.append(QJsonObject{{QStringLiteral("tessera"), a.card},
                                   {QStringLiteral("nome"), a.name},
                                   {QStringLiteral("classe"), a.klass},
                                   {QStringLiteral("tira"), a.shooting},
                                   {QStringLiteral("punteggi"), scores}});
    }
    return QJsonObject{
        {QStringLiteral("piazzola"), butt.butt},
        {QStringLiteral("stato"), scoring::ButtPhones::StateText(butt.state)},
        {QStringLiteral("confermata"), butt.state == scoring::PhoneState::Confirmed},
        {QStringLiteral("colonne"), columns},
        {QStringLiteral("arcieri"), archers},
        {QStringLiteral("versione"), butt.version},
        {QStringLiteral("modulo"), QString::fromLatin1(formToken(
                                       butt.butt, passcode, QDateTime::currentSecsSinceEpoch()))}};
}

// Checks go from cheap to costly, and the pause comes before the database is asked. A malformed
// request is refused without counting as a wrong passcode.
QHttpServerResponse WebService::openButt(const QHttpServerRequest& request,
                                         const QString& device) {
    if (const auto why = formRefusal(request, m_settings.maxBody))
        return refusal(*why, Status::BadRequest);
    QHttpServerResponse paused(Status::TooManyRequests);
    if (passcodePaused(device, &paused)) return paused;
    const auto body = bodyObject(request);
    if (!body || !body->value(QStringLiteral("codice")).isString())
        return refusal(QStringLiteral("Richiesta non valida."), Status::BadRequest);
    const QString code =
        scoring::ButtPhones::Normalized(body->value(QStringLiteral("codice")).toString());
    // 0 stands for no such butt. A code that is empty once normalized skips the lookup but still
    // counts as a wrong try.
    const qint64 butt = code.isEmpty() ? 0 : m_phones->ButtOf(code);
    if (butt == 0) return wrongPasscode(device);
    return json(buttJson(m_phones->Read(butt), code));
}

// Returns a refusal, or nothing once the send is queued. Until the queueing the responder is left
// untouched, so every early return can still be answered by the caller. The whole request is
// refused on the first bad line; no part of it is queued.
std::optional<QHttpServerResponse> WebService::sendScores(const QHttpServerRequest& request,
                                                          const QString& device,
                                                          QHttpServerResponder& responder) {
    if (const auto why = formRefusal(request, m_settings.maxBody))
        return refusal(*why, Status::BadRequest);
    QHttpServerResponse paused(Status::TooManyRequests);
    if (passcodePaused(device, &paused)) return paused;
    const auto body = bodyObject(request);
    const QString invalid = QStringLiteral("Richiesta non valida.");
    if (!body) return refusal(invalid, Status::BadRequest);
    // Unknown keys are refused and not ignored, so a misspelt one cannot lose data unnoticed.
    for (auto it = body->begin(); it != body->end(); ++it)
        if (it.key() != QLatin1String("codice") && it.key() != QLatin1String("versione") &&
            it.key() != QLatin1String("righe"))
            return refusal(invalid, Status::BadRequest);
    const QJsonValue codeValue = body->value(QStringLiteral("codice"));
    const QJsonValue versionValue = body->value(QStringLiteral("versione"));
    const QJsonValue linesValue = body->value(QStringLiteral("righe"));
    // The sizes are bounded before any line is read: at most 40 lines and 64 characters of
    // version.
    if (!codeValue.isString() || !versionValue.isString() || !linesValue.isArray() ||
        linesValue.toArray().size() > kMaxLines || versionValue.toString().size() > 64)
        return refusal(invalid, Status::BadRequest);
    const QString code = scoring::ButtPhones::Normalized(codeValue.toString());
    const qint64 butt = code.isEmpty() ? 0 : m_phones->ButtOf(code);
    if (butt == 0) return wrongPasscode(device);
    // After the passcode, because the token is tied to the butt that the passcode opens. A failure
    // here does not count as a wrong passcode: the code was right.
    if (!tokenValid(header(request, "X-Trivola"), butt, code))
        return refusal(QString::fromUtf8("Il modulo è scaduto o non viene da questa pagina: "
                                         "riaprire la piazzola con il suo codice."),
                       Status::Forbidden);

    QVector<scoring::PhoneLine> lines;
    for (const QJsonValue& v : linesValue.toArray()) {
        if (!v.isObject()) return refusal(invalid, Status::BadRequest);
        const QJsonObject o = v.toObject();
        scoring::PhoneLine line;
        QVariant card;
        // Unlike a score, the card may not be null, as it says whose line this is.
        if (!scoreValue(o.value(QStringLiteral("tessera")), &card) || db::isNullValue(card))
            return refusal(invalid, Status::BadRequest);
        line.card = card.toLongLong();
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = it.key() == QLatin1String("tessera");
            for (const char* c : kColumns) known = known || it.key() == QLatin1String(c);
            if (!known) return refusal(invalid, Status::BadRequest);
        }
        // Goes through kColumns and not through the keys sent, so the scores always have six
        // entries in the fixed order, with a null for each one left out.
        for (const char* c : kColumns) {
            QVariant value;
            if (!scoreValue(o.value(QLatin1String(c)), &value))
                return refusal(QString::fromUtf8("Il punteggio '%1' della tessera %2 non è un "
                                                 "numero intero.")
                                   .arg(QLatin1String(c))
                                   .arg(line.card),
                               Status::BadRequest);
            line.scores << value;
        }
        lines << line;
    }
    // The parts in braces are evaluated from left to right, so the socket is read before the
    // responder is moved away. The guarded pointer turns null if the phone's connection is
    // destroyed while the send waits.
    auto pending = std::make_unique<PendingSend>(PendingSend{
        scoring::PhoneSend{code, versionValue.toString(), lines, device}, butt, code,
        QPointer<QTcpSocket>(responder.socket()), std::move(responder)});
    m_pending.push_back(std::move(pending));
    if (!m_batch.isActive()) m_batch.start();
    return std::nullopt;
}

namespace {

// Saved and Unchanged both take the default, as in either case the phone's scores are what is
// stored. An outcome that is not a success needs its own case here.
Status statusOf(PhoneAnswer::Outcome outcome) {
    switch (outcome) {
        case PhoneAnswer::Outcome::Stale:
            return Status::Conflict;
        case PhoneAnswer::Outcome::Closed:
            return Status::Locked;
        case PhoneAnswer::Outcome::Refused:
            return Status::UnprocessableEntity;
        default:
            return Status::Ok;
    }
}

}  // namespace

// Stores the queued sends with a single call, answers each phone and then refreshes the results.
// The answers must come back in the order of the sends, since both are matched by index.
void WebService::writeBatch() {
    std::vector<std::unique_ptr<PendingSend>> batch;
    // Takes the whole queue, so that sends arriving from now on collect in an empty one and start
    // a batch of their own.
    batch.swap(m_pending);
    if (batch.empty() || !m_phones) return;
    QVector<scoring::PhoneSend> sends;
    for (const auto& p : batch) sends << p->send;
    QVector<PhoneAnswer> results;
    bool failed = false;
    try {
        results = m_phones->SubmitAll(sends);
    } catch (const std::exception& e) {
        // nothing of the batch is stored; the engine's English goes to the log only
        qWarning("Servizio in rete, /api/invia: %s", e.what());
        failed = true;
    }
    QVector<qint64> saved;
    for (size_t i = 0; i < batch.size(); ++i) {
        PendingSend& p = *batch[i];
        QHttpServerResponse answer = refusal(kDatabaseTrouble, Status::ServiceUnavailable);
        if (!failed) {
            const PhoneAnswer& result = results[static_cast<qsizetype>(i)];
            // Noted before the check of the connection below, so a butt whose phone has gone is
            // still announced.
            if (result.outcome == PhoneAnswer::Outcome::Saved) saved << p.butt;
            QJsonObject body{{QStringLiteral("esito"), outcomeName(result.outcome)},
                             {QStringLiteral("messaggio"), result.message}};
            // Butt 0 means that the answer carries no butt to show; the page then gets the outcome
            // and the message only.
            if (result.butt.butt != 0)
                body.insert(QStringLiteral("piazzola"), buttJson(result.butt, p.code));
            answer = json(body, statusOf(result.outcome));
        }
        // a phone that hung up meanwhile has its scores stored all the same
        if (!p.socket || p.socket->state() != QAbstractSocket::ConnectedState) continue;
        reply(p.responder, std::move(answer));
        p.socket->flush();  // on its way now, not after the results are read again below
    }
    // Without a saved send the results cannot have changed through this batch, and the timer will
    // do for the rest.
    if (saved.isEmpty()) return;
    poll();  // the results show them at once
    // Comes after poll(), so that the published results are refreshed before listeners react. A
    // butt saved by two sends of the batch is announced twice.
    for (const qint64 butt : saved) emit scoresFromPhone(butt);
}

}  // namespace web
