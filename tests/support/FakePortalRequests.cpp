#include "support/FakePortalRequests.h"

#include "core/shell/PortalRules.h"

#include <QDBusMessage>

namespace razu::test {

FakePortalRequests::FakePortalRequests(QDBusConnection bus, QObject* owner)
    : bus_(std::move(bus))
    , owner_(owner) {}

FakePortalRequests::~FakePortalRequests() {
    for (const QString& path : open_)
        bus_.unregisterObject(path);
}

QString FakePortalRequests::open(const QString& sender, const QVariantMap& options,
                                 std::function<void(const QString& path)> closed) {
    const QString path =
        PortalRules::requestPath(sender, options.value(QStringLiteral("handle_token")).toString());
    auto* request = new FakePortalRequest;
    request->setParent(owner_);
    request->onClose = [this, path, closed = std::move(closed)] {
        if (closed) closed(path);
        bus_.unregisterObject(path);
        open_.removeAll(path);
    };
    bus_.registerObject(path, request, QDBusConnection::ExportScriptableSlots);
    open_ << path;
    return path;
}

void FakePortalRequests::respond(const QString& path, uint response, const QVariantMap& results) {
    if (!open_.contains(path)) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path, PortalRules::requestInterface, QStringLiteral("Response"));
    signal.setArguments({response, results});
    bus_.send(signal);
    bus_.unregisterObject(path);
    open_.removeAll(path);
}

} // namespace razu::test
