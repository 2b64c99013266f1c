#include "platform/TcpConnections.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace razu;

namespace {

int noDelay(qintptr descriptor) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
}

const QHostAddress local(QStringLiteral("127.0.0.1"));
const QHostAddress otherLocal(QStringLiteral("127.0.0.2"));

// A server on every local IPv4 address, and connections to it: one to 127.0.0.1 and one to
// 127.0.0.2, on the same port, with the server's end of the first accepted.
struct Links {
    QTcpServer server;
    QTcpSocket toLocal;
    QTcpSocket toOther;
    std::unique_ptr<QTcpSocket> accepted;

    bool open() {
        if (!server.listen(QHostAddress::AnyIPv4)) return false;
        toLocal.connectToHost(local, server.serverPort());
        if (!toLocal.waitForConnected(5000) || !server.waitForNewConnection(5000)) return false;
        accepted.reset(server.nextPendingConnection());
        toOther.connectToHost(otherLocal, server.serverPort());
        return accepted && toOther.waitForConnected(5000);
    }
    quint16 port() const { return server.serverPort(); }
};

} // namespace

class TestTcpConnections : public QObject {
    Q_OBJECT
private slots:
    // Only the connections to one of the given addresses on the port change: not those to
    // another address on the same port or to another port, and not the accepting side.
    void changesOnlyConnectionsToThosePeers() {
        Links links;
        QVERIFY(links.open());
        QCOMPARE(noDelay(links.toLocal.socketDescriptor()), 0);

        QCOMPARE(platform::setNoDelayOnConnections({}, links.port()), 0);
        QCOMPARE(
            platform::setNoDelayOnConnections({QHostAddress(QStringLiteral("::1"))}, links.port()),
            0);
        QCOMPARE(platform::setNoDelayOnConnections({local}, quint16(links.port() + 1)), 0);
        // A host name's addresses, as a look-up gives them.
        QCOMPARE(platform::setNoDelayOnConnections({QHostAddress(QStringLiteral("::1")), local},
                                                   links.port()),
                 1);
        QCOMPARE(noDelay(links.toLocal.socketDescriptor()), 1);
        QCOMPARE(noDelay(links.toOther.socketDescriptor()), 0);
        QCOMPARE(noDelay(links.accepted->socketDescriptor()), 0);
        // Already without delay: nothing more to change.
        QCOMPARE(platform::setNoDelayOnConnections({local}, links.port()), 0);

        // An IPv4 peer matches its IPv6-mapped form.
        QCOMPARE(platform::setNoDelayOnConnections(
                     {QHostAddress(QStringLiteral("::ffff:127.0.0.2"))}, links.port()),
                 1);
        QCOMPARE(noDelay(links.toOther.socketDescriptor()), 1);
    }

    // Another thread keeps swapping what one descriptor number stands for between a
    // connection to the peer and one to another address: the other connection never gets
    // the option, however the swaps fall between the check and the change.
    void aDescriptorSwappedMeanwhileIsNotChanged() {
        // The number that is swapped lies below the connections' own, so the scan reaches it
        // while the peer's connection still needs the option.
        const int swapped = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(swapped >= 0);
        Links links;
        QVERIFY(links.open());
        const int toLocal = int(links.toLocal.socketDescriptor());
        const int toOther = int(links.toOther.socketDescriptor());
        QVERIFY(swapped < toLocal && swapped < toOther);

        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                ::dup2(toLocal, swapped);
                ::dup2(toOther, swapped);
            }
        });
        int wrong = 0;
        const int off = 0;
        for (int i = 0; i < 5000 && !wrong; ++i) {
            ::setsockopt(toLocal, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
            platform::setNoDelayOnConnections({local}, links.port());
            if (noDelay(toOther) != 0) ++wrong;
        }
        stop = true;
        swapper.join();
        ::close(swapped);
        QCOMPARE(wrong, 0);
        QCOMPARE(noDelay(toLocal), 1);
    }

    // Only sockets are touched: a file's POSIX record lock, which closing any descriptor of
    // the file would drop, is still there for another process to see.
    void aFilesRecordLockStays() {
        QTemporaryFile file;
        QVERIFY(file.open());
        const int locked = file.handle();
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(locked, F_SETLK, &lock), 0);
        // Another process asks whether it could lock the file too: its exit status says.
        const auto heldForOthers = [locked] {
            const pid_t child = ::fork();
            if (child == 0) {
                struct flock probe {};
                probe.l_type = F_WRLCK;
                probe.l_whence = SEEK_SET;
                ::_exit(::fcntl(locked, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? 1 : 0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) && WEXITSTATUS(status) == 1;
        };
        QVERIFY(heldForOthers());

        Links links;
        QVERIFY(links.open());
        QCOMPARE(platform::setNoDelayOnConnections({local}, links.port()), 1);
        QCOMPARE(noDelay(links.toLocal.socketDescriptor()), 1);
        QVERIFY(heldForOthers());
    }
};

QTEST_GUILESS_MAIN(TestTcpConnections)
#include "TestTcpConnections.moc"
