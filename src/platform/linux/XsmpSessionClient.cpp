#include "platform/linux/XsmpSessionClient.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <pthread.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <thread>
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

// Before the first connection: the connection is opened on one thread and used on another.
void installHandlers() {
    static const bool done = [] {
        IceInitThreads();
        IceSetIOErrorHandler(&iceIOError);
        IceSetErrorHandler(&iceError);
        SmcSetErrorHandler(&smcError);
        return true;
    }();
    (void)done;
}

// A read that waits longer than this for the rest of a message fails, and libICE takes the
// failure for a broken connection; so does a write that finds no room for as long.
void setDeadlines(int socket) {
    const timeval deadline{0, XsmpSessionClient::ioDeadlineMs * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline);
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

// Shared with the thread that opens the connection, which may outlive the client.
struct XsmpSessionClient::Private : std::enable_shared_from_this<Private> {
    // Set before the opening thread starts and never changed: libSM's callbacks read them
    // on whichever thread runs the connection.
    QByteArray program;
    QByteArray user;

    // Main thread only.
    SmcConn connection = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onDie;
    bool opening = false;
    // The session ended or the client is gone: a connection that opens later is closed.
    bool ended = false;

    void setProperties(SmcConn connection) const {
        const std::array<Property, 5> properties{{
            {SmProgram, SmARRAY8, {program}},
            {SmUserID, SmARRAY8, {user}},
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

    // Runs on the opening thread: a connection with its deadlines and properties set, or
    // none and the manager's reason.
    static void open(std::shared_ptr<Private> self, QByteArray networkIds) {
        SmcCallbacks callbacks{};
        callbacks.save_yourself.callback = &Private::saveYourself;
        callbacks.save_yourself.client_data = self.get();
        callbacks.die.callback = &Private::die;
        callbacks.die.client_data = self.get();
        callbacks.save_complete.callback = &Private::saveComplete;
        callbacks.save_complete.client_data = self.get();
        callbacks.shutdown_cancelled.callback = &Private::shutdownCancelled;
        callbacks.shutdown_cancelled.client_data = self.get();

        char* clientId = nullptr;
        std::array<char, 256> error{};
        SmcConn connection =
            SmcOpenConnection(networkIds.data(), nullptr, SmProtoMajor, SmProtoMinor,
                              SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                                  SmcShutdownCancelledProcMask,
                              &callbacks, nullptr, &clientId, int(error.size()), error.data());
        std::free(clientId);
        if (connection) {
            setDeadlines(IceConnectionNumber(SmcGetIceConnection(connection)));
            self->setProperties(connection);
        }
        const QString failure = QString::fromLocal8Bit(error.data());
        onMain([self, connection, failure] { self->adopt(connection, failure); });
    }

    // The opening thread's result, on the main thread.
    void adopt(SmcConn opened, const QString& failure) {
        opening = false;
        if (!opened) {
            logLine(QStringLiteral("session manager: cannot connect: ") + failure);
            return;
        }
        if (ended) {
            SmcCloseConnection(opened, 0, nullptr);
            return;
        }
        connection = opened;
        IceConn ice = SmcGetIceConnection(connection);
        notifier =
            std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, ice] {
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError &&
                connection) {
                logLine(QStringLiteral("session manager: connection lost"));
                close();
            }
        });
    }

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
        static_cast<const Private*>(data)->setProperties(connection);
        SmcSaveYourselfDone(connection, True);
    }
    static void die(SmcConn, SmPointer data) {
        // On a later turn of the main thread, outside libSM's dispatch (which may run on the
        // opening thread): goodbye, then the end of the session.
        onMain([weak = static_cast<Private*>(data)->weak_from_this()] {
            const std::shared_ptr<Private> self = weak.lock();
            if (!self || self->ended) return;
            self->ended = true;
            self->close();
            if (self->onDie) self->onDie();
        });
    }
    static void saveComplete(SmcConn, SmPointer) {}
    static void shutdownCancelled(SmcConn, SmPointer) {}
};

XsmpSessionClient::XsmpSessionClient()
    : d(std::make_shared<Private>()) {}

XsmpSessionClient::~XsmpSessionClient() {
    d->ended = true;
    d->notifier.reset();
    d->close();
    d->onDie = nullptr;
}

bool XsmpSessionClient::connect(const QByteArray& address, std::function<void()> onDie) {
    RAZU_ASSERT_MAIN_THREAD();
    if (address.isEmpty()) return false;
    if (d->connection || d->opening || d->ended) return true;
    installHandlers();
    d->onDie = std::move(onDie);
    d->program = QCoreApplication::applicationFilePath().toLocal8Bit();
    d->user = userName();
    d->opening = true;
    // Detached: a manager that never answers keeps this thread, and nothing else, waiting
    // until it goes away.
    std::thread([self = d, address] {
        ::pthread_setname_np(::pthread_self(), "razu-xsmp");
        Private::open(self, address);
    }).detach();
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
