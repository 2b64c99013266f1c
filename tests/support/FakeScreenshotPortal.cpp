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
    , bus_(std::move(bus))
    , open_(bus_, this) {
    serving_ = bus_.registerObject(PortalRules::objectPath, this,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(PortalRules::service);
}

FakeScreenshotPortal::~FakeScreenshotPortal() {
    bus_.unregisterService(PortalRules::service);
    bus_.unregisterObject(PortalRules::objectPath);
}

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString&, const QVariantMap& options) {
    requests << options;
    const QString path =
        open_.open(message().service(), options, [this](const QString& path) { closed << path; });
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
    open_.respond(path, response, results);
}

void FakeScreenshotPortal::spoof(QDBusConnection other, const QString& path, uint response,
                                 const QVariantMap& results) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, PortalRules::requestInterface, QStringLiteral("Response"));
    signal.setArguments({response, results});
    other.send(signal);
}

} // namespace razu::test
