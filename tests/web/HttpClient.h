#pragma once

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QTest>
#include <utility>

namespace web::test {

struct Reply {
    int status = 0;  // 0: no answer (the connection was refused or dropped)
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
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

    Reply request(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                  const QList<std::pair<QByteArray, QByteArray>>& headers) {
        Reply reply;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState ||
                                          socket.state() == QAbstractSocket::UnconnectedState; },
                             5000) ||
            socket.state() != QAbstractSocket::ConnectedState)
            return reply;
        QByteArray raw = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                         QByteArray::number(m_port) + "\r\n";
        for (const auto& h : headers) raw += h.first + ": " + h.second + "\r\n";
        if (!body.isEmpty() || method == "POST")
            raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        raw += "\r\n" + body;
        socket.write(raw);
        QByteArray got;
        qsizetype headEnd = -1;
        qint64 length = -1;
        QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                if (headEnd < 0) {
                    headEnd = got.indexOf("\r\n\r\n");
                    if (headEnd >= 0) {
                        const QList<QByteArray> lines = got.left(headEnd).split('\n');
                        for (int i = 1; i < lines.size(); ++i) {
                            const QByteArray l = lines[i].trimmed();
                            const qsizetype colon = l.indexOf(':');
                            if (colon > 0)
                                reply.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
                        }
                        const QByteArray size = reply.header("Content-Length");
                        length = size.isEmpty() ? 0 : size.toLongLong();
                        reply.status = lines.value(0).split(' ').value(1).toInt();
                    }
                }
                if (headEnd >= 0 && got.size() - headEnd - 4 >= length) return true;
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        if (headEnd >= 0) reply.body = got.mid(headEnd + 4, length);
        return reply;
    }

  private:
    quint16 m_port;
};

}  // namespace web::test
