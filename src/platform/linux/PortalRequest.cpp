#include "platform/linux/PortalRequest.h"

#include "core/shell/PortalRules.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace razu::platform {

namespace {

// How often a waiting request looks whether it was abandoned or has waited too long.
constexpr int pollMs = 100;

} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                             const QVariantList& arguments, QVariantMap options, Done done,
                             QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , done_(std::move(done)) {
    const QString token = PortalRules::newToken(QStringLiteral("razu"));
    options.insert(QStringLiteral("handle_token"), token);
    if (!bus_.isConnected()) {
        QTimer::singleShot(0, this, [this] {
            finish(2, {{QStringLiteral("error"), QStringLiteral("no session bus")}});
        });
        return;
    }
    listen(PortalRules::requestPath(bus_.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(PortalRules::service,
                                                       PortalRules::objectPath, interface, method);
    call.setArguments(QVariantList(arguments) << options);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                if (reply.isError()) {
                    finish(2, {{QStringLiteral("error"), reply.error().message()}});
                    return;
                }
                // Portals older than the token rule answer on a path of their own choosing.
                const QString path = reply.value().path();
                if (!answered_ && !closed_ && path != path_) listen(path);
            });
}

PortalRequest::~PortalRequest() {
    close();
}

void PortalRequest::listen(const QString& path) {
    if (!path_.isEmpty())
        bus_.disconnect(PortalRules::service, path_, PortalRules::requestInterface,
                        QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    path_ = path;
    bus_.connect(PortalRules::service, path_, PortalRules::requestInterface,
                 QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

void PortalRequest::close() {
    if (answered_ || closed_) return;
    closed_ = true;
    if (path_.isEmpty() || !bus_.isConnected()) return;
    bus_.disconnect(PortalRules::service, path_, PortalRules::requestInterface,
                    QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    QDBusMessage closing = QDBusMessage::createMethodCall(
        PortalRules::service, path_, PortalRules::requestInterface, QStringLiteral("Close"));
    // A portal that has gone away has nothing to close: it is not started again for this.
    closing.setAutoStartService(false);
    bus_.asyncCall(closing);
}

void PortalRequest::response(uint code, const QVariantMap& results) {
    finish(code, results);
}

void PortalRequest::finish(uint code, const QVariantMap& results) {
    if (answered_ || closed_) return;
    answered_ = true;
    if (!path_.isEmpty())
        bus_.disconnect(PortalRules::service, path_, PortalRules::requestInterface,
                        QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    if (done_) done_(code, results);
}

std::variant<PortalRequest::Answer, PortalRequest::Unanswered>
PortalRequest::wait(QDBusConnection bus, const QString& interface, const QString& method,
                    const QVariantList& arguments, const QVariantMap& options,
                    const std::atomic<bool>& abandon, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    std::optional<Answer> answer;
    PortalRequest request(std::move(bus), interface, method, arguments, options,
                          [&](uint code, const QVariantMap& results) {
                              answer = Answer{code, results};
                              loop.quit();
                          });
    const QDeadlineTimer deadline(timeout);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (abandon || deadline.hasExpired()) loop.quit();
    });
    poll.start(pollMs);
    if (!abandon && !answer) loop.exec();
    if (answer) return *answer;
    request.close();
    return abandon ? Unanswered::abandoned : Unanswered::timedOut;
}

} // namespace razu::platform
