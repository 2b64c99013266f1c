#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace razu::test {

// A small X session manager (XSMP over ICE) for the tests: it listens on the local
// transports, registers the clients that connect (the address goes into their
// $SESSION_MANAGER), and sends them what a desktop's manager sends: a save of the session
// (a checkpoint, or the save before a logout) and the end of the session. Runs on the
// thread that made it, from its event loop; the clients must be other processes.
class TestSessionManager : public QObject {
    Q_OBJECT
public:
    TestSessionManager();
    ~TestSessionManager() override;

    // Whether it listens; address() is then its network ids.
    bool listening() const { return !address_.isEmpty(); }
    QByteArray address() const { return address_; }

    // Clients registered so far, and those still connected.
    int registered() const { return registered_; }
    int connected() const;
    // The properties the clients set, as "name=value" with list values joined by spaces.
    QStringList properties() const { return properties_; }

    // Asks every connected client to save: a checkpoint (shutdown false) or the save before
    // the session ends (shutdown true). Both "save type both", as desktops send them.
    void saveYourself(bool shutdown);
    // Answers to save requests so far, and how many of them said success.
    int savesDone() const { return savesDone_; }
    int savesSucceeded() const { return savesSucceeded_; }
    // Ends the session for every connected client.
    void die();
    // Sends every connected client the first half of a message and nothing more, as a
    // manager that hangs while it writes.
    void stopMidMessage();

private:
    struct Client;
    void accept(int listener);
    void watch(Client* client);

    QByteArray address_;
    int listenCount_ = 0;
    void* listenObjects_ = nullptr; // IceListenObj*
    std::vector<std::unique_ptr<QSocketNotifier>> listeners_;
    std::vector<std::unique_ptr<Client>> clients_;
    int registered_ = 0;
    int savesDone_ = 0;
    int savesSucceeded_ = 0;
    QStringList properties_;
};

// A session manager that takes connections and never answers, as a hung one does. Its
// address is a TCP one on the loopback.
class SilentSessionManager : public QObject {
    Q_OBJECT
public:
    SilentSessionManager();
    ~SilentSessionManager() override;

    bool listening() const;
    QByteArray address() const;
    // Connections taken so far (all of them still open).
    int accepted() const { return int(held_.size()); }

private:
    std::unique_ptr<QTcpServer> server_;
    std::vector<std::unique_ptr<QTcpSocket>> held_;
};

} // namespace razu::test
