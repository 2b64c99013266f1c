#include "support/TestSessionManager.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace razu::test {

namespace {

Bool anyHost(char*) {
    return True;
}

void ignoreIOError(IceConn) {}

} // namespace

struct TestSessionManager::Client {
    TestSessionManager* manager = nullptr;
    IceConn ice = nullptr;
    SmsConn sms = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    bool closed = false;

    static Status registerClient(SmsConn sms, SmPointer data, char*) {
        auto* client = static_cast<Client*>(data);
        char* id = SmsGenerateClientID(sms);
        const Status status = SmsRegisterClientReply(sms, id);
        std::free(id);
        ++client->manager->registered_;
        return status;
    }
    static void saveYourselfDone(SmsConn, SmPointer data, Bool success) {
        auto* manager = static_cast<Client*>(data)->manager;
        ++manager->savesDone_;
        if (success) ++manager->savesSucceeded_;
    }
    static void closeConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
        auto* client = static_cast<Client*>(data);
        SmFreeReasons(count, reasons);
        client->closed = true;
        client->notifier->setEnabled(false);
        SmsCleanUp(sms);
        client->sms = nullptr;
    }
    static void setProperties(SmsConn, SmPointer data, int count, SmProp** props) {
        auto* client = static_cast<Client*>(data);
        for (int i = 0; i < count; ++i) {
            QStringList values;
            for (int v = 0; v < props[i]->num_vals; ++v) {
                const SmPropValue& value = props[i]->vals[v];
                if (QByteArray(props[i]->type) == SmCARD8 && value.length == 1)
                    values << QString::number(int(static_cast<unsigned char*>(value.value)[0]));
                else
                    values << QString::fromLocal8Bit(static_cast<char*>(value.value), value.length);
            }
            client->manager->properties_ << QString::fromLatin1(props[i]->name) + QLatin1Char('=') +
                                                values.join(QLatin1Char(' '));
            SmFreeProperty(props[i]);
        }
        std::free(props);
    }
    static void ignore(SmsConn, SmPointer) {}

    static Status newClient(SmsConn sms, SmPointer data, unsigned long* mask,
                            SmsCallbacks* callbacks, char**) {
        auto* manager = static_cast<TestSessionManager*>(data);
        Client* client = nullptr;
        for (const auto& candidate : manager->clients_)
            if (candidate->ice == SmsGetIceConnection(sms)) client = candidate.get();
        if (!client) return 0;
        client->sms = sms;
        *mask = SmsRegisterClientProcMask | SmsSaveYourselfDoneProcMask |
                SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsInteractRequestProcMask |
                SmsInteractDoneProcMask | SmsSaveYourselfRequestProcMask |
                SmsSaveYourselfP2RequestProcMask | SmsDeletePropertiesProcMask |
                SmsGetPropertiesProcMask;
        *callbacks = SmsCallbacks{};
        callbacks->register_client = {&registerClient, client};
        callbacks->save_yourself_done = {&saveYourselfDone, client};
        callbacks->close_connection = {&closeConnection, client};
        callbacks->set_properties = {&setProperties, client};
        callbacks->interact_request = {[](SmsConn, SmPointer, int) {}, client};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, client};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {},
                                            client};
        callbacks->save_yourself_phase2_request = {&ignore, client};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i)
                                                std::free(names[i]);
                                            std::free(names);
                                        },
                                        client};
        callbacks->get_properties = {&ignore, client};
        return 1;
    }
};

TestSessionManager::TestSessionManager() {
    IceSetIOErrorHandler(&ignoreIOError);
    std::array<char, 256> error{};
    if (!SmsInitialize("razu-test", "1.0", &Client::newClient, this, &anyHost, int(error.size()),
                       error.data()))
        return;
    IceListenObj* objects = nullptr;
    if (!IceListenForConnections(&listenCount_, &objects, int(error.size()), error.data())) return;
    listenObjects_ = objects;
    for (int i = 0; i < listenCount_; ++i) {
        IceSetHostBasedAuthProc(objects[i], &anyHost);
        auto notifier = std::make_unique<QSocketNotifier>(IceGetListenConnectionNumber(objects[i]),
                                                          QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this, i] { accept(i); });
        listeners_.push_back(std::move(notifier));
    }
    char* ids = IceComposeNetworkIdList(listenCount_, objects);
    address_ = QByteArray(ids);
    std::free(ids);
}

TestSessionManager::~TestSessionManager() {
    for (const auto& client : clients_) {
        client->notifier.reset();
        if (client->sms) SmsCleanUp(client->sms);
        if (!client->ice) continue;
        // Closed at once, without asking a peer that may be gone already.
        IceSetShutdownNegotiation(client->ice, False);
        IceCloseConnection(client->ice);
    }
    listeners_.clear();
    if (listenObjects_) IceFreeListenObjs(listenCount_, static_cast<IceListenObj*>(listenObjects_));
}

int TestSessionManager::connected() const {
    int count = 0;
    for (const auto& client : clients_)
        if (client->sms && !client->closed) ++count;
    return count;
}

void TestSessionManager::accept(int listener) {
    IceAcceptStatus status;
    IceConn ice =
        IceAcceptConnection(static_cast<IceListenObj*>(listenObjects_)[listener], &status);
    if (!ice || status != IceAcceptSuccess) return;
    auto client = std::make_unique<Client>();
    client->manager = this;
    client->ice = ice;
    watch(client.get());
    clients_.push_back(std::move(client));
}

void TestSessionManager::watch(Client* client) {
    client->notifier =
        std::make_unique<QSocketNotifier>(IceConnectionNumber(client->ice), QSocketNotifier::Read);
    connect(client->notifier.get(), &QSocketNotifier::activated, this, [client] {
        if (client->closed) return;
        if (IceProcessMessages(client->ice, nullptr, nullptr) == IceProcessMessagesIOError) {
            client->notifier->setEnabled(false);
            client->closed = true;
        }
    });
}

void TestSessionManager::saveYourself(bool shutdown) {
    for (const auto& client : clients_)
        if (client->sms && !client->closed)
            SmsSaveYourself(client->sms, SmSaveBoth, shutdown ? True : False,
                            shutdown ? SmInteractStyleAny : SmInteractStyleNone, False);
}

void TestSessionManager::die() {
    for (const auto& client : clients_)
        if (client->sms && !client->closed) SmsDie(client->sms);
}

void TestSessionManager::stopMidMessage() {
    // Four of the eight bytes of a message header: the client has begun reading a message
    // whose rest never comes.
    const std::array<char, 4> start{1, 3, 0, 0};
    for (const auto& client : clients_)
        if (client->sms && !client->closed)
            (void)::write(IceConnectionNumber(client->ice), start.data(), start.size());
}

SilentSessionManager::SilentSessionManager()
    : server_(std::make_unique<QTcpServer>()) {
    connect(server_.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection())
            held_.emplace_back(socket);
    });
    server_->listen(QHostAddress::LocalHost);
}

SilentSessionManager::~SilentSessionManager() = default;

bool SilentSessionManager::listening() const {
    return server_->isListening();
}

QByteArray SilentSessionManager::address() const {
    return "tcp/127.0.0.1:" + QByteArray::number(server_->serverPort());
}

} // namespace razu::test
