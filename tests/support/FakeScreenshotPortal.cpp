#include "support/FakeScreenshotPortal.h"

#include "core/shell/PortalRules.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace razu::test {

FakeScreenshotPortal::FakeScreenshotPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus)) {
    serving_ = bus_.registerObject(PortalRules::objectPath, this,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(PortalRules::service);
}

FakeScreenshotPortal::~FakeScreenshotPortal() {
    for (const QString& path : open_)
        bus_.unregisterObject(path);
    bus_.unregisterService(PortalRules::service);
    bus_.unregisterObject(PortalRules::objectPath);
}

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString&, const QVariantMap& options) {
    requests << options;
    const QString path = PortalRules::requestPath(
        message().service(), options.value(QStringLiteral("handle_token")).toString());
    auto* request = new FakePortalRequest;
    request->setParent(this);
    request->onClose = [this, path] {
        closed << path;
        bus_.unregisterObject(path);
        open_.removeAll(path);
    };
    bus_.registerObject(path, request, QDBusConnection::ExportScriptableSlots);
    open_ << path;
    // Answered after the call's reply, as the portal does.
    if (!hold) QTimer::singleShot(20, this, [this, path] { answer(path); });
    return QDBusObjectPath(path);
}

void FakeScreenshotPortal::answer(const QString& path) {
    QVariantMap results;
    if (response == 0) {
        if (!picture.isEmpty()) {
            QFile out(file);
            if (out.open(QIODevice::WriteOnly)) out.write(picture);
        }
        results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(path, PortalRules::requestInterface, QStringLiteral("Response"));
    signal.setArguments({response, results});
    bus_.send(signal);
    bus_.unregisterObject(path);
    open_.removeAll(path);
}

void FakeScreenshotPortal::spoof(QDBusConnection other, const QString& path, uint response,
                                 const QVariantMap& results) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, PortalRules::requestInterface, QStringLiteral("Response"));
    signal.setArguments({response, results});
    other.send(signal);
}

} // namespace razu::test
