#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QTcpSocket>
#include <QTest>

#include "core/QrCode.h"

// What the phones' service takes from the libraries the Windows folder carries beside the
// program (libqrencode, Qt Network, Qt HTTP Server), tried where they run: a library built wrong
// for Windows still links, and fails only here.

namespace {

// The modules row by row as '1' and '0', hashed: the same text must give the same code on
// Windows as on Linux, or a phone reads another address off the desk's panel.
QByteArray modulesHash(const core::QrCode& code) {
    QByteArray bits;
    for (int y = 0; y < code.size(); ++y)
        for (int x = 0; x < code.size(); ++x) bits += code.dark(x, y) ? '1' : '0';
    return QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex();
}

struct QrCase {
    const char* name;
    const char* text;
    int size;
    const char* sha1;  // libqrencode 4.1.1 on Linux, medium error correction
};

class QrCodeOnWindows : public ::testing::TestWithParam<QrCase> {};

TEST_P(QrCodeOnWindows, GivesTheCodeLinuxGives) {
    const QrCase& c = GetParam();
    const core::QrCode code(QString::fromUtf8(c.text));
    ASSERT_EQ(code.size(), c.size);
    EXPECT_EQ(modulesHash(code), QByteArray(c.sha1));
    const QImage picture = code.image(3);
    EXPECT_EQ(picture.width(), (c.size + 2 * core::QrCode::QuietZone) * 3);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QrCodeOnWindows,
    ::testing::Values(
        QrCase{"ServiceAddress", "http://192.168.1.20:8080/risultati", 29,
               "aea4744b08caf38904480e2f7beb1eb4d6798132"},
        QrCase{"AccentedPasscodeLine", "Piazzola 12 \xc2\xb7 codice 4821", 25,
               "fd8cc6a8873c2a655ea91cd1167466e5d2d5f28b"}),
    [](const ::testing::TestParamInfo<QrCase>& info) { return std::string(info.param.name); });

// Qt's HTTP server listens on this computer and answers a request over a real socket: winsock,
// Qt Network and Qt HTTP Server as the service uses them.
TEST(HttpServerOnWindows, AnswersARequestOnLoopback) {
    QHttpServer server;
    server.route("/prova", [] { return QStringLiteral("Classifica aggiornata: è così"); });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0) << "il server non ascolta";

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(10000)) << socket.errorString().toStdString();
    socket.write("GET /prova HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // the server answers in this thread's event loop: keep it turning until the reply is whole
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState ||
               answer.contains(QStringLiteral("così").toUtf8());
    }, 10000);
    answer += socket.readAll();
    ASSERT_TRUE(closed) << answer.toStdString();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("Classifica aggiornata: è così").toUtf8()))
        << answer.toStdString();
}

}  // namespace
