#include "platform/TcpConnections.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

using namespace razu;

namespace {

int noDelay(qintptr descriptor) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
}

// A client connection to a local server, with the server's end accepted.
struct Link {
    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> accepted;

    bool open() {
        if (!server.listen(QHostAddress::LocalHost)) return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000)) return false;
        accepted.reset(server.nextPendingConnection());
        return accepted != nullptr;
    }
    quint16 port() const { return server.serverPort(); }
};

} // namespace

class TestTcpConnections : public QObject {
    Q_OBJECT
private slots:
    // Only the connections to the given peer change: not those to another port or address,
    // and not the accepting side of the same connection.
    void changesOnlyConnectionsToThatPeer() {
        Link a, b;
        QVERIFY(a.open());
        QVERIFY(b.open());
        QCOMPARE(noDelay(a.client.socketDescriptor()), 0);

        QCOMPARE(platform::setNoDelayOnConnections(QStringLiteral("127.0.0.2"), a.port()), 0);
        QCOMPARE(platform::setNoDelayOnConnections(QStringLiteral("::1"), a.port()), 0);
        QCOMPARE(platform::setNoDelayOnConnections(QStringLiteral("127.0.0.1"), a.port()), 1);
        QCOMPARE(noDelay(a.client.socketDescriptor()), 1);
        QCOMPARE(noDelay(a.accepted->socketDescriptor()), 0);
        QCOMPARE(noDelay(b.client.socketDescriptor()), 0);
        // Already without delay: nothing more to change.
        QCOMPARE(platform::setNoDelayOnConnections(QStringLiteral("127.0.0.1"), a.port()), 0);

        // A host name matches any peer on the port.
        QCOMPARE(platform::setNoDelayOnConnections(QStringLiteral("localhost"), b.port()), 1);
        QCOMPARE(noDelay(b.client.socketDescriptor()), 1);
        QCOMPARE(noDelay(b.accepted->socketDescriptor()), 0);
    }
};

QTEST_GUILESS_MAIN(TestTcpConnections)
#include "TestTcpConnections.moc"
