#include "platform/linux/XsmpSessionClient.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace razu::platform {

namespace {

const char* const kVariable = "SESSION_MANAGER";

// libICE's own handlers end the process on a broken connection or a protocol error; the
// program only loses its session manager then.
void iceIOError(IceConn) {}
void iceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {
    logLine(QStringLiteral("session manager: protocol error"));
}
void smcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer) {
    logLine(QStringLiteral("session manager: protocol error"));
}

void installHandlers() {
    static const bool done = [] {
        IceSetIOErrorHandler(&iceIOError);
        IceSetErrorHandler(&iceError);
        SmcSetErrorHandler(&smcError);
        return true;
    }();
    (void)done;
}

// One property of a list of texts (SmLISTofARRAY8) or one card (SmCARD8).
struct Property {
    QByteArray name;
    QByteArray type;
    std::vector<QByteArray> values;
};

QByteArray userName() {
    if (const passwd* entry = ::getpwuid(::getuid())) return QByteArray(entry->pw_name);
    return QByteArray::number(::getuid());
}

} // namespace

struct XsmpSessionClient::Private {
    SmcConn connection = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onDie;

    void setProperties() {
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        const std::array<Property, 5> properties{{
            {SmProgram, SmARRAY8, {program}},
            {SmUserID, SmARRAY8, {userName()}},
            {SmRestartCommand, SmLISTofARRAY8, {program}},
            {SmCloneCommand, SmLISTofARRAY8, {program}},
            {SmRestartStyleHint, SmCARD8, {QByteArray(1, char(SmRestartNever))}},
        }};
        std::vector<SmPropValue> values;
        std::vector<SmProp> props(properties.size());
        std::vector<SmProp*> list;
        std::size_t count = 0;
        for (const Property& property : properties)
            count += property.values.size();
        values.reserve(count);
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const Property& property = properties[i];
            SmProp& prop = props[i];
            prop.name = const_cast<char*>(property.name.constData());
            prop.type = const_cast<char*>(property.type.constData());
            prop.num_vals = int(property.values.size());
            prop.vals = values.data() + values.size();
            for (const QByteArray& value : property.values)
                values.push_back({int(value.size()), const_cast<char*>(value.constData())});
            list.push_back(&prop);
        }
        SmcSetProperties(connection, int(list.size()), list.data());
    }

    // Deferred calls check it, so one that runs after the client is gone does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // May run inside the notifier's own signal: the notifier goes on a later turn.
    void close() {
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (connection) SmcCloseConnection(connection, 0, nullptr);
        connection = nullptr;
    }

    static void saveYourself(SmcConn connection, SmPointer data, int, Bool, int, Bool) {
        // A checkpoint and the save before a logout alike: nothing to save, nothing to ask.
        static_cast<Private*>(data)->setProperties();
        SmcSaveYourselfDone(connection, True);
    }
    static void die(SmcConn, SmPointer data) {
        auto* self = static_cast<Private*>(data);
        // On a later turn, outside libSM's dispatch: goodbye, then the end of the session.
        onMain([self, alive = std::weak_ptr<bool>(self->alive)] {
            if (!alive.lock()) return;
            self->close();
            if (self->onDie) self->onDie();
        });
    }
    static void saveComplete(SmcConn, SmPointer) {}
    static void shutdownCancelled(SmcConn, SmPointer) {}
};

XsmpSessionClient::XsmpSessionClient()
    : d(std::make_unique<Private>()) {}

XsmpSessionClient::~XsmpSessionClient() {
    d->notifier.reset();
    d->close();
}

bool XsmpSessionClient::connect(const QByteArray& address, std::function<void()> onDie) {
    RAZU_ASSERT_MAIN_THREAD();
    if (address.isEmpty() || d->connection) return d->connection != nullptr;
    installHandlers();
    d->onDie = std::move(onDie);

    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = &Private::saveYourself;
    callbacks.save_yourself.client_data = d.get();
    callbacks.die.callback = &Private::die;
    callbacks.die.client_data = d.get();
    callbacks.save_complete.callback = &Private::saveComplete;
    callbacks.save_complete.client_data = d.get();
    callbacks.shutdown_cancelled.callback = &Private::shutdownCancelled;
    callbacks.shutdown_cancelled.client_data = d.get();

    QByteArray networkIds = address;
    char* clientId = nullptr;
    std::array<char, 256> error{};
    d->connection =
        SmcOpenConnection(networkIds.data(), nullptr, SmProtoMajor, SmProtoMinor,
                          SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                              SmcShutdownCancelledProcMask,
                          &callbacks, nullptr, &clientId, int(error.size()), error.data());
    std::free(clientId);
    if (!d->connection) {
        logLine(QStringLiteral("session manager: cannot connect: ") +
                QString::fromLocal8Bit(error.data()));
        return false;
    }
    d->setProperties();

    IceConn ice = SmcGetIceConnection(d->connection);
    d->notifier =
        std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
    QObject::connect(
        d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [this, ice] {
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError &&
                d->connection) {
                logLine(QStringLiteral("session manager: connection lost"));
                d->close();
            }
        });
    return true;
}

bool XsmpSessionClient::connected() const {
    return d->connection != nullptr;
}

QByteArray XsmpSessionClient::hideSessionManagerFromQt() {
    const QByteArray address = qgetenv(kVariable);
    qunsetenv(kVariable);
    return address;
}

void XsmpSessionClient::restoreSessionManager(const QByteArray& address) {
    if (!address.isEmpty()) qputenv(kVariable, address);
}

} // namespace razu::platform
