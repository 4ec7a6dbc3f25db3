/*
 * Sends HTTP requests to a server on this machine and gathers the replies for tests. get, post and
 * postJson lead to request, which has raw write the message and gives it to together as a batch of
 * one; raw and rawJson also let a caller prepare a larger batch. together connects all sockets,
 * then writes all requests, then collects the answers, and the waits between run the event loop
 * that moves the sockets on.
 */
#pragma once

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QList>
#include <QVector>
#include <memory>
#include <vector>
#include <QTcpSocket>
#include <QTest>
#include <utility>

namespace web::test {

struct Reply {
    int status = 0;  // 0: no answer (the connection was refused or dropped)
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first match wins; a missing header and an empty one both give an empty result.
    QByteArray header(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
    // A body that is not a JSON object gives an empty one.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A plain HTTP/1.1 client on the loopback that keeps the event loop turning while it waits, so
// that a service in the same thread answers it. Each request has a connection of its own.
class HttpClient {
  public:
    explicit HttpClient(quint16 port) : m_port(port) {}

    Reply get(const QByteArray& path, const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        return request("GET", path, {}, headers);
    }
    Reply post(const QByteArray& path, const QByteArray& body,
               const QList<std::pair<QByteArray, QByteArray>>& headers) {
        return request("POST", path, body, headers);
    }
    // JSON as the service's own pages send it.
    Reply postJson(const QByteArray& path, const QJsonObject& body, const QByteArray& token = "1") {
        return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                    {{"Content-Type", "application/json"}, {"X-Trivola", token}});
    }

    QByteArray raw(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                   const QList<std::pair<QByteArray, QByteArray>>& headers) const {
        QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                       QByteArray::number(m_port) + "\r\n";
        for (const auto& h : headers) r += h.first + ": " + h.second + "\r\n";
        // A POST states its length even when the body is empty, as 0.
        if (!body.isEmpty() || method == "POST")
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }
    QByteArray rawJson(const QByteArray& path, const QJsonObject& body,
                       const QByteArray& token = "1") const {
        return raw("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                   {{"Content-Type", "application/json"}, {"X-Trivola", token}});
    }

    Reply request(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                  const QList<std::pair<QByteArray, QByteArray>>& headers) {
        return together({raw(method, path, body, headers)}).value(0);
    }

    // Every request on a connection of its own, all written before any answer is read: as many
    // phones sending at the same moment. elapsedMs, when given, gets each answer's time.
    QVector<Reply> together(const QVector<QByteArray>& requests,
                            QVector<qint64>* elapsedMs = nullptr) {
        // The unique_ptr makes this type impossible to copy, so the vector below is created at its
        // final size.
        struct Exchange {
            std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
            QByteArray got;
            Reply reply;
            qsizetype headEnd = -1;
            qint64 length = -1;
            bool done = false;
            qint64 ms = -1;
        };
        QElapsedTimer clock;
        clock.start();
        std::vector<Exchange> all(static_cast<size_t>(requests.size()));
        for (Exchange& e : all) e.socket->connectToHost(QHostAddress::LocalHost, m_port);
        // Waits until each socket is connected or has failed. One still connecting after 10
        // seconds counts as done and keeps status 0.
        QTest::qWaitFor([&] {
            for (Exchange& e : all)
                if (e.socket->state() != QAbstractSocket::ConnectedState &&
                    e.socket->state() != QAbstractSocket::UnconnectedState)
                    return false;
            return true;
        }, 10000);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].socket->state() == QAbstractSocket::ConnectedState)
                all[i].socket->write(requests[static_cast<int>(i)]);
            else
                all[i].done = true;
        QTest::qWaitFor([&] {
            bool finished = true;
            for (Exchange& e : all) {
                if (e.done) continue;
                // Reading comes before the state check below, so bytes that arrive together with
                // the close are kept.
                e.got += e.socket->readAll();
                if (e.headEnd < 0) {
                    e.headEnd = e.got.indexOf("\r\n\r\n");
                    if (e.headEnd >= 0) {
                        const QList<QByteArray> lines = e.got.left(e.headEnd).split('\n');
                        // Starts at 1 to pass over the status line; trimmed removes the carriage
                        // return that splitting at the newline leaves.
                        for (int i = 1; i < lines.size(); ++i) {
                            const QByteArray l = lines[i].trimmed();
                            const qsizetype colon = l.indexOf(':');
                            if (colon > 0)
                                e.reply.headers.append(
                                    {l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
                        }
                        const QByteArray size = e.reply.header("Content-Length");
                        // Without a Content-Length the reply is taken to have no body and ends
                        // with its head.
                        e.length = size.isEmpty() ? 0 : size.toLongLong();
                        // "HTTP/1.1 200 OK" gives 200, the second word.
                        e.reply.status = lines.value(0).split(' ').value(1).toInt();
                    }
                }
                // With the head ending at 90 and a length of 20, the answer is complete at 90 + 4
                // + 20 = 114 bytes. A closed connection ends it too, with whatever body has come.
                if ((e.headEnd >= 0 && e.got.size() - e.headEnd - 4 >= e.length) ||
                    e.socket->state() == QAbstractSocket::UnconnectedState) {
                    e.done = true;
                    e.ms = clock.elapsed();
                    if (e.headEnd >= 0) e.reply.body = e.got.mid(e.headEnd + 4, e.length);
                    if (e.headEnd < 0) e.reply.status = 0;
                } else {
                    finished = false;
                }
            }
            return finished;
        }, 60000);
        QVector<Reply> replies;
        // Replies keep the order of the requests. A time of -1 marks one that never connected or
        // did not finish within the 60 seconds.
        for (Exchange& e : all) {
            replies << e.reply;
            if (elapsedMs) *elapsedMs << e.ms;
        }
        return replies;
    }

  private:
    quint16 m_port;
};

}  // namespace web::test
